#include "core/kiss.h"

#include <cstring>

namespace statmon {

namespace {

const uint8_t* Find(const uint8_t* from, const uint8_t* end, uint8_t byte) {
  const void* found = std::memchr(from, byte, static_cast<size_t>(end - from));
  return found != nullptr ? static_cast<const uint8_t*>(found) : end;
}

// The first content byte of the first frame that opens in [from, end): the byte after a FEND
// that 0x00 follows. nullptr when no frame opens. A FEND followed by any other byte opens
// nothing, and the search goes on with the byte right after that FEND.
const uint8_t* FrameStart(const uint8_t* from, const uint8_t* end) {
  const uint8_t* const last = end - 1;  // a FEND here has no command byte after it
  for (const uint8_t* fend = Find(from, end, kFend); fend < last;
       fend = Find(fend + 1, end, kFend)) {
    if (fend[1] == kDataFrameCommand) return fend + 2;
  }
  return nullptr;
}

}  // namespace

int16_t KissUnframe(uint8_t* destination, const uint8_t* span, int16_t count) {
  if (count <= 0) return 0;
  const uint8_t* const end = span + count;
  const uint8_t* in = FrameStart(span, end);
  if (in == nullptr) return 0;
  uint8_t* out = destination;
  // Runs between escapes are copied whole; only the escapes are looked at one by one.
  const uint8_t* fend = Find(in, end, kFend);
  for (;;) {
    const uint8_t* fesc = Find(in, fend, kFesc);
    std::memcpy(out, in, static_cast<size_t>(fesc - in));
    out += fesc - in;
    in = fesc;
    if (in == fend) break;  // closed, or the span ran out
    if (in + 1 == end) {    // a FESC as the span's last byte
      *out++ = kFend;
      break;
    }
    *out++ = in[1] == kTfesc ? kFesc : kFend;
    in += 2;
    if (in > fend) fend = Find(in, end, kFend);  // the escape used up that FEND
  }
  return static_cast<int16_t>(out - destination);
}

int KissFrame(uint8_t* destination, const uint8_t* content, int count) {
  uint8_t* out = destination;
  *out++ = kFend;
  *out++ = kDataFrameCommand;
  for (int i = 0; i < count; ++i) {
    const uint8_t byte = content[i];
    if (byte == kFend || byte == kFesc) {
      *out++ = kFesc;
      *out++ = byte == kFend ? kTfend : kTfesc;
    } else {
      *out++ = byte;
    }
  }
  *out++ = kFend;
  return static_cast<int>(out - destination);
}

}  // namespace statmon
