/*
 * Tests the JSON Lines formatter by writing points into a TextBuffer and parsing the text back
 * line by line. One test compares a point of each kind with the expected object, the other feeds
 * awkward bytes through names, units and bulletins. Parsed objects compare equal whatever the
 * order of their keys, so the documented order is checked separately on the raw first line.
 */
#include "statfeed/jsonl_format.h"

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "statfeed/test_support.h"

namespace statfeed {
namespace {

using nlohmann::json;
using testing::MakeChannel;
using testing::Text;

constexpr int64_t k0907 = 1483607220;  // 5 January 2017, 09:07:00 UTC

// parse throws on a malformed or blank line, which fails the calling test, so the size of the
// result is also the number of valid lines.
std::vector<json> Lines(const TextBuffer& out) {
  std::vector<json> lines;
  std::istringstream in(Text(out));
  for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
  return lines;
}

TEST(JsonLinesFormat, EveryKindOfPointAsTheSchemaSays) {
  // The second channel has unit 0, so its line must have no unit key at all.
  const Channel channels[] = {MakeChannel(0, "BATT A VOLTS", 'V'), MakeChannel(7, "RSSI", 0)};
  JsonLinesFormatter format("Home 1");
  format.TablesChanged(channels, 2);
  TextBuffer out;
  const Reading readings[] = {
      {&channels[0], 212, LimitState::kNormal, 13.25f},
      {&channels[1], 9, LimitState::kFarAbove, std::numeric_limits<float>::infinity()}};
  format.Telemetry(k0907, readings, 2, &out);
  // 90 seconds before 09:07:00 is 09:05:30. The reading is one Telemetry has just written, so its
  // text must also fit behind a head with another stamp and a set number.
  format.Recorded(k0907 - 90, 3, readings, 1, &out);
  // The 2 extra nanoseconds must show in time but not in stamp, which stays at whole seconds.
  format.Bulletin(TextLine::kLower, "Hi \"there\"\r\n", k0907 * 1000000000 + 2, &out);
  format.Calibration(150, 12, k0907, &out);
  const std::vector<json> lines = Lines(out);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], json::parse(R"({"measurement":"telemetry","time":"2017-01-05T09:07:00Z",
      "stamp":1483607220,"ch":0,"channel":"BATT A VOLTS","unit":"V","station":"Home 1",
      "value":13.25,"raw":212,"limit":"normal"})"));
  EXPECT_EQ(lines[1], json::parse(R"({"measurement":"telemetry","time":"2017-01-05T09:07:00Z",
      "stamp":1483607220,"ch":7,"channel":"RSSI","station":"Home 1","value":null,"raw":9,
      "limit":"far_above"})"));
  EXPECT_EQ(lines[2], json::parse(R"({"measurement":"recorded","time":"2017-01-05T09:05:30Z",
      "stamp":1483607130,"set":3,"ch":0,"channel":"BATT A VOLTS","unit":"V","station":"Home 1",
      "value":13.25,"raw":212,"limit":"normal"})"));
  EXPECT_EQ(lines[3], json::parse(R"({"measurement":"bulletin",
      "time":"2017-01-05T09:07:00.000000002Z","stamp":1483607220,"line":"lower",
      "station":"Home 1","text":"Hi \"there\"\u266A\u25D9"})"));
  EXPECT_EQ(lines[4], json::parse(R"({"measurement":"calibration","time":"2017-01-05T09:07:00Z",
      "stamp":1483607220,"station":"Home 1","received":150,"local":12})"));
  // The keys in the documented order, as a reader of the raw text sees them.
  EXPECT_EQ(Text(out).substr(0, Text(out).find('\n') + 1),
            "{\"measurement\":\"telemetry\",\"time\":\"2017-01-05T09:07:00Z\",\"stamp\":1483607220,"
            "\"ch\":0,\"channel\":\"BATT A VOLTS\",\"unit\":\"V\",\"station\":\"Home 1\","
            "\"value\":13.25,\"raw\":212,\"limit\":\"normal\"}\n");
}

TEST(JsonLinesFormat, ValidJsonAndUtf8WhateverTheRadioSent) {
  std::string every_byte;
  for (int byte = 0; byte < 256; ++byte) every_byte.push_back(static_cast<char>(byte));
  // Takes the bytes 0x1E to 0x2C; the next two lines then replace '!' with a quote and the quote
  // after it with a backslash.
  std::string name(every_byte.substr(0x1E, 15));  // controls, quote and backslash among them
  name[3] = '"';
  name[4] = '\\';
  const Channel channel = MakeChannel(1, name, '\\');
  JsonLinesFormatter format("");
  format.TablesChanged(&channel, 1);
  TextBuffer out;
  format.Bulletin(TextLine::kUpper, every_byte, 0, &out);
  const Reading reading{&channel, 0, LimitState::kNone, 0.0f};
  format.Telemetry(0, &reading, 1, &out);
  const std::vector<json> lines = Lines(out);  // parse fails on invalid JSON or UTF-8
  ASSERT_EQ(lines.size(), 2u);
  const std::string text = lines[0]["text"];
  // char may be signed, which would make the bytes of multi-byte characters negative; the cast
  // keeps them at 0x80 and above.
  for (const char c : text) EXPECT_GE(static_cast<uint8_t>(c), 0x20) << "a control byte in text";
  // NUL's blank, then 31 pictures (two of them, U+00B6 and U+00A7, of 2 bytes, the rest of 3),
  // then printable ASCII, then the pictures of 0x7F to 0xFF, the last eight of them these.
  EXPECT_EQ(text.substr(0, 4), " \u263A");
  // The printable part starts at byte 1 + 87 + 4 = 92, and its 95 characters, 0x20 to 0x7E, must
  // come through unchanged.
  EXPECT_EQ(text.substr(1 + 29 * 3 + 2 * 2, 95), every_byte.substr(0x20, 95));
  const std::string tail = "\u00B0\u2219\u00B7\u221A\u207F\u00B2\u25A0\u00A0";
  // Counted from the end, so the test needs no byte lengths for the pictures in between.
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  EXPECT_EQ(lines[1]["channel"], "\u25B2\u25BC \"\\#$%&'()*+,");
  EXPECT_EQ(lines[1]["unit"], "\\");
}

}  // namespace
}  // namespace statfeed
