// The text hex log reader on any byte stream, shifted across the 16384-byte read boundary,
// against a character-by-character reading of the same rules over the whole stream: the lines
// and which of them hold a pair that is not two hexadecimal digits.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/statmon_fuzz_support.h"
#include "statmon/playback.h"

namespace {

using fuzz::Bytes;

// Shape builds a stream from the input, Replay runs ReplayTextLog over it, and ReadPlainly works
// out the frames that ExpectFrames then compares, cut at the same stop. A frame is the bytes of
// one line, sent on at its line end, so an unfinished last line gives none.
int Digit(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The lines, and in *damaged the numbers of those with a pair that is not two digits.
std::vector<Bytes> ReadPlainly(const Bytes& s, std::vector<size_t>* damaged) {
  std::vector<Bytes> frames;
  Bytes line;
  bool bracketed = false, too_long = false, guessed = false;
  std::vector<uint8_t> half;
  for (uint8_t c : s) {
    if (c == '\n') {
      if (!line.empty() && !too_long) {
        if (guessed) damaged->push_back(frames.size());
        frames.push_back(line);
      }
      line.clear();
      too_long = false;
      guessed = false;
    } else if (c == ' ' || c == '\r') {
      half.clear();
    } else if (c == '[' || c == ']') {
      bracketed = c == '[';
    } else if (!bracketed) {
      half.push_back(c);
      if (half.size() == 2) {
        const int high = Digit(half[0]), low = Digit(half[1]);
        line.push_back(static_cast<uint8_t>(high < 0 ? 0 : low < 0 ? high : high * 16 + low));
        if (high < 0 || low < 0) guessed = true;
        half.clear();
        if (line.size() > static_cast<size_t>(statmon::kLongestTextFrame)) too_long = true;
      }
    }
  }
  return frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::Shaped shaped = fuzz::Shape(data, size, {' ', {}, '7'});
  std::vector<size_t> damaged, plainly_damaged;
  const std::vector<Bytes> got =
      fuzz::Replay(shaped.stream, shaped.stop_at, statmon::ReplayTextLog, &damaged);
  fuzz::ExpectFrames(ReadPlainly(shaped.stream, &plainly_damaged), shaped.stop_at, got);
  std::erase_if(plainly_damaged, [&](size_t frame) { return frame >= got.size(); });
  fuzz::Expect(damaged == plainly_damaged, "the damaged lines are the plain reading's");
  return 0;
}
