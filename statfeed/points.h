// What the feed hands the sinks: the decoded telemetry as plain values, one call per frame.
//
// The feed decodes a frame and makes one call for it (Recorded: one per record of the frame),
// with the frame's source position: the source's id and the byte offset just after the frame.
// The calls of one frame share its position, and positions only grow within a source; a
// position counts as complete once a call with a later position arrives, or at Flush. Sinks
// acknowledge complete positions only, so a checkpoint never splits a frame.
//
// The texts in the points (line protocol, JSON Lines and CSV alike):
//   measurement  telemetry, recorded, bulletin, calibration; limit_event, link_event, link
//   tags         ch (channel number), channel (name), unit, station (when given), set (the
//                recorded set number), line (upper or lower)
//   fields       value (float, left out when not finite), raw (integer), limit (string, one of
//                the LimitStateName words); text (string); received, local (integers)
// Names and texts are CP437 bytes, written as UTF-8, each byte as the monitor's screen shows
// it: control bytes as their pictures (0x0D as U+266A, 0x0A as U+25D9), so that no text in any
// output holds a line end or a control character, whatever the radio sent. Names lose their
// trailing blanks (the screen pads names with blanks anyway).
#ifndef STATFEED_POINTS_H_
#define STATFEED_POINTS_H_

#include <cstdint>
#include <string_view>

#include "core/calibration.h"

namespace statfeed {

constexpr int kChannelNameLength = 15;

// A defined channel as the tables in force describe it.
struct Channel {
  uint8_t number = 0;                  // 0 to 59
  uint8_t name_length = 0;             // 0 to kChannelNameLength
  char name[kChannelNameLength] = {};  // CP437, as the monitor reads it
  uint8_t unit = 0;  // CP437; NUL, blank, CR, LF, BS or BEL (shown blank) mean none
  float step = 1;  // |a1|: the value of one raw step, which sets the shown resolution
  // The limits of the channel's record, in engineering units; equal when it has none. The web
  // view shades the band between them; the states come with each reading.
  float low_limit = 0;
  float high_limit = 0;

  std::string_view Name() const { return {name, name_length}; }
};

// Where a value stands against its channel's limits, as the telemetry screen colours it:
// kNone for a channel without limits (equal low and high), far once the screen blinks; and
// its names (normal, above, below, far_above, far_below, none). The core's rule and words.
using statmon::LimitState;
using statmon::LimitStateName;

struct Reading {
  const Channel* channel;  // points into what TablesChanged gave; never null
  uint8_t raw;
  LimitState limit;
  float value;  // the calibrated value, as the monitor computes it
};

struct SourcePosition {
  uint32_t source = 0;  // the id the checkpoint gave the source
  int64_t offset = 0;   // bytes of the source up to the end of the frame
};

inline bool operator==(SourcePosition a, SourcePosition b) {
  return a.source == b.source && a.offset == b.offset;
}

enum class TextLine : uint8_t { kUpper, kLower };

// What a station event is about: a channel's limit state changed, telemetry stopped coming
// (STALE) and came again, the device went away and came back.
enum class EventKind : uint8_t { kLimit, kStale, kStaleEnd, kDeviceLost, kDeviceBack };

// LIMIT, STALE, STALE_END, DEVICE_LOST, DEVICE_BACK.
std::string_view EventKindName(EventKind kind);

enum class LimitEdge : uint8_t { kHigh, kLow };

struct StationEvent {
  EventKind kind = EventKind::kLimit;
  int64_t stamp = 0;  // seconds since 1970 UTC: the frame's for a limit event, else the clock's
  bool live = false;  // from the clock, not from a frame: every sink takes it
  // A limit event: the reading that settled the new state (reading.limit), the state before,
  // and the limit crossed: the high one into or out of above, the low one for below.
  Reading reading{};
  LimitState was = LimitState::kNormal;
  LimitEdge edge = LimitEdge::kHigh;
  // STALE and its end: seconds since the last telemetry frame (none yet: since the start).
  int64_t quiet_seconds = 0;
  std::string_view device;  // the device's name, for the device events

  float Limit() const {
    return edge == LimitEdge::kHigh ? reading.channel->high_limit : reading.channel->low_limit;
  }
};

// The link as counted since the start of the run.
struct LinkCounts {
  int64_t stamp = 0;  // seconds since 1970 UTC, the clock's
  int64_t bytes = 0;  // received from the device
  int64_t frames = 0;
  int64_t bad_header = 0;    // frames rejected for their header
  int64_t unknown_type = 0;  // frames rejected for their type
  int64_t telemetry = 0;     // telemetry frames
  int64_t since_frame = -1;  // seconds since the last frame; -1 while none came
  int64_t since_telemetry = -1;
  bool device_up = false;
  int64_t reconnects = 0;
};

// Every call returns 0, or -1 once the sink has failed for good (a database that does not
// exist, credentials refused, an output that cannot be written): the feed then stops, and the
// sink has reported why. A call may wait while the sink's outbox is full (a database that is
// down): the capture holds what waits.
class PointSink {
 public:
  virtual ~PointSink() = default;

  // The tables in force changed (at start, and after each download in the capture): defined
  // holds every defined channel in channel order, and stays valid, unchanged, until the next
  // call. Drops what the sink made from the tables before.
  virtual int TablesChanged(const Channel* defined, int count) = 0;

  // A telemetry frame: its own time stamp (seconds since 1970 UTC) and its readings of defined
  // channels 0 to 59, in payload order.
  virtual int Telemetry(int64_t stamp, const Reading* readings, int count, SourcePosition at) = 0;

  // One recorded-data record: its time stamp, its set number and its readings.
  virtual int Recorded(int64_t stamp, int set, const Reading* readings, int count,
                       SourcePosition at) = 0;

  // A text line; stamp_ns is the feed's stamp for it (nanoseconds since 1970 UTC), unique
  // within the capture and the same on every export of it.
  virtual int Bulletin(TextLine line, std::string_view text, int64_t stamp_ns,
                       SourcePosition at) = 0;

  // A version pair: the version the station sent and the local table's, at the frame's stamp.
  virtual int Calibration(int received, int local, int64_t stamp, SourcePosition at) = 0;

  // A limit or link event (StationEvent above). A live event (event.live: from the clock, not
  // from a frame) carries the position of the last frame before it. Sinks that keep no events
  // pass it over.
  virtual int Event(const StationEvent& /*event*/, SourcePosition /*at*/) { return 0; }

  // The link's counters, every few seconds while a device is read; at as for a live event.
  virtual int Link(const LinkCounts& /*counts*/, SourcePosition /*at*/) { return 0; }

  // The input pauses (the end of what a source holds for now): everything so far goes out
  // and every position so far is complete. Waits for nothing but the writes themselves.
  virtual int Flush() = 0;

  // The end of the run: everything goes out and is acknowledged (this waits for the
  // database), and the outputs are closed.
  virtual int Close() = 0;
};

}  // namespace statfeed

#endif  // STATFEED_POINTS_H_
