// Frames of the sample remote station whose tables are samples/EQUATION.DAT, LIMITS.DAT and
// CHANNELS.DAT: bulletins on both text lines, telemetry with values inside, above, far above,
// below and far below their limits and the calibration version, recorded data for the
// channel list, and both configuration downloads. For the sample captures and for anything
// that plays the station live. Every result is a frame's decoded content (00 00 00 03, the
// type, the payload), not KISS-framed.
#ifndef TOOLS_STATION_FRAMES_H_
#define TOOLS_STATION_FRAMES_H_

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/calibration.h"

namespace station {

using Bytes = std::vector<uint8_t>;

// ---- Frame contents ---------------------------------------------------------------------

Bytes FrameContent(uint8_t type, const Bytes& payload);
Bytes TextFrame(uint8_t type, const std::string& text);
// Time stamp, then channel / raw-byte pairs.
Bytes TelemetryPayload(int64_t time, const std::vector<std::pair<int, int>>& pairs);
// One recorded-data record: time stamp, set number, one raw byte per listed channel.
Bytes RecordedRecord(int64_t time, int set, const Bytes& readings);
// One 34-byte calibration record: channel, the 15-byte name field, a0 a1 a2, the 6-byte unit
// field (both fields cut or padded with blanks).
Bytes CalibrationRecord(int channel, const std::string& name_field, float a0, float a1, float a2,
                        const std::string& unit_field);
void Append(Bytes& to, const Bytes& bytes);

// ---- The station --------------------------------------------------------------------------

struct Channel {
  int number;
  const char* name;  // as the name field holds it, before its colon
  float a0, a1, a2;
  char unit;
  float low, high;  // equal: no limits line
};

// Every channel line of samples/EQUATION.DAT with the limits of samples/LIMITS.DAT.
const std::vector<Channel>& Channels();
constexpr int kCalibrationVersion = 12;  // the version line of samples/EQUATION.DAT
constexpr int kSetNumber = 3;            // samples/CHANNELS.DAT
const std::vector<int>& RecordedChannels();

using Reading = statmon::LimitState;

// The raw bytes at which channel's value is in the reading's state, lowest first (empty when
// it has none, as a channel without limits has no state but inside). The blink margin is the
// monitor's built-in one.
std::vector<int> RawsFor(const Channel& channel, Reading reading);

class StationFrames {
 public:
  explicit StationFrames(uint32_t seed = 1);

  // The next frame of an endless stream that goes round every kind of frame the station
  // sends; now (seconds since 1970 UTC) stamps the telemetry and recorded data.
  Bytes NextFrameContent(int64_t now);

  // The frames themselves. Telemetry number n puts channel k into state (k + n) mod 8 of
  // inside, inside, above, inside, far above, below, inside, far below (inside where the
  // channel has no such state), at the middle raw byte of that state, or one of its raw bytes
  // at random when jitter is set; every fifth frame (n mod 5 == 4) carries another
  // calibration version.
  Bytes Telemetry(int64_t now, int n, bool jitter = false);
  // Three records a minute apart, the last at now, for the channel list of kSetNumber.
  Bytes RecordedData(int64_t now);
  // The calibration records of three channels, as samples/EQUATION.DAT has them.
  Bytes CalibrationDownload() const;
  // kSetNumber and RecordedChannels(): the list stays what CHANNELS.DAT says.
  Bytes ChannelListDownload() const;
  Bytes Bulletin(int n) const;  // upper text line (type 1)
  Bytes Notice(int n) const;    // lower text line (type 6)

 private:
  int RawOf(const Channel& channel, Reading reading, bool jitter);

  std::mt19937 random_;
  int step_ = 0;
  int telemetry_count_ = 0;
};

}  // namespace station

#endif  // TOOLS_STATION_FRAMES_H_
