/*
 * Builds each frame from the station's channel table, the frame number and the caller's random
 * generator.
 */
#include "bench/sample_telemetry.h"

#include <utility>
#include <vector>

namespace bench {

namespace {

constexpr uint32_t kStart = 1483607220;  // 5 January 2017, 09:07:00 UTC

// Channels with a1 of 0 are skipped; a short table gives fewer pairs.
std::vector<int> Channels() {
  std::vector<int> numbers;
  for (const station::Channel& channel : station::Channels())
    if (channel.a1 != 0 && numbers.size() < kSamplePairs) numbers.push_back(channel.number);
  return numbers;
}

}  // namespace

station::Bytes SampleTelemetryFrame(uint32_t n, std::mt19937& random) {
  std::vector<std::pair<int, int>> pairs;
  // One draw per channel, so the same seed and call order repeat the bytes.
  for (int channel : Channels()) pairs.emplace_back(channel, static_cast<int>(random() & 0xFF));
  return station::FrameContent(2, station::TelemetryPayload(kStart + n, pairs));
}

}  // namespace bench
