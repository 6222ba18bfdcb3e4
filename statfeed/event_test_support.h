// What the event tests share: a sink that keeps the events it is told of, a channel with
// limits, and a clock for the link's health.
#ifndef STATFEED_EVENT_TEST_SUPPORT_H_
#define STATFEED_EVENT_TEST_SUPPORT_H_

#include <string>
#include <vector>

#include "statfeed/event_text.h"
#include "statfeed/line_format.h"
#include "statfeed/link_health.h"
#include "statfeed/test_support.h"

namespace statfeed::testing {

inline Channel MakeLimitedChannel(uint8_t number, std::string_view name, uint8_t unit,
                                  float step, float low, float high) {
  Channel channel = MakeChannel(number, name, unit);
  channel.step = step;
  channel.low_limit = low;
  channel.high_limit = high;
  return channel;
}

// Keeps each event as its events-file line, and counts the telemetry frames.
class EventLines : public PointSink {
 public:
  std::vector<std::string> lines;
  std::vector<SourcePosition> positions;
  int frames = 0;
  int flushes = 0;

  int TablesChanged(const Channel*, int) override { return 0; }
  int Telemetry(int64_t, const Reading*, int, SourcePosition) override {
    ++frames;
    return 0;
  }
  int Recorded(int64_t, int, const Reading*, int, SourcePosition) override { return 0; }
  int Bulletin(TextLine, std::string_view, int64_t, SourcePosition) override { return 0; }
  int Calibration(int, int, int64_t, SourcePosition) override { return 0; }
  int Event(const StationEvent& event, SourcePosition at) override {
    lines.push_back(EventLine(event));
    positions.push_back(at);
    return 0;
  }
  int Flush() override {
    ++flushes;
    return 0;
  }
  int Close() override { return 0; }
};

// Keeps the events as lines too, and the link's counts among them as line protocol, in order.
class EventAndLinkLines : public EventLines {
 public:
  int Link(const LinkCounts& counts, SourcePosition) override {
    TextBuffer text;
    format_.Link(counts, &text);
    lines.push_back(Text(text));
    return 0;
  }

 private:
  LineFormatter format_{""};
};

constexpr int64_t k0800 = 1800000000 - 1800000000 % 86400 + 8 * 3600;  // 2027-01-15T08:00:00Z

// A clock the test sets, in seconds from 08:00.
struct FakeClock {
  int64_t seconds = 0;
  LinkTime operator()() const {
    return {k0800 + seconds, std::chrono::steady_clock::time_point(std::chrono::seconds(seconds))};
  }
};

}  // namespace statfeed::testing

#endif  // STATFEED_EVENT_TEST_SUPPORT_H_
