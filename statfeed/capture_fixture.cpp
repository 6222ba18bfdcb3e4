#include "statfeed/capture_fixture.h"

#include <cstdio>
#include <cstring>

namespace statfeed::testing {

namespace {

void PutStamp(std::string* bytes, int64_t stamp) {
  const auto value = static_cast<uint32_t>(stamp);
  for (int shift = 0; shift < 32; shift += 8) bytes->push_back(static_cast<char>(value >> shift));
}

void PutFloat(std::string* bytes, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  for (int shift = 0; shift < 32; shift += 8) bytes->push_back(static_cast<char>(bits >> shift));
}

std::string Padded(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

}  // namespace

std::string Frame(int type, std::string_view payload) {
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
  std::string framed("\xC0\x00", 2);
  for (const char c : content) {
    if (c == '\xC0') {
      framed += "\xDB\xDC";
    } else if (c == '\xDB') {
      framed += "\xDB\xDD";
    } else {
      framed.push_back(c);
    }
  }
  framed.push_back('\xC0');
  return framed;
}

std::string LogLine(std::string_view content) {
  std::string line = "[Thu Jan 05 09:07:00 2017]";
  for (const char c : content) {
    char pair[4];
    std::snprintf(pair, sizeof pair, " %02X", static_cast<unsigned char>(c));
    line += pair;
  }
  return line + "\r\n";
}

}  // namespace statfeed::testing
