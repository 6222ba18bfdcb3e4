#include "statfeed/stop_grace.h"

#include <algorithm>
#include <cstdint>

#include "core/capture_reader.h"

namespace statfeed {

namespace {

constexpr int64_t kBitsPerByte = 10;  // start bit, 8 data bits, stop bit
// A slow line is read every second tick of the PC's 18.2 Hz timer: up to 110 ms late.
constexpr int64_t kReadDelayMs = 110;

}  // namespace

int StopGraceMs(int gathered, long bits_per_second) {
  if (bits_per_second <= 0) return kStopGraceLimitMs;
  // A piece longer than the raw buffer is dropped: the rest can be no longer than what is left.
  const int64_t rest_bits = (statmon::kRawBufferSize - std::max(gathered, 0)) * kBitsPerByte;
  const int64_t rest_ms = (rest_bits * 1000 + bits_per_second - 1) / bits_per_second;
  return static_cast<int>(std::min<int64_t>(rest_ms + kReadDelayMs, kStopGraceLimitMs));
}

}  // namespace statfeed
