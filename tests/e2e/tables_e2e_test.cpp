// The real statmon with its tables: what a missing table does at start-up, the loading
// window and the telemetry screen in a real terminal, and every file a replay writes.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"

namespace e2e {
namespace {

const std::string kStatmon = STATMON_BINARY;
const std::string kMakeCaptures = MAKE_CAPTURES_BINARY;

int Find(const std::vector<std::string>& rows, const std::string& text) {
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].find(text) != std::string::npos) return static_cast<int>(i);
  return -1;
}

// A pane taller than the screen, so that the line below the 25 rows of the picture shows.
TEST(StartWithoutTables, AMissingChannelListIsNamedOnALineBelowTheScreen) {
  RunDir dir(RunDir::kNoTables);
  TmuxSession session(Quote(kStatmon) + " ANY.KSS", dir.path(), {"LANG=C.UTF-8"}, 80, 30);
  ASSERT_TRUE(session.started());
  EXPECT_EQ(session.WaitForExit(), 255);
  const std::vector<std::string> rows = session.Screen();
  ASSERT_GE(rows.size(), 27u) << session.ScreenText();
  // The title screen as it was, and the message alone on the row under it.
  EXPECT_EQ(Find(rows, "STATMON Station Monitor"), 2) << session.ScreenText();
  EXPECT_EQ(Find(rows, "Loading the channel list"), 16) << session.ScreenText();
  EXPECT_EQ(rows[25], "Cannot open the channel list CHANNELS.DAT: No such file or directory");
  EXPECT_EQ(Find(rows, "Cannot open"), 25);
  EXPECT_EQ(rows[26], "");
}

TEST(StartWithoutTables, AMissingEquationsFileIsShownOnTheScreenUntilAKey) {
  RunDir dir(RunDir::kNoTables);
  WriteFile(dir.File("CHANNELS.DAT"), "1\r\n0\r\n");
  TmuxSession session(Quote(kStatmon) + " ANY.KSS", dir.path(), {"LANG=C.UTF-8"}, 80, 30);
  ASSERT_TRUE(session.started());
  const std::string message =
      "Cannot open the equations file EQUATION.DAT: No such file or directory";
  ASSERT_TRUE(session.WaitForText(message)) << session.ScreenText();
  EXPECT_EQ(session.WaitForExit(500), -1) << "it waits for a key";
  session.SendKeys("Enter");
  EXPECT_EQ(session.WaitForExit(), 255);
  const std::vector<std::string> rows = session.Screen();
  EXPECT_EQ(Find(rows, message), 18) << session.ScreenText();
  EXPECT_EQ(Find(rows, "STATMON Station Monitor"), 2) << session.ScreenText();
  EXPECT_EQ(Find(rows, "\u2554"), -1) << "no loading window";
}

// The SGR state in force at the first character of text in an escaped row: foreground code
// and blink. SGR 0 resets both.
struct Look {
  int foreground = 39;
  bool blink = false;
};
Look LookOf(const std::string& row, const std::string& text) {
  Look look;
  const size_t end = row.find(text);
  for (size_t i = 0; i < end && i != std::string::npos; ++i) {
    if (row[i] != '\x1b' || i + 1 >= row.size() || row[i + 1] != '[') continue;
    const size_t m = row.find('m', i);
    if (m == std::string::npos || m > end) break;
    size_t at = i + 2;
    while (at < m) {
      const size_t next = std::min(row.find(';', at), m);
      const int code = std::stoi("0" + row.substr(at, next - at));
      if (code == 0) look = Look{};
      if (code == 5) look.blink = true;
      if (code == 25) look.blink = false;
      if ((code >= 30 && code <= 39) || (code >= 90 && code <= 97)) look.foreground = code;
      at = next + 1;
    }
    i = m;
  }
  return look;
}

