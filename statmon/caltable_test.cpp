#include "statmon/caltable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/table_reader.h"
#include "core/texts.h"
#include "statmon/screen.h"
#include "statmon/startup.h"
#include "statmon/test_support.h"

namespace statmon {
namespace {

using testing::MemoryFile;

// A name field of the equations file: 15 characters.
std::string Field(const std::string& name) { return name + std::string(15 - name.size(), ' '); }

struct Record {
  int channel;
  std::string name;
  float a0, a1, a2;
  char unit;
};

// Every record of the table: those listed as listed, all others cleared.
void ExpectRecords(const Context& ctx, const std::vector<Record>& records,
                   const std::string& what) {
  for (int channel = 0; channel < kChannelCount; ++channel) {
    Record expected{channel, "", 0, 0, 0, '\0'};
    for (const Record& record : records)
      if (record.channel == channel) expected = record;
    const ChannelCal& cal = ctx.cal_table[channel];
    EXPECT_EQ(std::string(cal.name), expected.name) << what << ", channel " << channel;
    EXPECT_EQ(cal.a0, expected.a0) << what << ", channel " << channel;
    EXPECT_EQ(cal.a1, expected.a1) << what << ", channel " << channel;
    EXPECT_EQ(cal.a2, expected.a2) << what << ", channel " << channel;
    EXPECT_EQ(cal.unit, expected.unit) << what << ", channel " << channel;
  }
}

struct Tables : testing::RunningMonitor {
  EquationsRead ReadEquationsText(const std::string& text) {
    MemoryFile file(text);
    TableReader reader(file.get());
    return ReadEquations(m.ctx, reader, nullptr);
  }
  void ReadLimitsText(const std::string& text, int highest_channel) {
    MemoryFile file(text);
    TableReader reader(file.get());
    ReadLimits(m.ctx, reader, highest_channel);
  }
};

TEST(EquationsFile, ChannelLinesGiveNameCoefficientsAndUnit) {
  struct Case {
    const char* what;
    std::string file;
    std::vector<Record> records;
    int lowest, highest, lines;
  };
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
    ExpectRecords(tables.m.ctx, c.records, c.what);
    EXPECT_EQ(tables.m.ctx.lowest_channel, c.lowest) << c.what;
    EXPECT_EQ(read.highest_channel, c.highest) << c.what;
    EXPECT_EQ(read.line_count, c.lines) << c.what;
  }
}

TEST(EquationsFile, TheVersionLineSetsTheCalibrationVersion) {
  struct Case {
    const char* what;
    std::string file;
    int16_t version;
  };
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
    EXPECT_EQ(tables.m.ctx.cal_version, c.version) << c.what;
  }
  Tables tables;
  tables.ReadEquationsText("255 V: 4 5 6\n0 " + Field("A:") + " 0 1 0 V\n");
  EXPECT_EQ(tables.m.ctx.lowest_channel, 0) << "a channel line after the version line";
}

TEST(EquationsFile, ANewReadStartsFromAClearedTable) {
  Tables tables;
  tables.ReadEquationsText("4 " + Field("A:") + " 1 2 3 V\n");
  tables.m.ctx.cal_table[9].low_limit = 5;
  tables.ReadEquationsText("");
  ExpectRecords(tables.m.ctx, {}, "second read");
  EXPECT_EQ(tables.m.ctx.cal_table[9].low_limit, 0);
  EXPECT_EQ(tables.m.ctx.lowest_channel, kNoChannel);
}

// Bytes of every value, a line far longer than any buffer, no final line end: read to the
// end without a hang, and only what the grammar gives.
TEST(EquationsFile, OutsideBytesAreReadToTheEnd) {
  std::string binary;
  for (int i = 0; i < 4096; ++i) binary.push_back(static_cast<char>((i * 37 + 11) & 0xFF));
  const std::string long_line = "0 " + Field("LONG:") + " 1 2 3 V" + std::string(100000, 'x');
  Tables tables;
  for (const std::string& file : {binary, long_line, std::string(100000, '9'),
                                  std::string(100000, ' ') + "1", std::string(50000, '\n')}) {
    const EquationsRead read = tables.ReadEquationsText(file);
    EXPECT_LE(read.highest_channel, 59);
    EXPECT_GE(read.highest_channel, 0);
  }
  const EquationsRead read =
      tables.ReadEquationsText(long_line + "\n1 " + Field("B:") + " 0 1 0 W");
  EXPECT_EQ(read.line_count, 2);
  ExpectRecords(tables.m.ctx, {{0, "LONG", 1, 2, 3, 'V'}, {1, "B", 0, 1, 0, 'W'}}, "long line");
}

