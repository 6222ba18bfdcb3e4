/*
 * Builds station frames byte by byte, wraps them as the content of a binary capture or a text log,
 * and writes the table files that go with them. The frame builders assemble a payload and hand it
 * to one function that puts header and type in front; the wrappers take the finished frame.
 * Numbers are cut to the width of their field without a check.
 */
#include "statfeed/capture_fixture.h"

#include <cstdio>
#include <cstring>

#include "core/kiss.h"
#include "statfeed/test_station.h"
#include "statfeed/test_support.h"

namespace statfeed::testing {

namespace {

// Low byte first, whatever the host's order: 0x01020304 goes out as 04 03 02 01.
void PutStamp(std::string* bytes, int64_t stamp) {
  const auto value = static_cast<uint32_t>(stamp);
  for (int shift = 0; shift < 32; shift += 8) bytes->push_back(static_cast<char>(value >> shift));
}

// The float's bits are sent, not its value converted to an integer: 0.5 goes out as 00 00 00 3F.
void PutFloat(std::string* bytes, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  for (int shift = 0; shift < 32; shift += 8) bytes->push_back(static_cast<char>(bits >> shift));
}

// Cuts as well as pads, so a text that is too long cannot shift the fields after it.
std::string Padded(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

}  // namespace

std::string Frame(int type, std::string_view payload) {
  // The length is given because the text starts with a zero byte, at which the string would
  // otherwise end.
  std::string frame("\x00\x00\x00\x03", 4);
  frame.push_back(static_cast<char>(type));
  frame.append(payload);
  return frame;
}

std::string TelemetryFrame(int64_t stamp, const std::vector<std::pair<int, int>>& pairs) {
  std::string payload;
  PutStamp(&payload, stamp);
  for (const auto& [channel, raw] : pairs) {
    payload.push_back(static_cast<char>(channel));
    payload.push_back(static_cast<char>(raw));
  }
  return Frame(2, payload);
}

std::string TextFrame(int type, std::string_view text) { return Frame(type, text); }

// No count or separator is sent: the decoder divides the payload by the channel list in force, so
// each record needs as many raws as that list has channels.
std::string RecordedFrame(const std::vector<RecordedRecord>& records) {
  std::string payload;
  for (const RecordedRecord& record : records) {
    PutStamp(&payload, record.stamp);
    payload.push_back(static_cast<char>(record.set));
    for (const int raw : record.raws) payload.push_back(static_cast<char>(raw));
  }
  return Frame(8, payload);
}

std::string ChannelListFrame(int set, const std::vector<int>& channels) {
  std::string payload(1, static_cast<char>(set));
  for (const int channel : channels) payload.push_back(static_cast<char>(channel));
  return Frame(11, payload);
}

// Each record takes 1 + 15 + 3 x 4 + 6 = 34 bytes.
std::string CalibrationFrame(const std::vector<CalibrationRecord>& records) {
  std::string payload;
  for (const CalibrationRecord& record : records) {
    payload.push_back(static_cast<char>(record.channel));
    payload += Padded(record.name, 15);
    PutFloat(&payload, record.a0);
    PutFloat(&payload, record.a1);
    PutFloat(&payload, record.a2);
    payload += Padded(record.unit, 6);
  }
  return Frame(10, payload);
}

std::string Kiss(std::string_view content) {
  std::string framed(static_cast<size_t>(statmon::KissFramedSize(static_cast<int>(content.size()))),
                     '\0');
  const int length = statmon::KissFrame(reinterpret_cast<uint8_t*>(framed.data()),
                                        reinterpret_cast<const uint8_t*>(content.data()),
                                        static_cast<int>(content.size()));
  // Cut to what was really written, so that no filler zeros follow the frame.
  framed.resize(static_cast<size_t>(length));
  return framed;
}

std::string LogLine(std::string_view content) {
  std::string line = "[Thu Jan 05 09:07:00 2017]";
  for (const char c : content) {
    char pair[4];
    // Without the cast a byte from 80 up could be sign-extended where char is signed, and C0 would
    // print as FF.
    std::snprintf(pair, sizeof pair, " %02X", static_cast<unsigned char>(c));
    line += pair;
  }
  return line + "\r\n";
}

// The colon is added before the padding and counts in the 15 characters: a name of more than 14
// loses it.
void WriteTables(const std::string& dir, int version, const std::vector<TableLine>& equations,
                 const std::string& limits, const std::string& channels) {
  std::string text = "TEST TABLES\n255 VERSION: " + std::to_string(version) + " \n";
  for (const TableLine& line : equations)
    text += std::to_string(line.channel) + " " + Padded(line.name + ":", 15) + " " + line.a0 + " " +
            line.a1 + " " + line.a2 + " " + line.unit + "\n";
  WriteFile(dir + "/EQUATION.DAT", text);
  WriteFile(dir + "/LIMITS.DAT", limits);
  WriteFile(dir + "/CHANNELS.DAT", channels);
}

void WriteStationTables(const std::string& dir) {
  std::vector<TableLine> lines;
  for (int c = 0; c < kStationChannels; ++c)
    lines.push_back({c, "CH " + std::to_string(c), "-10", "0.5", "0", 'V'});
  WriteTables(dir, 1, lines, "", "0\n");
}

// Stamps grow by one second a frame, and the raws follow from the frame number, so expected values
// can be worked out.
std::string StationTelemetry(int frame) {
  std::vector<std::pair<int, int>> pairs;
  for (int c = 0; c < kStationChannels; ++c) pairs.emplace_back(c, Station::Raw(frame, c));
  return TelemetryFrame(k0907 + frame, pairs);
}

// Both ends are included; a last below first gives an empty capture.
std::string StationCapture(int first, int last) {
  std::string bytes;
  for (int frame = first; frame <= last; ++frame) bytes += Kiss(StationTelemetry(frame));
  return bytes;
}

}  // namespace statfeed::testing