TEST(TablesOnScreen, TheLoadingWindowThenTheTelemetryGridInItsColours) {
  RunDir dir;
  ASSERT_EQ(RunCommand(Quote(kMakeCaptures) + " " + Quote(dir.path())).status, 0);
  TmuxSession session(Quote(kStatmon) + " DEMO.KSS", dir.path(), {"LANG=C.UTF-8"});
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.WaitForText("30 channel lines; calibration version 12"))
      << session.ScreenText();
  std::vector<std::string> rows = session.Screen();
  ASSERT_GE(rows.size(), 25u);
  // The window at (12, 19)-(68, 23), its last two channel lines and the summary; the hint.
  EXPECT_EQ(rows[18].find("\u2554"), 11u) << rows[18];
  EXPECT_NE(rows[19].find("45 RSSI"), std::string::npos) << rows[19];
  EXPECT_NE(rows[20].find("46 UPTIME DAYS"), std::string::npos) << rows[20];
  EXPECT_NE(rows[21].find("30 channel lines; calibration version 12"), std::string::npos);
  EXPECT_NE(rows[23].find("Up/Down: look through the table"), std::string::npos) << rows[23];

  session.SendKeys("Enter");  // ends the viewer; the replay pauses at the first telemetry frame
  ASSERT_TRUE(session.WaitForText("<Press a key>")) << session.ScreenText();
  rows = session.Screen();
  const std::vector<std::string> escaped = session.Screen(true);
  // Slots relative to channel 0: 20 channels a column, columns 26 wide.
  struct Slot {
    int row;  // screen row, 1-based
    std::string name, value;
    Look look;
  };
  const Slot slots[] = {
      // Values as one raw step resolves them: 14.9375 to 2 decimals (a step of 0.0625),
      // 13.25 and -8.25 to 1 (0.125, a tie to even), -51.09 to 1 (0.6).
      {2, "BATT A VOLTS", "13 V", {92, false}},   // inside
      {4, "BUS VOLTS", "14.94 V", {91, false}},   // above
      {6, "BATT A AMPS", "13.2 A", {91, true}},   // far above
      {7, "BATT B AMPS", "-8.2 A", {96, false}},  // below
      {4, "PANEL TEMP", "-51.1 C", {96, true}},   // far below
      {2, "BARO PRESSURE", "", {39, false}},     {8, "UPTIME DAYS", "", {39, false}},
  };
  for (const Slot& slot : slots) {
    EXPECT_NE(rows[slot.row - 1].find(slot.name), std::string::npos) << rows[slot.row - 1];
    if (slot.value.empty()) continue;
    if (escaped[slot.row - 1].find(slot.value) == std::string::npos) {
      ADD_FAILURE() << slot.value << " not on row " << slot.row << ": " << rows[slot.row - 1];
      continue;
    }
    const Look look = LookOf(escaped[slot.row - 1], slot.value);
    EXPECT_EQ(look.foreground, slot.look.foreground) << slot.name;
    EXPECT_EQ(look.blink, slot.look.blink) << slot.name;
    EXPECT_EQ(LookOf(escaped[slot.row - 1], slot.name).foreground, 97) << slot.name;
  }
  EXPECT_EQ(Find(rows, "SPARE"), -1) << "an undefined channel is not shown";
  EXPECT_NE(rows[20].find("Cal. version 12 / 12"), std::string::npos) << rows[20];
  EXPECT_NE(rows[21].find("Time Thu Jan 05 09:07:00 2017"), std::string::npos) << rows[21];
  session.SendKeys("Escape");
  ASSERT_TRUE(session.WaitForText("Replay ended.")) << session.ScreenText();
  session.SendKeys("Enter");
  EXPECT_EQ(session.WaitForExit(), 0);
}

// ---- A replay that writes every file ----------------------------------------------------------

Bytes CalibrationRecord(uint8_t channel, const std::string& name15, float a0, float a1, float a2,
                        const std::string& unit6) {
  Bytes record = {channel};
  Append(record, name15);
  for (float a : {a0, a1, a2}) PutLittleEndian(record, std::bit_cast<uint32_t>(a));
  Append(record, unit6);
  return record;
}