TEST(LimitsFile, TriplesGoToChannelsUpToTheHighestEquationsChannel) {
  struct Case {
    const char* what;
    std::string file;
    int highest;
    std::vector<std::pair<int, std::pair<float, float>>> limits;  // channel, (low, high)
  };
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
      std::pair<float, float> expected{0, 0};
      for (const auto& [limited, low_high] : c.limits)
        if (limited == channel) expected = low_high;
      EXPECT_EQ(tables.m.ctx.cal_table[channel].low_limit, expected.first)
          << c.what << " " << channel;
      EXPECT_EQ(tables.m.ctx.cal_table[channel].high_limit, expected.second)
          << c.what << " " << channel;
    }
  }
}

TEST(ReadNumberToken, UsesTheRawBufferAndKeepsTheValueWhenNothingConverts) {
  Tables tables;
  MemoryFile file("   0.25 9876543210123x\n\t5 ");
  TableReader reader(file.get());
  float value = -1;
  EXPECT_EQ(ReadNumberToken(tables.m.ctx, reader, &value), 1);
  EXPECT_EQ(value, 0.25f);
  EXPECT_EQ(std::memcmp(tables.m.ctx.raw, "0.25", 4), 0);
  EXPECT_EQ(ReadNumberToken(tables.m.ctx, reader, &value), 1);
  EXPECT_EQ(value, 9876543210.0f);                              // ten characters
  EXPECT_EQ(ReadNumberToken(tables.m.ctx, reader, &value), 0);  // "123x\n\t5": no number
  EXPECT_EQ(value, 9876543210.0f);
  EXPECT_EQ(reader.Get(), TableReader::kEnd);
  EXPECT_EQ(ReadNumberToken(tables.m.ctx, reader, &value), 0);
  EXPECT_EQ(value, 9876543210.0f);
}

TEST(CalibratedValue, QuadraticInDoubleRoundedOnce) {
  struct Case {
    float a0, a1, a2;
    uint8_t raw;
    float value;
  };
  const Case cases[] = {
      {0, 0.5f, 0, 40, 20.0f},
      {-40, 0.5f, 0, 0, -40.0f},
      {1, 2, 3, 255, 1 + 510 + 195075.0f},
      // 0.1f is 0.100000001490116...; three of them are 0.300000004470348..., nearest 0.3f.
      {0, 0.1f, 0, 3, 0.3f},
      // (0.6f - 0.0004f * 100) * 100 - 60 = -3.99999751..., nearest single -3.99999762.
      {-60, 0.6f, -0.0004f, 100, -3.99999761581420898f},
  };
  for (const Case& c : cases) {
    ChannelCal cal{};
    cal.a0 = c.a0;
    cal.a1 = c.a1;
    cal.a2 = c.a2;
    EXPECT_EQ(CalibratedValue(cal, c.raw), c.value) << c.a0 << " " << c.a1 << " " << c.a2;
  }
}

// ---- Loading window and viewer ---------------------------------------------------------------

// Keys that arrive at given times of a fake clock; a wait for a key moves the clock to it.
class TimedKeys : public platform::ConsoleBackend {
 public:
  explicit TimedKeys(platform::FakeClock& clock) : clock_(clock) {}
  // before, if given, runs when the key is read.
  void At(int64_t ms, int key, std::function<void()> before = {}) {
    keys_.push_back({ms, key, std::move(before)});
  }
  size_t KeysLeft() const { return keys_.size(); }
  const platform::Picture& Shown() const { return shown_; }

  int VideoMode() const override { return platform::kColourTextMode; }
  void Present(const platform::Picture& picture) override { shown_ = picture; }
  void Beep() override {}
  int ReadKey() override {
    if (keys_.empty()) return platform::kEscape;
    Key key = std::move(keys_.front());
    keys_.pop_front();
    MoveTo(key.ms);
    if (key.before) key.before();
    return key.code;
  }
  bool KeyWaiting() override { return !keys_.empty() && keys_.front().ms <= clock_.NowMs(); }
  bool WaitForKey(int timeout_ms) override {
    if (!keys_.empty() && keys_.front().ms <= clock_.NowMs() + timeout_ms) {
      MoveTo(keys_.front().ms);
      return true;
    }
    clock_.SleepMs(timeout_ms);
    return false;
  }
  // The loaders wait for keys only; no descriptor ever becomes readable here.
  platform::Wake WaitForKeyOrReadable(int, int timeout_ms) override {
    return WaitForKey(timeout_ms) ? platform::Wake::kKey : platform::Wake::kTimeout;
  }

