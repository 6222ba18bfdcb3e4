/*
 * Builds telemetry frames from the station's channel table and a caller's random generator, wraps
 * them in KISS, and fills capture files with them, so that a fixed seed gives a repeatable
 * capture.
 */
#include "bench/sample_telemetry.h"

#include <fstream>
#include <utility>
#include <vector>

#include "core/kiss.h"

namespace bench {

namespace {

constexpr uint32_t kStart = 1483607220;  // 5 January 2017, 09:07:00 UTC

// Channels whose a1 is 0 are passed over and take up none of the kSamplePairs places.
std::vector<int> Channels() {
  std::vector<int> numbers;
  for (const station::Channel& channel : station::Channels())
    if (channel.a1 != 0 && numbers.size() < kSamplePairs) numbers.push_back(channel.number);
  return numbers;
}

}  // namespace

station::Bytes SampleTelemetryFrame(uint32_t n, std::mt19937& random) {
  std::vector<std::pair<int, int>> pairs;
  // One draw per channel advances the caller's generator, so a frame's raw bytes depend on the
  // frames made before it, not on n.
  for (int channel : Channels()) pairs.emplace_back(channel, static_cast<int>(random() & 0xFF));
  return station::FrameContent(2, station::TelemetryPayload(kStart + n, pairs));
}

std::string SampleKissFrame(uint32_t n, std::mt19937& random) {
  const station::Bytes content = SampleTelemetryFrame(n, random);
  std::string framed(static_cast<size_t>(statmon::KissFramedSize(static_cast<int>(content.size()))),
                     '\0');
  // The buffer was sized before framing; KissFrame returns the length really used, and the string
  // is cut to that.
  framed.resize(
      static_cast<size_t>(statmon::KissFrame(reinterpret_cast<uint8_t*>(framed.data()),
                                             content.data(), static_cast<int>(content.size()))));
  return framed;
}

size_t WriteSampleCapture(const std::filesystem::path& path, size_t target, uint32_t seed) {
  std::ofstream out(path, std::ios::binary);
  std::mt19937 random(seed);
  size_t bytes = 0, frames = 0;
  for (;;) {
    const std::string framed = SampleKissFrame(static_cast<uint32_t>(frames), random);
    // Checked before writing, so the file ends on a whole frame; a target smaller than the first
    // frame leaves it empty and returns 0.
    if (bytes + framed.size() > target) break;
    out.write(framed.data(), static_cast<std::streamsize>(framed.size()));
    bytes += framed.size();
    ++frames;
  }
  return frames;
}

}  // namespace bench
