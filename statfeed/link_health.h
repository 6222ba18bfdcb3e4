// The health of the link from the TNC, counted as reception goes: bytes and frames received,
// frames rejected (bad header, unknown type), telemetry frames, the time since the last frame
// and the last telemetry frame, the device up or down and how often it came back. Exported to
// the sinks every `every` as a point of `link`; no telemetry for `stale` is a STALE event (once,
// until telemetry comes again, which is a STALE_END event), and the device lost and back are
// events too. All of them are live events: they go to every sink, the hook and the events file.
//
// Reception calls it from its own thread: the counts as things happen, and Tick at least once
// a second (it does what is due).
#ifndef STATFEED_LINK_HEALTH_H_
#define STATFEED_LINK_HEALTH_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "statfeed/points.h"

namespace statfeed {

// The two clocks the link is seen by: the calendar for the points' stamps, a steady one for
// the time between things.
struct LinkTime {
  int64_t calendar = 0;  // seconds since 1970 UTC
  std::chrono::steady_clock::time_point steady{};
  static LinkTime Now();
};

class LinkHealth {
 public:
  struct Settings {
    std::chrono::seconds every{10};
    std::chrono::seconds stale{120};
    std::string device;  // its name, for the device events
  };
  enum class Rejection { kBadHeader, kUnknownType };

  // sinks: where the points and events go; position: the last frame's, which the live ones
  // carry; clock: LinkTime::Now but in tests. The quiet time counts from here.
  LinkHealth(const Settings& settings, PointSink* sinks, std::function<SourcePosition()> position,
             std::function<LinkTime()> clock = LinkTime::Now);

  void BytesReceived(int64_t count) { counts_.bytes += count; }
  // A frame that will be decoded; telemetry: of the telemetry type. The end of STALE.
  int FrameTaken(bool telemetry);
  void FrameRejected(Rejection why);
  // The device went away, came back. The first DeviceBack is the device's first opening: it
  // counts no reconnect and is no event.
  int DeviceLost();
  int DeviceBack();

  // Exports the counts when due, and tells of STALE once telemetry has been away too long;
  // flushes the sinks after either, as the device's events do. 0, or -1 when a sink failed.
  int Tick();

  // The counts as of now.
  LinkCounts Counts() const;

 private:
  int Tell(EventKind kind, int64_t quiet_seconds);
  int64_t SecondsSince(std::chrono::steady_clock::time_point then, LinkTime now) const;

  Settings settings_;
  PointSink* sinks_;
  std::function<SourcePosition()> position_;
  std::function<LinkTime()> clock_;
  LinkCounts counts_;
  bool any_frame_ = false, any_telemetry_ = false, ever_up_ = false, stale_ = false;
  std::chrono::steady_clock::time_point last_frame_{}, last_telemetry_{};
  std::chrono::steady_clock::time_point next_export_{};
};

}  // namespace statfeed

#endif  // STATFEED_LINK_HEALTH_H_