 private:
  void MoveTo(int64_t ms) {
    if (ms > clock_.NowMs()) clock_.SleepMs(static_cast<int>(ms - clock_.NowMs()));
  }
  struct Key {
    int64_t ms;
    int code;
    std::function<void()> before;
  };
  platform::FakeClock& clock_;
  std::deque<Key> keys_;
  platform::Picture shown_;
};

constexpr int64_t kStart = 1000;
constexpr int kUp = platform::kExtendedKey | platform::scan::kUp;
constexpr int kDown = platform::kExtendedKey | platform::scan::kDown;
constexpr uint16_t kShape = 0x0607;

// Start-up as it stands before the tables load: buffers, the title screen's colours, the
// tables in a directory of their own.
struct Loading {
  explicit Loading(const std::string& equations, const std::string& limits = "")
      : keys(clock), console(keys), os{console, clock, out, allocator}, ctx(os) {
    DescrambleTextBlock();
    SetInitialValues(ctx);
    EXPECT_EQ(AllocateBuffers(ctx), 0);
    if (!equations.empty()) testing::WriteFile(dir.File("EQUATION.DAT"), equations);
    if (!limits.empty()) testing::WriteFile(dir.File("LIMITS.DAT"), limits);
    console.SetCursorShape(kShape);
    console.GoTo(5, 17);
  }
  ~Loading() { ReleaseBuffers(ctx); }
  int16_t Load() {
    clock.Set(kStart);
    return LoadCalTable(ctx);
  }
  int64_t Elapsed() const { return clock.NowMs() - kStart * 1000; }
  // Screen row as text, and the three rows inside the loading window, columns 13 to 67.
  std::string Row(int row) const { return console.RowText(row); }
  std::string Inside(int row) const { return Row(19 + row).substr(12, 55); }

  testing::RunDirectory dir{testing::RunDirectory::kNoTables};
  platform::FakeClock clock{kStart};
  TimedKeys keys;
  platform::Console console;
  testing::StringOutput out;
  testing::TestAllocator allocator;
  Platform os;
  Context ctx;
};

// A loading or viewer line: 53 characters, then the window's last two columns untouched.
std::string Line(const std::string& text) { return text + std::string(55 - text.size(), ' '); }

const std::string kFiveChannels = "255 V: 3 \n" + ("0 " + Field("ZERO:") + " 0 0.5 0 V\n") +
                                  ("1 " + Field("ONE:") + " -40 0.25 0.001 C\n") +
                                  ("2 " + Field("TWO:") + " 0 0.01960784 0 %\n") +
                                  ("3 " + Field("THREE:") + " 0 1 0 A\n") +
                                  ("4 " + Field("FOUR:") + " 900 0.5 0 h\n");
// The loading lines of kFiveChannels: channel, name, a0, a1, a2 (10 columns each), unit.
const std::string kLine0 = " 0 ZERO                     0        0.5          0 V";
const std::string kLine1 = " 1 ONE                    -40       0.25      0.001 C";
const std::string kLine2 = " 2 TWO                      0 0.01960784          0 %";
const std::string kLine3 = " 3 THREE                    0          1          0 A";
const std::string kLine4 = " 4 FOUR                   900        0.5          0 h";
const std::string kSummary = "5 channel lines; calibration version 3";
const std::string kViewerSummary = "   (5 channel lines; calibration version 3)";

TEST(LoadCalTable, ShowsEachChannelLineInTheLoadingWindowThenTheHint) {
  Loading loading(kFiveChannels, "0 10 20\n4 950 1050\n");
  loading.keys.At(kStart * 1000, 'x');
  ASSERT_EQ(loading.Load(), 0);
  // The frame at (12, 19)-(68, 23) with its inside scrolled to the last lines.
  EXPECT_EQ(static_cast<uint8_t>(loading.Row(19)[11]), 0xC9);
  EXPECT_EQ(static_cast<uint8_t>(loading.Row(23)[67]), 0xBC);
  EXPECT_EQ(loading.Row(19).substr(68), std::string(12, ' '));
  EXPECT_EQ(loading.Inside(1), Line(kLine3));
  EXPECT_EQ(loading.Inside(2), Line(kLine4));
  EXPECT_EQ(loading.Inside(3), Line(kSummary));
  EXPECT_EQ(loading.console.At(13, 20).attr, 0x1F);  // white on the background
  // The hint, centred on row 24 in the prompt colour.
  const std::string hint = Text(txt::kViewerHint);
  const size_t column = (80 - hint.size()) / 2;
  EXPECT_EQ(loading.Row(24).substr(column - 1, hint.size()), hint);
  EXPECT_EQ(loading.console.At(static_cast<int>(column), 24).attr, 0x1E);
  // The table, the limits, the key that ended the viewer.
  EXPECT_EQ(loading.ctx.lowest_channel, 0);
  EXPECT_EQ(loading.ctx.cal_version, 3);
  EXPECT_EQ(loading.ctx.cal_table[4].low_limit, 950);
  EXPECT_EQ(loading.ctx.cal_table[4].high_limit, 1050);
  EXPECT_EQ(loading.keys.KeysLeft(), 0u);
  // Afterwards: the whole screen as window, the cursor shape back.
  EXPECT_EQ(loading.console.CursorShape(), kShape);
  loading.console.GoTo(80, 25);
  EXPECT_EQ(loading.console.WhereX(), 80);
}

