// What the feed hands the sinks: the decoded telemetry as plain values, one call per frame.
//
// The feed decodes a frame and makes one call for it (Recorded: one per record of the frame),
// with the frame's source position: the source's id and the byte offset just after the frame.
// The calls of one frame share its position, and positions only grow within a source; a
// position counts as complete once a call with a later position arrives, or at Flush. Sinks
// acknowledge complete positions only, so a checkpoint never splits a frame.
//
// The texts in the points (line protocol, JSON Lines and CSV alike):
//   measurement  telemetry, recorded, bulletin, calibration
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

  // The input pauses (the end of what a source holds for now): everything so far goes out
  // and every position so far is complete. Waits for nothing but the writes themselves.
  virtual int Flush() = 0;

  // The end of the run: everything goes out and is acknowledged (this waits for the
  // database), and the outputs are closed.
  virtual int Close() = 0;
};

}  // namespace statfeed

#endif  // STATFEED_POINTS_H_
