// The binary capture reader on any byte stream, shifted across the 16384-byte read boundary,
// against a reading of the same rules over the whole stream at once. Frames of the buffer's
// size or more are dropped as the blocks make them, which the plain reading mirrors.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/kiss.h"
#include "fuzz/statmon_fuzz_support.h"
#include "statmon/playback.h"

namespace {

using fuzz::Bytes;
constexpr size_t kBlock = 16384;

Bytes Unframe(const Bytes& stream, size_t from, size_t to) {
  Bytes span(stream.begin() + static_cast<long>(from), stream.begin() + static_cast<long>(to) + 1);
  Bytes out(span.size());
  out.resize(static_cast<size_t>(
      statmon::KissUnframe(out.data(), span.data(), static_cast<int16_t>(span.size()))));
  return out;
}

std::vector<Bytes> ReadPlainly(const Bytes& s) {
  std::vector<Bytes> frames;
  size_t p = 0;
  while (p < s.size()) {
    if (s[p] != 0xC0 || (p + 1 < s.size() && s[p + 1] == 0xC0)) {
      ++p;
      continue;
    }
    size_t q = p + 1;
    const size_t limit = std::min(s.size(), p + kBlock);
    while (q < limit && s[q] != 0xC0) ++q;
    if (q == limit) {
      if (s.size() - p < kBlock) break;  // incomplete at the end of the file
      p += kBlock;                       // fills a whole read: dropped
      continue;
    }
    if (s[p + 1] == 0x00) frames.push_back(Unframe(s, p, q));
    p = q + 1;
  }
  return frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::Shaped shaped = fuzz::Shape(data, size, {0x55, {0xC0, 0x00}, 0x55});
  std::vector<size_t> damaged;
  const std::vector<Bytes> got =
      fuzz::Replay(shaped.stream, shaped.stop_at, statmon::ReplayBinaryCapture, &damaged);
  fuzz::ExpectFrames(ReadPlainly(shaped.stream), shaped.stop_at, got);
  fuzz::Expect(damaged.empty(), "a binary frame is never handed on as damaged");
  return 0;
}