TEST(LoadCalTable, FewLinesAndNoLines) {
  Loading one("0 " + Field("ZERO:") + " 0 0.5 0 V\n");
  ASSERT_EQ(one.Load(), 0);
  EXPECT_EQ(one.Inside(1), Line(kLine0));
  EXPECT_EQ(one.Inside(2), Line("1 channel lines; calibration version -1"));
  EXPECT_EQ(one.Inside(3), Line(""));

  Loading none("");
  testing::WriteFile(none.dir.File("EQUATION.DAT"), "");
  ASSERT_EQ(none.Load(), 0);
  EXPECT_EQ(none.Inside(1), Line("0 channel lines; calibration version -1"));
  EXPECT_EQ(none.Inside(2), Line(""));
  EXPECT_EQ(none.ctx.lowest_channel, kNoChannel);
}

TEST(StartupViewer, UpAndDownScrollWithinTheTable) {
  struct Case {
    const char* what;
    std::vector<int> keys;
    std::string rows[3];
  };
  const Case cases[] = {
      {"no key: the loading lines stay", {}, {kLine3, kLine4, kSummary}},
      {"the first Down: top at the highest channel minus one",
       {kDown},
       {kLine3, kLine4, kViewerSummary}},
      {"Up", {kUp}, {kLine2, kLine3, kLine4}},
      {"Up held at 0", {kUp, kUp, kUp, kUp, kUp, kUp}, {kLine0, kLine1, kLine2}},
      {"Down held at the highest minus one",
       {kUp, kUp, kDown, kDown, kDown, kDown},
       {kLine3, kLine4, kViewerSummary}},
  };
  for (const Case& c : cases) {
    Loading loading(kFiveChannels);
    for (size_t i = 0; i < c.keys.size(); ++i) loading.keys.At(kStart * 1000 + 1000 * i, c.keys[i]);
    ASSERT_EQ(loading.Load(), 0);
    for (int row = 1; row <= 3; ++row)
      EXPECT_EQ(loading.Inside(row), Line(c.rows[row - 1])) << c.what << ", row " << row;
    // 20 seconds after the last key the viewer ends by itself.
    EXPECT_EQ(loading.Elapsed(),
              1000 * static_cast<int64_t>(c.keys.empty() ? 0 : c.keys.size() - 1) + 20000)
        << c.what;
  }
}

TEST(StartupViewer, WithNoChannelLinesTheViewShowsRecordZeroAndTheCount) {
  Loading loading("255 V: 9 \n");
  loading.keys.At(kStart * 1000, kUp);
  ASSERT_EQ(loading.Load(), 0);
  EXPECT_EQ(loading.Inside(1), Line(" 0                          0          0          0  "));
  EXPECT_EQ(loading.Inside(2), Line("   (0 channel lines; calibration version 9)"));
  EXPECT_EQ(loading.Inside(3), Line("   (0 channel lines; calibration version 9)"));
}

TEST(StartupViewer, AKeyAtAnEndRedrawsNothingButRenewsTheDeadline) {
  Loading loading(kFiveChannels);
  // Up five times reaches top 0 at the third; a mark put in the window after the view was
  // drawn shows whether a later key drew it again.
  loading.keys.At(kStart * 1000, kUp);
  loading.keys.At(kStart * 1000 + 1000, kUp);
  loading.keys.At(kStart * 1000 + 2000, kUp);
  loading.keys.At(kStart * 1000 + 19000, kUp, [&] {  // second 19: 20 more seconds from there
    loading.console.GoTo(1, 1);
    loading.console.Write("#");
  });
  ASSERT_EQ(loading.Load(), 0);
  EXPECT_EQ(loading.Elapsed(), 39000);
  EXPECT_EQ(loading.Inside(1), "#" + Line(kLine0).substr(1));
  EXPECT_EQ(loading.Inside(2), Line(kLine1));
}

