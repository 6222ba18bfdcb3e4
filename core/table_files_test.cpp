/*
 * Feeds short texts to the readers of the equations, limits and channel-list files and compares
 * the table set they leave behind. A MemoryFile holds the text, a TableReader hands out its
 * characters, and the function under test writes through the TableSet pointers into the arrays of
 * a Tables object. The case tables build a new Tables for each case, so nothing carries over;
 * reading several texts into one Tables shows what a later read clears. Channels a text does not
 * name are checked as well, so a stray write fails too.
 */
#include "core/table_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/test_files.h"

namespace statmon {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::MemoryFile;

// A name field of the equations file: 15 characters.
std::string Field(const std::string& name) { return name + std::string(15 - name.size(), ' '); }

// One expected calibration record. The name stands without the colon that ended it in the file; a
// unit of '\0' means that it was missing or a zero byte.
struct Record {
  int channel;
  std::string name;
  float a0, a1, a2;
  char unit;
};

// Every record of the table: those listed as listed, all others cleared.
void ExpectRecords(const TableSet& tables, const std::vector<Record>& records,
                   const std::string& what) {
  for (int channel = 0; channel < kChannelCount; ++channel) {
    Record expected{channel, "", 0, 0, 0, '\0'};
    for (const Record& record : records)
      if (record.channel == channel) expected = record;
    const ChannelCal& cal = tables.cal_table[channel];
    EXPECT_EQ(std::string(cal.name), expected.name) << what << ", channel " << channel;
    // The comparison is exact: 2e-3 must convert to the same single as 0.002f. Since -0.0f equals
    // 0, the sign of a minus zero goes unchecked.
    EXPECT_EQ(cal.a0, expected.a0) << what << ", channel " << channel;
    EXPECT_EQ(cal.a1, expected.a1) << what << ", channel " << channel;
    EXPECT_EQ(cal.a2, expected.a2) << what << ", channel " << channel;
    EXPECT_EQ(cal.unit, expected.unit) << what << ", channel " << channel;
  }
}

// A table set on arrays of its own, with the readers on texts.
struct Tables {
  // The member initialisers below run before this body, so the arrays have their size already; the
  // pointers hold as long as no vector is resized.
  Tables() {
    set.cal_table = records.data();
    set.recorded_channels = list.data();
    set.token_scratch = token.data();
  }
  // A copy would have arrays of its own but a set still pointing into those of the original.
  Tables(const Tables&) = delete;
  Tables& operator=(const Tables&) = delete;
  // Each call makes a new reader, so its line-start state begins afresh, while set keeps what
  // earlier calls left in it.
  EquationsRead ReadEquationsText(const std::string& text) {
    MemoryFile file(text);
    TableReader reader(file.get());
    return ReadEquations(set, reader);
  }
  void ReadLimitsText(const std::string& text, int highest_channel) {
    MemoryFile file(text);
    TableReader reader(file.get());
    ReadLimits(set, reader, highest_channel);
  }
  std::vector<ChannelCal> records = std::vector<ChannelCal>(kChannelCount);
  std::vector<uint8_t> list = std::vector<uint8_t>(kRecordedListSize);
  std::vector<uint8_t> token = std::vector<uint8_t>(kNumberTokenLength);
  TableSet set;
};

// A channel line holds a channel number, a name field, three coefficients and a unit. A channel
// counts as defined when a1 is not zero: with lines for 5, 3 and 9 where channel 3 has a1 = 0, the
// lowest is 5 and the highest 9. Without channel lines the highest is 0, and only the line count
// tells that from channel 0.
TEST(EquationsFile, ChannelLinesGiveNameCoefficientsAndUnit) {
  struct Case {
    const char* what;
    std::string file;
    std::vector<Record> records;
    int lowest, highest, lines;
  };
  // Two token cases traced: "1.23456789012 3 V" gives "1.23456789" as a0, the rest "012" as a1 =
  // 12, and 3 as a2. In "1 2 3\n1 B:" the third token is "3\n1", which is no number, so a2 stays
  // 0; the B becomes the unit and the rest of that second line is skipped, leaving one record.
  const Case cases[] = {
      {"one line",
       "0 " + Field("VOLTS:") + " 0 0.5 0 V\n",
       {{0, "VOLTS", 0, 0.5f, 0, 'V'}},
       0,
       0,
       1},
      {"CR LF reads as LF",
       "0 " + Field("VOLTS:") + " 0 0.5 0 V\r\n1 " + Field("A:") + " 1 2 3 A\r\n",
       {{0, "VOLTS", 0, 0.5f, 0, 'V'}, {1, "A", 1, 2, 3, 'A'}},
       0,
       1,
       2},
      {"white space before the number, blanks before the name",
       "\r\n\t  12    " + Field("X:") + "  -1.5   2e-3  +4  C  trailing text\n",
       {{12, "X", -1.5f, 0.002f, 4, 'C'}},
       12,
       12,
       1},
      // The name field: 15 characters; the first colon after its first character ends it.
      {"colon, then blanks",
       "3 VOLTS:" + std::string(9, ' ') + " 1 1 1 V\n",
       {{3, "VOLTS", 1, 1, 1, 'V'}},
       3,
       3,
       1},
      {"a blank for the colon",
       "3 VOLTS" + std::string(10, ' ') + " 1 1 1 V\n",
       {{3, "VOLTS" + std::string(10, ' '), 1, 1, 1, 'V'}},
       3,
       3,
       1},
      {"no colon: all 15 characters",
       "4 BATTERY VOLTAGE 1 1 1 V\n",
       {{4, "BATTERY VOLTAGE", 1, 1, 1, 'V'}},
       4,
       4,
       1},
      {"a first colon stays",
       "5 " + Field(":TAG:") + " 1 1 1 X\n",
       {{5, ":TAG", 1, 1, 1, 'X'}},
       5,
       5,
       1},
      {"a tab is part of the name",
       "6 \tT:" + std::string(12, ' ') + " 1 1 1 X\n",
       {{6, "\tT", 1, 1, 1, 'X'}},
       6,
       6,
       1},
      {"the field runs on over a line end",
       "1 AB\n2 CD 1 1 1 U\n",
       {{1, "AB\n2 CD 1 1 1 U", 0, 0, 0, '\0'}},
       kNoChannel,
       1,
       1},
      // Tokens: at most 10 characters, ended by a blank, not by a line end.
      {"11 characters: the 11th begins the next token",
       "0 " + Field("N:") + " 1.23456789012 3 V\n",
       {{0, "N", 1.23456789f, 12, 3, 'V'}},
       0,
       0,
       1},
      {"a line end inside a token",
       "0 " + Field("A:") + " 1 2 3\n1 " + Field("B:") + " 4 5 6 V\n",
       {{0, "A", 1, 2, 0, 'B'}},
       0,
       0,
       1},
      {"no unit: the line ends there",
       "0 " + Field("A:") + " 1 2 3 \r\n1 " + Field("B:") + " 4 5 6 V\n",
       {{0, "A", 1, 2, 3, '\0'}, {1, "B", 4, 5, 6, 'V'}},
       0,
       1,
       2},
      {"a zero byte for the unit: the rest of the line is skipped all the same",
       "0 " + Field("A:") + " 1 2 3 " + std::string(1, '\0') + " 9 9\n1 " + Field("B:") +
           " 4 5 6 V\n",
       {{0, "A", 1, 2, 3, '\0'}, {1, "B", 4, 5, 6, 'V'}},
       0,
       1,
       2},
      {"tokens that are no numbers",
       "0 " + Field("A:") + " x 1e999 nan V\n",
       {{0, "A", 0, 0, 0, 'V'}},
       kNoChannel,
       0,
       1},
      {"minus zero marks a channel undefined",
       "2 " + Field("Z:") + " 1 -0 0 V\n",
       {{2, "Z", 1, -0.0f, 0, 'V'}},
       kNoChannel,
       2,
       1},
      // Repeats, lowest and highest channel.
      {"a later line stands; tokens that do not convert keep the earlier value",
       "0 " + Field("A:") + " 1 2 3 V\n0 " + Field("B:") + " x 5 y W\n",
       {{0, "B", 1, 5, 3, 'W'}},
       0,
       0,
       2},
      {"lowest defined, highest of any",
       "5 " + Field("A:") + " 0 1 0 V\n3 " + Field("B:") + " 0 0 0 V\n9 " + Field("C:") +
           " 0 2 0 V\n",
       {{5, "A", 0, 1, 0, 'V'}, {3, "B", 0, 0, 0, 'V'}, {9, "C", 0, 2, 0, 'V'}},
       5,
       9,
       3},
      // The end of the file.
      {"empty", "", {}, kNoChannel, 0, 0},
      {"cut short after a0",
       "7 " + Field("SHORT:") + " 1.5",
       {{7, "SHORT", 1.5f, 0, 0, '\0'}},
       kNoChannel,
       7,
       1},
      {"a repeat cut short zeroes what it did not read",
       "7 " + Field("A:") + " 1 2 3 V\n7 " + Field("B:") + " 9",
       {{7, "B", 9, 0, 0, '\0'}},
       7,
       7,
       2},
      {"cut short in the name", "8 NA", {{8, "NA", 0, 0, 0, '\0'}}, kNoChannel, 8, 1},
      {"no final line end", "0 " + Field("A:") + " 1 2 3 V", {{0, "A", 1, 2, 3, 'V'}}, 0, 0, 1},
      // Lines that are no channel lines.
      {"60 to 254 and above 255",
       "60 " + Field("X:") + " 1 1 1 V\n254 X 1 1 1 V\n256 X 1 1 1 V\n99999999999 X\n" + "65536 " +
           Field("NOT ZERO:") + " 1 1 1 V\n65791 X\n",  // no 16-bit wrap to 0 or 255
       {},
       kNoChannel,
       0,
       0},
      {"negative channels", "-1 " + Field("X:") + " 1 1 1 V\n-60 X\n", {}, kNoChannel, 0, 0},
      {"text where a number belongs",
       "; CHANNEL 5 NAME\nX 1 1 1\n- 3\n2 " + Field("A:") + " 1 1 1 V\n",
       {{2, "A", 1, 1, 1, 'V'}},
       2,
       2,
       1},
  };
  for (const Case& c : cases) {
    Tables tables;
    const EquationsRead read = tables.ReadEquationsText(c.file);
    ExpectRecords(tables.set, c.records, c.what);
    // A repeat does not take a definition back: channel 7 stays the lowest although its second
    // line, cut short, leaves a1 at 0.
    EXPECT_EQ(tables.set.lowest_channel, c.lowest) << c.what;
    EXPECT_EQ(read.highest_channel, c.highest) << c.what;
    EXPECT_EQ(read.line_count, c.lines) << c.what;
  }
}

// A line that begins with 255 carries the version. The text up to a colon is passed over, or 14
// characters if there is none, the blank after 255 being the first of them. In "255 12345678901234
// 56" that takes the blank and the digits up to 3, so the version token is "4".
TEST(EquationsFile, TheVersionLineSetsTheCalibrationVersion) {
  struct Case {
    const char* what;
    std::string file;
    int16_t version;
  };
  // The value loses its fraction first and then all but its low 16 bits: 70000 - 65536 = 4464. A
  // token that does not convert leaves the version of an earlier line standing.
  const Case cases[] = {
      {"none", "", kNoVersion},
      {"truncated toward zero", "255 CAL VERSION: 7.9 \n", 7},
      {"negative", "255 CAL VERSION: -2.5 \n", -2},
      {"minus one: no version", "255 CAL VERSION: 12 \n255 V: -1 \n", kNoVersion},
      {"low 16 bits", "255 V:70000 \n", 4464},
      {"low 16 bits of a negative", "255 V: -65537 \n", -1},
      {"no colon: 14 characters are passed over", "255 NO COLON HERE 12 \n", 12},
      {"no colon: exactly 14 are passed over", "255 12345678901234 56 \n", 4},
      {"not a number: kept", "255 V: 3 \n255 V: x \n255 V: 1e999 \n", 3},
      {"the rest of the line is skipped", "255 V: 4 5 6\n0 " + Field("A:") + " 0 1 0 V\n", 4},
  };
  for (const Case& c : cases) {
    Tables tables;
    tables.ReadEquationsText(c.file);
    EXPECT_EQ(tables.set.cal_version, c.version) << c.what;
  }
  // If the "5 6" after the version were not skipped, the 5 would be taken for the next channel
  // number and channel 0 would be missed.
  Tables tables;
  tables.ReadEquationsText("255 V: 4 5 6\n0 " + Field("A:") + " 0 1 0 V\n");
  EXPECT_EQ(tables.set.lowest_channel, 0) << "a channel line after the version line";
}

// The clearing must reach fields that an equations text does not fill: the low limit of record 9
// is set by hand and has to be 0 after an empty text.
TEST(EquationsFile, ANewReadStartsFromAClearedTable) {
  Tables tables;
  tables.ReadEquationsText("4 " + Field("A:") + " 1 2 3 V\n");
  tables.set.cal_table[9].low_limit = 5;
  tables.ReadEquationsText("");
  ExpectRecords(tables.set, {}, "second read");
  EXPECT_EQ(tables.set.cal_table[9].low_limit, 0);
  EXPECT_EQ(tables.set.lowest_channel, kNoChannel);
}

// Bytes of every value, a line far longer than any buffer, no final line end: read to the
// end without a hang, and only what the grammar gives.
TEST(EquationsFile, OutsideBytesAreReadToTheEnd) {
  std::string binary;
  // 37 is odd, so 256 steps in a row give every byte value once; 4096 bytes hold each value 16
  // times.
  for (int i = 0; i < 4096; ++i) binary.push_back(static_cast<char>((i * 37 + 11) & 0xFF));
  const std::string long_line = "0 " + Field("LONG:") + " 1 2 3 V" + std::string(100000, 'x');
  Tables tables;
  for (const std::string& file : {binary, long_line, std::string(100000, '9'),
                                  std::string(100000, ' ') + "1", std::string(50000, '\n')}) {
    const EquationsRead read = tables.ReadEquationsText(file);
    // A result above 59 would name a channel the table does not have.
    EXPECT_LE(read.highest_channel, 59);
    EXPECT_GE(read.highest_channel, 0);
  }
  // Channel 1 is found only if the 100000 characters after the unit are skipped up to the line
  // end.
  const EquationsRead read =
      tables.ReadEquationsText(long_line + "\n1 " + Field("B:") + " 0 1 0 W");
  EXPECT_EQ(read.line_count, 2);
  ExpectRecords(tables.set, {{0, "LONG", 1, 2, 3, 'V'}, {1, "B", 0, 1, 0, 'W'}}, "long line");
}

// A triple is channel, low limit and high limit. Both limits are stored or neither: "1 5" ends
// before the high limit and leaves channel 1 at 0 and 0. A triple for a channel below 0 or above
// the highest is read but stored nowhere.
TEST(LimitsFile, TriplesGoToChannelsUpToTheHighestEquationsChannel) {
  struct Case {
    const char* what;
    std::string file;
    int highest;
    std::vector<std::pair<int, std::pair<float, float>>> limits;  // channel, (low, high)
  };
  // Where a word stands decides what it does. In "2 x 5" the x follows a number on its line, so
  // the triple is given up. In "4\n  ; 7 8 9\n\t-x 1\n-8 10" the ; and -x begin their lines, which
  // makes these comments, and channel 4 gets -8 and 10.
  const Case cases[] = {
      {"one per line", "0 10 20\r\n3 -1.5 2e1\r\n", 5, {{0, {10, 20}}, {3, {-1.5f, 20}}}},
      {"above the highest channel", "6 1 2\n5 3 4\n", 5, {{5, {3, 4}}}},
      {"channel 0 when the highest is 0", "0 1 2\n1 3 4\n", 0, {{0, {1, 2}}}},
      {"negative channel", "-1 1 2\n", 5, {}},
      {"over line ends", "3 1\n 2\n", 5, {{3, {1, 2}}}},
      {"not a number: the line is skipped", "2 x 5\n1 3 4\n", 5, {{1, {3, 4}}}},
      {"text after a triple", "4 1 2 low and high\n5 7 8\n", 5, {{4, {1, 2}}, {5, {7, 8}}}},
      {"a header line", "CHANNEL LOW HIGH\n2 0.5 1.5\n", 5, {{2, {0.5f, 1.5f}}}},
      // A comment line among the numbers of a triple neither ends nor feeds it.
      {"a comment line inside a triple",
       "0 11.5\n# low battery 5\n14.5\n",
       5,
       {{0, {11.5f, 14.5f}}}},
      {"comment lines after the channel", "4\n  ; 7 8 9\n\t-x 1\n-8 10\n", 5, {{4, {-8, 10}}}},
      {"cut short", "1 5", 5, {}},
      {"beyond a single", "1 1e999 3\n2 1 2\n", 5, {{2, {1, 2}}}},
      {"the later triple stands", "1 1 2\n1 3 4\n", 5, {{1, {3, 4}}}},
  };
  for (const Case& c : cases) {
    Tables tables;
    tables.ReadLimitsText(c.file, c.highest);
    for (int channel = 0; channel < kChannelCount; ++channel) {
      // Cases with an empty limits list thus check that nothing was stored in any record.
      std::pair<float, float> expected{0, 0};
      for (const auto& [limited, low_high] : c.limits)
        if (limited == channel) expected = low_high;
      EXPECT_EQ(tables.set.cal_table[channel].low_limit, expected.first)
          << c.what << " " << channel;
      EXPECT_EQ(tables.set.cal_table[channel].high_limit, expected.second)
          << c.what << " " << channel;
    }
  }
}

// The result is 1 when a number was stored and 0 otherwise; after a 0, value must still hold what
// the call before left in it.
TEST(ReadNumberToken, UsesTheTokenScratchAndKeepsTheValueWhenNothingConverts) {
  Tables tables;
  MemoryFile file("   0.25 9876543210123x\n\t5 ");
  TableReader reader(file.get());
  float value = -1;
  EXPECT_EQ(ReadNumberToken(tables.set, reader, &value), 1);
  EXPECT_EQ(value, 0.25f);
  EXPECT_EQ(std::memcmp(tables.token.data(), "0.25", 4), 0);
  EXPECT_EQ(ReadNumberToken(tables.set, reader, &value), 1);
  EXPECT_EQ(value, 9876543210.0f);                              // ten characters
  EXPECT_EQ(ReadNumberToken(tables.set, reader, &value), 0);  // "123x\n\t5": no number
  EXPECT_EQ(value, 9876543210.0f);
  // The blank that ended the third token has been read with it, so nothing is left and the next
  // call finds no token.
  EXPECT_EQ(reader.Get(), TableReader::kEnd);
  EXPECT_EQ(ReadNumberToken(tables.set, reader, &value), 0);
  EXPECT_EQ(value, 9876543210.0f);
}

// The first integer is the set number, the following ones are channels. What is glued to a number
// is dropped up to the next white space: "1,2,3" gives 1 alone, and "1.5 2" gives set 1 and
// channel 2.
TEST(ChannelListFile, SetNumberThenTheChannels) {
  struct Case {
    const char* what;
    std::string file;
    int16_t set;
    Bytes list;
  };
  // The numbers run from 0 to 59 and then 0 again. Each names a channel, so only the length of the
  // list can make the last one drop out.
  const Bytes sixty_one = [] {
    Bytes numbers;
    for (int i = 0; i < 61; ++i) numbers.push_back(static_cast<uint8_t>(i % 60));
    return numbers;
  }();
  std::string sixty_one_text = "9";
  for (uint8_t n : sixty_one) sixty_one_text += " " + std::to_string(n);
  // The set number stops at the 16-bit limit, 70000 giving 32767, where the calibration version
  // keeps the low 16 bits. In ".5 2" the first word keeps the line from being a comment but is no
  // integer, so 2 becomes the set number and the list stays empty.
  const Case cases[] = {
      {"lines and CR LF", "3\r\n0 1 4 20 22 40\r\n", 3, {0, 1, 4, 20, 22, 40}},
      {"any white space", "3\n0\t1\n\n4", 3, {0, 1, 4}},
      // A line whose first word is no number is a comment; another word is passed over.
      {"a comment line first", "# list for the station, version 2\n3\n0 1 4\n", 3, {0, 1, 4}},
      {"comment lines among the channels",
       "5 0\n  ; spare: 8 9\nSET 6 CHANNELS 7\n-x 1\n2\n",
       5,
       {0, 2}},
      {"words after a number", "3 channels 5 and 6\n", 3, {5, 6}},
      {"a word glued to a number", "7 1,2,3 4x 5\n", 7, {1, 4, 5}},
      {"a point and a digit begin a number", ".5 2\n", 2, {}},
      {"no number at all: as before", "nothing here\n", 0, {}},
      {"empty: as before", "", 0, {}},
      {"set number only", "8\n", 8, {}},
      {"the first 60", sixty_one_text, 9, Bytes(sixty_one.begin(), sixty_one.begin() + 60)},
      // Numbers that name no channel keep their place in the list, naming nothing.
      {"outside 0 to 255", "5 -1 256 300 60 255 7", 5, {255, 255, 255, 60, 255, 7}},
      {"set beyond 16 bits", "70000 1", 32767, {1}},
      {"negative set", "-5 2", -5, {2}},
      {"a fraction", "1.5 2", 1, {2}},
  };
  for (const Case& c : cases) {
    Tables tables;
    MemoryFile file(c.file);
    TableReader reader(file.get());
    ReadChannelList(tables.set, reader);
    EXPECT_EQ(tables.set.set_number, c.set) << c.what;
    EXPECT_EQ(Bytes(tables.list.begin(), tables.list.begin() + tables.set.list_count), c.list)
        << c.what;
  }
}

}  // namespace
}  // namespace statmon
