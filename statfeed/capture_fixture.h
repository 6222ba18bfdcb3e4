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

}  // namespace statfeed::testing

#endif  // STATFEED_CAPTURE_FIXTURE_H_