TEST(StartupViewer, AnyOtherKeyEndsItAndIsUsedUp) {
  struct Case {
    int key;
    size_t keys_left;  // of the key and a 'z' behind it
  };
  const Case cases[] = {
      {'q', 1},
      {27, 1},
      {platform::kExtendedKey | platform::scan::kLeft, 1},  // both codes read
      {platform::kExtendedKey | platform::scan::kF1, 1},
  };
  for (const Case& c : cases) {
    Loading loading(kFiveChannels);
    loading.keys.At(kStart * 1000 + 5000, c.key);
    loading.keys.At(kStart * 1000 + 6000, 'z');
    ASSERT_EQ(loading.Load(), 0);
    EXPECT_EQ(loading.Elapsed(), 5000) << c.key;
    EXPECT_EQ(loading.keys.KeysLeft(), c.keys_left) << c.key;
    EXPECT_FALSE(loading.console.KeyWaiting()) << "no second code left over";
    EXPECT_EQ(loading.Inside(3), Line(kSummary)) << c.key;
  }
}

TEST(LoadCalTable, AMissingEquationsFileIsNamedAtTheCursorAndAKeyOr20SecondsWaited) {
  struct Case {
    std::vector<int> keys;
    int64_t elapsed_ms;
  };
  const Case cases[] = {
      {{}, 20000},
      {{'k'}, 3000},
      {{platform::kExtendedKey | platform::scan::kDown}, 3000},  // its second code read too
  };
  for (const Case& c : cases) {
    Loading loading("");
    for (int key : c.keys) loading.keys.At(kStart * 1000 + 3000, key);
    loading.ctx.console.SetForeground(14);
    EXPECT_EQ(loading.Load(), -1);
    EXPECT_EQ(loading.Elapsed(), c.elapsed_ms);
    EXPECT_FALSE(loading.console.KeyWaiting());
    // The message from the cursor on (5, 17), in the colour in force; no loading window.
    const std::string message =
        "Cannot open the equations file EQUATION.DAT: No such file or directory";
    EXPECT_EQ(loading.Row(19).substr(1, message.size()), message) << loading.Row(19);
    EXPECT_EQ(loading.console.At(2, 19).attr, 0x0E);
    EXPECT_EQ(loading.Row(23), std::string(80, ' '));
    EXPECT_EQ(loading.console.CursorShape(), kShape);
    loading.console.GoTo(80, 25);
    EXPECT_EQ(loading.console.WhereX(), 80);
  }
}

TEST(LoadCalTable, WithoutALimitsFileAllLimitsAreZero) {
  Loading loading(kFiveChannels);
  testing::WriteFile(loading.dir.File("LIMITS.DAT"), "0 1 2\n");
  std::strcpy(loading.ctx.limits_name, "");  // -B alone
  ASSERT_EQ(loading.Load(), 0);
  for (int channel = 0; channel < kChannelCount; ++channel) {
    EXPECT_EQ(loading.ctx.cal_table[channel].low_limit, 0);
    EXPECT_EQ(loading.ctx.cal_table[channel].high_limit, 0);
  }
}

// Names as the files hold them: upper-case, found whatever their case on disk.
TEST(LoadCalTable, TheSampleTablesLoad) {
  Loading loading("");
  testing::WriteFile(loading.dir.File("equation.dat"),
                     testing::ReadFile(SAMPLES_DIR "/EQUATION.DAT"));
  testing::WriteFile(loading.dir.File("Limits.Dat"), testing::ReadFile(SAMPLES_DIR "/LIMITS.DAT"));
  ASSERT_EQ(loading.Load(), 0);
  EXPECT_EQ(loading.ctx.cal_version, 12);
  EXPECT_EQ(loading.ctx.lowest_channel, 0);
  EXPECT_EQ(std::string(loading.ctx.cal_table[22].name), "PANEL TEMP");
  EXPECT_EQ(loading.ctx.cal_table[22].a2, -0.0004f);
  EXPECT_EQ(loading.ctx.cal_table[40].low_limit, 960);
  EXPECT_EQ(loading.ctx.cal_table[46].unit, 'd');
  EXPECT_EQ(loading.Inside(3), Line("30 channel lines; calibration version 12"));
}

}  // namespace
}  // namespace statmon
