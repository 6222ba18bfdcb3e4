/*
 * Keeps the counts and times of the link and turns them into events and periodic points for the
 * sinks. Reception reports through the counting and device methods; Tick, called regularly, finds
 * what is due by the clock. Elapsed times come from the steady clock and stamps from the calendar,
 * so setting the system's time does not disturb the intervals.
 */
#include "statfeed/link_health.h"

#include <ctime>

namespace statfeed {

LinkTime LinkTime::Now() {
  return {static_cast<int64_t>(std::time(nullptr)), std::chrono::steady_clock::now()};
}

LinkHealth::LinkHealth(const Settings& settings, PointSink* sinks,
                       std::function<SourcePosition()> position, std::function<LinkTime()> clock)
    : settings_(settings), sinks_(sinks), position_(std::move(position)), clock_(std::move(clock)) {
  // The loop in Tick that moves next_export_ on needs a step above zero to end.
  if (settings_.every < std::chrono::seconds(1)) settings_.every = std::chrono::seconds(1);
  const LinkTime now = clock_();
  last_telemetry_ = now.steady;  // quiet since the start until telemetry comes
  next_export_ = now.steady + settings_.every;
}

int64_t LinkHealth::SecondsSince(std::chrono::steady_clock::time_point then, LinkTime now) const {
  return std::chrono::duration_cast<std::chrono::seconds>(now.steady - then).count();
}

int LinkHealth::Tell(EventKind kind, int64_t quiet_seconds) {
  StationEvent event;
  event.kind = kind;
  event.stamp = clock_().calendar;
  event.live = true;
  event.quiet_seconds = quiet_seconds;
  event.device = settings_.device;
  return sinks_->Event(event, position_());
}

int LinkHealth::FrameTaken(bool telemetry) {
  const LinkTime now = clock_();
  ++counts_.frames;
  any_frame_ = true;
  last_frame_ = now.steady;
  if (!telemetry) return 0;
  ++counts_.telemetry;
  // The quiet time is taken before last_telemetry_ is overwritten, for the STALE END event to
  // report.
  const int64_t quiet = SecondsSince(last_telemetry_, now);
  any_telemetry_ = true;
  last_telemetry_ = now.steady;
  if (!stale_) return 0;
  stale_ = false;
  return Tell(EventKind::kStaleEnd, quiet);
}

void LinkHealth::FrameRejected(Rejection why) {
  ++(why == Rejection::kBadHeader ? counts_.bad_header : counts_.unknown_type);
}

int LinkHealth::DeviceLost() {
  // A second loss in a row, or one before the device was ever up, tells nothing.
  if (!counts_.device_up) return 0;
  counts_.device_up = false;
  return Tell(EventKind::kDeviceLost, 0) | sinks_->Flush();
}

int LinkHealth::DeviceBack() {
  if (counts_.device_up) return 0;
  counts_.device_up = true;
  if (!ever_up_) {
    ever_up_ = true;
    return 0;
  }
  ++counts_.reconnects;
  return Tell(EventKind::kDeviceBack, 0) | sinks_->Flush();
}

LinkCounts LinkHealth::Counts() const {
  const LinkTime now = clock_();
  // The stamp and the two elapsed times are filled in on a copy; the stored counts hold only what
  // was counted.
  LinkCounts counts = counts_;
  counts.stamp = now.calendar;
  counts.since_frame = any_frame_ ? SecondsSince(last_frame_, now) : -1;
  counts.since_telemetry = any_telemetry_ ? SecondsSince(last_telemetry_, now) : -1;
  return counts;
}

int LinkHealth::Tick() {
  const LinkTime now = clock_();
  int status = 0;
  bool told = false;
  if (!stale_ && now.steady - last_telemetry_ >= settings_.stale) {
    stale_ = told = true;
    status = Tell(EventKind::kStale, SecondsSince(last_telemetry_, now));
  }
  // With an export due at 50 and every 10 s, a Tick at 75 exports once and sets the next for 80.
  if (now.steady >= next_export_) {
    // On the grid of the first export, passing over what a pause of the caller missed.
    while (next_export_ <= now.steady) next_export_ += settings_.every;
    told = true;
    if (sinks_->Link(Counts(), position_()) != 0) status = -1;
  }
  // Nothing may come for a long while to take what was told out with it.
  if (told && sinks_->Flush() != 0) status = -1;
  return status;
}

}  // namespace statfeed
