// The station of the tests against real servers: 20 channels, "CH 0" to "CH 19" in volts,
// value = raw / 2 - 10, raw of channel c in frame f = (7 f + 13 c) mod 256; every fifth frame
// carries a record of channels 0 and 1 a minute older, every tenth a bulletin. Frame f ends at
// byte f * kFrameBytes of its source.
#ifndef STATFEED_TEST_STATION_H_
#define STATFEED_TEST_STATION_H_

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "statfeed/influxd_process.h"
#include "statfeed/points.h"
#include "statfeed/test_support.h"

namespace statfeed::testing {

constexpr int64_t k0907 = 1483607220;  // 5 January 2017, 09:07:00 UTC
constexpr int kStationChannels = 20;
constexpr int64_t kFrameBytes = 100;

struct Station {
  Station() {
    for (int c = 0; c < kStationChannels; ++c)
      channels[c] = MakeChannel(static_cast<uint8_t>(c), "CH " + std::to_string(c), 'V');
  }
  static uint8_t Raw(int frame, int channel) {
    return static_cast<uint8_t>((7 * frame + 13 * channel) % 256);
  }
  static float Value(int raw) { return static_cast<float>(raw) / 2 - 10; }

  int Frame(PointSink& sink, uint32_t source, int frame) const {
    const SourcePosition at{source, frame * kFrameBytes};
    Reading readings[kStationChannels];
    for (int c = 0; c < kStationChannels; ++c) {
      const uint8_t raw = Raw(frame, c);
      readings[c] = {&channels[c], raw, LimitState::kNormal, Value(raw)};
    }
    int status = sink.Telemetry(k0907 + frame, readings, kStationChannels, at);
    if (frame % 5 == 0) status |= sink.Recorded(k0907 + frame - 60, 3, readings, 2, at);
    if (frame % 10 == 0)
      status |= sink.Bulletin(TextLine::kUpper, "FRAME " + std::to_string(frame),
                              (k0907 + frame) * 1000000000, at);
    return status;
  }

  Channel channels[kStationChannels];
};

// Waits for event, looking every 10 ms, two minutes at the most; whether it came.
inline bool WaitUntil(const std::function<bool()>& event) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < limit) {
    if (event()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// "" when db holds exactly one telemetry point per channel of the station and frame first to
// last, with the station's values, and nothing else; else what is wrong.
std::string CheckFrames(const InfluxdProcess& influxd, const std::string& db, int first, int last);

}  // namespace statfeed::testing

#endif  // STATFEED_TEST_STATION_H_
