// The statfeed binary's events: the events file, the limit_event points, the hook and a
// restart on a state file, on captures of the tests' own. Expected lines are worked out by
// hand from the tables below.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "statfeed/capture_fixture.h"
#include "statfeed/program_process.h"
#include "statfeed/test_station.h"
#include "statfeed/test_support.h"

namespace statfeed {
namespace {

using testing::Kiss;
using testing::ReadFile;
using testing::TelemetryFrame;
using testing::TempDir;
using testing::WriteFile;

constexpr int64_t k0907 = testing::k0907;  // 2017-01-05T09:07:00Z

// BATT VOLTS = raw / 16 V, limits 11.5 to 14.5, far beyond 0.25 V past them (the monitor's
// margin of four raw steps); PANEL TEMP (or the name given) = raw / 2 - 40 C, limits -10 to
// 45, far beyond 2 C past them; HUMIDITY = raw / 2 percent, without limits.
void WriteTables(const std::string& dir, const std::string& panel_name = "PANEL TEMP") {
  testing::WriteTables(dir, 7,
                       {{0, "BATT VOLTS", "0", "0.0625", "0", 'V'},
                        {1, panel_name, "-40", "0.5", "0", 'C'},
                        {2, "HUMIDITY", "0", "0.5", "0", '%'}},
                       "0 11.5 14.5\n1 -10 45\n", "3\n0 1\n");
}

// Minute m past 09:07: BATT raw, PANEL raw, HUMIDITY 255 (no limits: never an event).
std::string Minute(int m, int batt, int panel) {
  return Kiss(TelemetryFrame(k0907 + 60 * m, {{0, batt}, {1, panel}, {2, 255}}));
}

// 13 V and 10 C; 15 V (beyond 14.75: far above) and -11 C (below); 14.75 V (above, not
// beyond the margin) and -12.5 C (beyond -12: far below); 13 V and 10 C again.
std::string Capture() {
  return Minute(0, 208, 100) + Minute(1, 240, 58) + Minute(2, 236, 55) + Minute(3, 208, 100);
}

const char kEvents[] =
    "2017-01-05T09:08:00Z  0 BATT VOLTS = 15 V  FAR ABOVE high limit 14.5 (was normal)\n"
    "2017-01-05T09:08:00Z  1 PANEL TEMP = -11 C  BELOW low limit -10 (was normal)\n"
    "2017-01-05T09:09:00Z  0 BATT VOLTS = 14.75 V  ABOVE high limit 14.5 (was far above)\n"
    "2017-01-05T09:09:00Z  1 PANEL TEMP = -12.5 C  FAR BELOW low limit -10 (was below)\n"
    "2017-01-05T09:10:00Z  0 BATT VOLTS = 13 V  NORMAL below high limit 14.5 (was above)\n"
    "2017-01-05T09:10:00Z  1 PANEL TEMP = 10 C  NORMAL above low limit -10 (was far below)\n";

int Statfeed(const TempDir& dir, const std::vector<std::string>& args, std::string* err = nullptr) {
  return testing::RunToEnd(STATFEED_BINARY, args, dir.path(), "run", nullptr, err);
}

TEST(StatfeedEvents, TheEventsFileAndTheLimitEventPoints) {
  TempDir dir;
  WriteTables(dir.path());
  WriteFile(dir.File("70040907.KSS"), Capture());
  std::string err;
  ASSERT_EQ(Statfeed(dir, {"--events", "EVENTS.LOG", "--out", "line=P.LP", "70040907.KSS"}, &err), 0)
      << err;
  EXPECT_EQ(ReadFile(dir.File("EVENTS.LOG")), kEvents);
  const std::string points = ReadFile(dir.File("P.LP"));
  EXPECT_NE(points.find("limit_event,ch=0,channel=BATT\\ VOLTS,unit=V value=15,raw=240i,"
                        "state=\"far_above\",was=\"normal\",crossed=\"high\",limit=14.5 "
                        "1483607280000000000\n"),
            std::string::npos)
      << points;
  EXPECT_NE(points.find("limit_event,ch=1,channel=PANEL\\ TEMP,unit=C value=10,raw=100i,"
                        "state=\"normal\",was=\"far_below\",crossed=\"low\",limit=-10 "
                        "1483607400000000000\n"),
            std::string::npos)
      << points;
  size_t count = 0;
  for (size_t at = points.find("limit_event,"); at != std::string::npos;
       at = points.find("limit_event,", at + 1))
    ++count;
  EXPECT_EQ(count, 6u);
}

TEST(StatfeedEvents, PersistenceWaitsForReadingsInARow) {
  TempDir dir;
  WriteTables(dir.path());
  // BATT: far above, above, above, normal; with --persistence 2 only the two aboves count.
  WriteFile(dir.File("70040907.KSS"),
            Minute(0, 208, 100) + Minute(1, 240, 100) + Minute(2, 236, 100) +
                Minute(3, 236, 100) + Minute(4, 208, 100));
  std::string err;
  ASSERT_EQ(Statfeed(dir, {"--persistence", "2", "--events", "E.LOG", "--out", "line=/dev/null",
                      "70040907.KSS"},
                &err),
            0)
      << err;
  EXPECT_EQ(ReadFile(dir.File("E.LOG")),
            "2017-01-05T09:10:00Z  0 BATT VOLTS = 14.75 V  ABOVE high limit 14.5 (was normal)\n");
}

// Killed or not, a run that goes on from its state file writes each event once: the capture
// grows between the runs, and the second run starts in the middle of it.
TEST(StatfeedEvents, ARestartInTheMiddleNeitherRepeatsNorMisses) {
  TempDir dir;
  WriteTables(dir.path());
  const std::string capture = Capture();
  const std::vector<std::string> args = {"--state", "S.JSON", "--events", "E.LOG",
                                         "--out", "line=P.LP", "70040907.KSS"};
  WriteFile(dir.File("70040907.KSS"), Minute(0, 208, 100) + Minute(1, 240, 58));
  std::string err;
  ASSERT_EQ(Statfeed(dir, args, &err), 0) << err;
  testing::AppendFile(dir.File("70040907.KSS"), Minute(2, 236, 55) + Minute(3, 208, 100));
  ASSERT_EQ(Statfeed(dir, args, &err), 0) << err;
  EXPECT_EQ(ReadFile(dir.File("E.LOG")), kEvents);
}

// Names that a shell would take for commands reach the hook as text, and nothing runs them.
TEST(StatfeedEvents, TheHookGetsAHostileNameAsTextAndNoShell) {
  TempDir dir;
  WriteTables(dir.path(), "$(touch pwn1);`");
  WriteFile(dir.File("70040907.KSS"), Capture());
  const std::string hook = dir.File("hook");
  WriteFile(hook, "#!/bin/sh\nprintf '%s|%s|%s|%s\\n' \"$#\" \"$STATFEED_CHANNEL\" \"$STATFEED_NAME\" "
                  "\"$STATFEED_STATE\" >> '" + dir.File("hook.log") + "'\n");
  ::chmod(hook.c_str(), 0755);
  std::string err;
  ASSERT_EQ(Statfeed(dir, {"--on-limit", hook, "--on-limit-every", "0", "--out", "line=/dev/null",
                      "70040907.KSS"},
                &err),
            0)
      << err;
  const std::string log = ReadFile(dir.File("hook.log"));
  for (const char* line : {"0|0|BATT VOLTS|far_above\n", "0|1|$(touch pwn1);`|below\n",
                           "0|0|BATT VOLTS|above\n", "0|1|$(touch pwn1);`|far_below\n",
                           "0|0|BATT VOLTS|normal\n", "0|1|$(touch pwn1);`|normal\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line << " in\n" << log;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename().string().find("pwn"), std::string::npos) << entry.path();
}

// What the hook prints goes to standard error, never into the points on standard output.
TEST(StatfeedEvents, WhatTheHookPrintsStaysOutOfThePoints) {
  TempDir dir;
  WriteTables(dir.path());
  WriteFile(dir.File("70040907.KSS"), Minute(0, 208, 100) + Minute(1, 240, 100));
  const std::string hook = dir.File("hook");
  WriteFile(hook, "#!/bin/sh\necho \"hook says $STATFEED_NAME\"\n");
  ::chmod(hook.c_str(), 0755);
  std::string out, err;
  ASSERT_EQ(testing::RunToEnd(STATFEED_BINARY, {"--on-limit", hook, "70040907.KSS"}, dir.path(),
                              "run", &out, &err),
            0)
      << err;
  EXPECT_EQ(out.find("hook says"), std::string::npos) << out;
  EXPECT_NE(out.find("limit_event,ch=0,"), std::string::npos) << out;
  EXPECT_NE(err.find("hook says BATT VOLTS\n"), std::string::npos) << err;
}

TEST(StatfeedEvents, AHookThatCannotRunIsRefusedAtTheStart) {
  TempDir dir;
  WriteTables(dir.path());
  WriteFile(dir.File("70040907.KSS"), Capture());
  WriteFile(dir.File("notes"), "not a program\n");
  for (const std::string& hook : {dir.File("missing"), dir.File("notes")}) {
    std::string err;
    EXPECT_EQ(Statfeed(dir, {"--on-limit", hook, "--out", "line=/dev/null", "70040907.KSS"}, &err),
              1);
    EXPECT_EQ(err, "statfeed: --on-limit " + hook + ": no program that can be run\n");
  }
}

}  // namespace
}  // namespace statfeed
