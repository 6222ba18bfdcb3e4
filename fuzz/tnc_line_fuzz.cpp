// The TNC simulator's line fed any bytes from its peer, in any pieces, with a peer that takes
// any amount at each turn. Checked: what goes out in KISS mode is the source's frames in
// order, each whole once begun (a frame taken but not begun may be dropped when KISS mode
// ends).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/tnc_frames.h"
#include "tools/tnc_line.h"

namespace {

using tncsim::Bytes;

// The station's frames, with a note of each one taken.
struct NotingSource : tncsim::FrameSource {
  void Restart() override {}
  bool Next(int64_t now, Bytes* framed) override {
    station.Next(now, framed);
    taken.push_back(*framed);
    return true;
  }
  tncsim::StationSource station;
  std::vector<Bytes> taken;
};

bool StartsWith(const Bytes& bytes, size_t at, const Bytes& part, size_t* matched) {
  *matched = 0;
  while (*matched < part.size() && at + *matched < bytes.size()) {
    if (bytes[at + *matched] != part[*matched]) return false;
    ++*matched;
  }
  return true;
}

// kiss is made of the taken frames in order, whole, some left out; only the last may be cut.
bool MadeOfWholeFrames(const Bytes& kiss, const std::vector<Bytes>& taken) {
  size_t at = 0;
  for (const Bytes& frame : taken) {
    size_t matched;
    if (at == kiss.size()) return true;
    if (!StartsWith(kiss, at, frame, &matched)) continue;
    at += matched;
  }
  return at == kiss.size();
}

// The pieces the peer sends: raw bytes, or the strings that move the TNC between its modes,
// so that the fuzzer gets through both modes often.
const std::string kSetUp = "\x03\rKISS ON\rRESTART\r";
const std::string kExit = "\xC0\xC0\xFF\xC0";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  NotingSource source;
  tncsim::TncLine line({1000000, 0, tncsim::Mode::kCommand}, &source, 0, 1700000000);
  Bytes kiss;
  int64_t now_us = 0;
  // Each piece: a head byte (bits 0-4 a length, bits 5-6 the kind), a room byte (the peer's
  // room at the next turn), then for the raw kind its bytes.
  size_t at = 0;
  while (at + 2 <= size) {
    const int kind = (data[at] >> 5) & 3;
    const size_t length = data[at] & 31;
    const size_t room = data[at + 1] < 128 ? data[at + 1] * 8u : static_cast<size_t>(-1);
    at += 2;
    if (kind >= 2) {
      const std::string& text = kind == 2 ? kSetUp : kExit;
      line.Received(reinterpret_cast<const uint8_t*>(text.data()), text.size(), now_us);
    } else {
      const size_t count = length < size - at ? length : size - at;
      line.Received(data + at, count, now_us);
      at += count;
    }
    now_us += 10000;
    size_t left = room;
    for (tncsim::Chunk chunk; (chunk = line.Pending(now_us)).size > 0;) {
      const size_t taken = chunk.size < left ? chunk.size : left;
      if (chunk.kiss) kiss.insert(kiss.end(), chunk.data, chunk.data + taken);
      left -= taken;
      line.Sent(taken);
      if (taken < chunk.size) break;
    }
  }
  if (!MadeOfWholeFrames(kiss, source.taken)) std::abort();
  return 0;
}
