// Frames as the remote station sends them, and the two kinds of capture that hold them, for
// the tests of the program: each test builds the few frames that show what it tests.
#ifndef STATFEED_CAPTURE_FIXTURE_H_
#define STATFEED_CAPTURE_FIXTURE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace statfeed::testing {

// The frame header (00 00 00 03), the type and the payload.
std::string Frame(int type, std::string_view payload);
// Type 2: the stamp (little-endian, 4 bytes) and (channel, raw) pairs.
std::string TelemetryFrame(int64_t stamp, const std::vector<std::pair<int, int>>& pairs);
// Type 1 (upper) or 6 (lower).
std::string TextFrame(int type, std::string_view text);
// Type 8: records of stamp, set and raw bytes.
struct RecordedRecord {
  int64_t stamp;
  int set;
  std::vector<int> raws;
};
std::string RecordedFrame(const std::vector<RecordedRecord>& records);
// Type 11: the set number and the channels.
std::string ChannelListFrame(int set, const std::vector<int>& channels);
// Type 10: 34-byte records; name and unit padded with blanks to 15 and 6 bytes.
struct CalibrationRecord {
  int channel;
  std::string name;
  float a0, a1, a2;
  std::string unit;
};
std::string CalibrationFrame(const std::vector<CalibrationRecord>& records);

// A binary capture's bytes for content: FEND, command 00, content escaped, FEND.
std::string Kiss(std::string_view content);
// A text hex log's line for content: the time in brackets, " XX" per byte, CR LF.
std::string LogLine(std::string_view content);

// Table files in dir: EQUATION.DAT from lines "N NAME: A0 A1 A2 U" (each name padded to the
// 15-character name field), LIMITS.DAT and CHANNELS.DAT as given.
struct TableLine {
  int channel;
  std::string name;
  std::string a0, a1, a2;
  char unit;
};
void WriteTables(const std::string& dir, int version, const std::vector<TableLine>& equations,
                 const std::string& limits, const std::string& channels);

// The tables of the test station (statfeed/test_station.h): CH 0 to CH 19, volts,
// value = raw / 2 - 10, no limits, no recorded channels.
void WriteStationTables(const std::string& dir);
// Frame f of the test station as its telemetry: stamp k0907 + f, the 20 readings.
std::string StationTelemetry(int frame);
// Frames first to last of it as a binary capture.
std::string StationCapture(int first, int last);

}  // namespace statfeed::testing

#endif  // STATFEED_CAPTURE_FIXTURE_H_
