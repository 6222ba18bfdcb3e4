// The events file: one line per event that a person reads at a glance, time first, e.g.
//   2027-01-15T08:00:00Z  22 PANEL TEMP = 61.2 C  ABOVE high limit 60 (was normal)
//   2027-01-15T08:09:00Z  22 PANEL TEMP = 58 C  NORMAL below high limit 60 (was above)
//   2027-01-15T08:10:00Z  STALE  no telemetry for 120 s
//   2027-01-15T08:12:00Z  STALE END  telemetry again after 240 s
//   2027-01-15T08:13:00Z  DEVICE LOST  tcp:127.0.0.1:8001
// The value is written as the monitor's telemetry screen writes it (resolved to the channel's
// raw step, eight characters at most), the limit as the tables hold it.
#ifndef STATFEED_EVENT_TEXT_H_
#define STATFEED_EVENT_TEXT_H_

#include <string>
#include <string_view>

#include "statfeed/point_format.h"

namespace statfeed {

// NORMAL, ABOVE, BELOW, FAR ABOVE, FAR BELOW, NONE.
std::string_view LimitStateWords(LimitState state);

// A value as the telemetry screen shows it for channel.
std::string ScreenValueText(float value, const Channel& channel);

// The event's line, without its line end.
std::string EventLine(const StationEvent& event);

// The events file as a format of a file sink: event lines, and nothing of the points.
class EventsFormatter : public PointFormatter {
 public:
  void TablesChanged(const Channel*, int) override {}
  int Telemetry(int64_t, const Reading*, int, TextBuffer*) override { return 0; }
  int Recorded(int64_t, int, const Reading*, int, TextBuffer*) override { return 0; }
  int Bulletin(TextLine, std::string_view, int64_t, TextBuffer*) override { return 0; }
  int Calibration(int, int, int64_t, TextBuffer*) override { return 0; }
  int Event(const StationEvent& event, TextBuffer* out) override;
};

}  // namespace statfeed

#endif  // STATFEED_EVENT_TEXT_H_