TEST(ReplayFiles, DumpRecordedDataAndDownloadsAsTheRulesMakeThem) {
  RunDir dir;
  Bytes recorded = Stamped(k0907 + 30, {3, 200, 208, 100, 100, 100, 200});
  Append(recorded, Stamped(k0907 + 90, {5, 0, 255}));
  Bytes calibration = CalibrationRecord(22, "PANEL TEMP:    ", -60, 0.6f, -0.0004f, "C     ");
  Append(calibration, CalibrationRecord(0xFF, "UNUSED:        ", 0, 1, 0, "V     "));
  calibration.push_back(1);
  calibration.push_back(2);
  const Bytes frames[] = {
      // Channels 0, 4, 22, 40, 29 of the sample tables; 12 undefined; 255 the version; 60
      // no channel; an odd last byte.
      Frame(2,
            Stamped(k0907, {0, 200, 4, 100, 12, 50, 22, 100, 40, 200, 255, 12, 60, 5, 29, 55, 7})),
      Frame(2, Stamped(k0907 + 2, {})),
      Frame(8, recorded),
      Frame(11, {7, 4, 40}),
      Frame(8, Stamped(k0907 + 150, {7, 100, 201})),
      Frame(10, calibration),
      Frame(2, Stamped(k0907 + 200, {0, 100})),
  };
  std::string log;
  for (const Bytes& frame : frames) log += LogLine(frame);
  WriteFile(dir.File("TEST.LOG"), log);

  const Result run = RunCommand("cd " + Quote(dir.path()) + " && " + Quote(kStatmon) +
                                " -OD -Ldump.csv -Wrec.csv test.log");
  EXPECT_EQ(run.status, 0);

  // By hand from the sample tables: 200 * 0.0625; -16 + 100 * 0.125; (0.6 - 0.0004 * 100) *
  // 100 - 60 in singles is -3.99999762; 900 + 200 * 0.5; -10 + 55 * 0.2 is 1.00000012.
  EXPECT_EQ(
      ReadFile(dir.File("DUMP.CSV")),
      "Thu Jan 05 09:07:00 2017,1483607220,0,12.5,4,-3.5,22,-3.9999976,40,1000,29,1.0000001\r\n"
      "Thu Jan 05 09:07:02 2017,1483607222\r\n"
      "Thu Jan 05 09:10:20 2017,1483607420,0,6.25\r\n");
  // The list of CHANNELS.DAT (set 3: 0 1 4 20 22 40), then the downloaded one (set 7: 4 40).
  EXPECT_EQ(ReadFile(dir.File("REC.CSV")),
            "Thu Jan 05 09:07:30 2017,1483607250,3,12.5,13,-3.5,10,-3.9999976,1000\r\n"
            "Note: the channel list is for set 3, records of set 5 follow\r\n"
            "Thu Jan 05 09:08:30 2017,1483607310,5,0,15.9375\r\n"
            "Thu Jan 05 09:09:30 2017,1483607370,7,-3.5,1000.5\r\n");
  EXPECT_EQ(ReadFile(dir.File("NEWCHANS.DAT")), "7\r\n4\r\n40\r\n");
  EXPECT_EQ(ReadFile(dir.File("NEWEQUAT.DAT")),
            "22 PANEL TEMP:    -60 0.6 -4e-04 C     \r\n"
            "-1 UNUSED:        0 1 0 V     \r\n");
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"CHANNELS.DAT", "DUMP.CSV", "EQUATION.DAT", "LIMITS.DAT",
                                          "NEWCHANS.DAT", "NEWEQUAT.DAT", "REC.CSV", "TEST.LOG"}));
  // The sample tables themselves are only read.
  EXPECT_EQ(ReadFile(dir.File("CHANNELS.DAT")),
            ReadFile(std::string(SAMPLES_DIR) + "/CHANNELS.DAT"));
}

}  // namespace
}  // namespace e2e
