/*
 * Tests the hook from the variables of an event to the runs of a real program, with small shell
 * scripts as the program. The scripts write what they were given into a temporary directory, whose
 * path reaches them as DIR in the base environment, and the tests read those files back. Some
 * tests drive HookSink with events, others post jobs straight to HookRunner to check holding,
 * timeouts and failures. As runs happen on the runner's thread, a test closes the runner or waits
 * for a condition before it looks at the results.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "statfeed/event_test_support.h"
#include "statfeed/hook_sink.h"
#include "statfeed/sink_set.h"
#include "statfeed/test_station.h"

namespace statfeed {
namespace {

using testing::MakeLimitedChannel;
using testing::WaitUntil;
using namespace std::chrono_literals;

// Cuts the time to midnight and adds eight hours. The remainder of 1800000000 by 86400 is 28800,
// exactly 8 * 3600, so the result is 1800000000 again, the STAMP expected below.
constexpr int64_t k0800 = 1800000000 - 1800000000 % 86400 + 8 * 3600;  // 2027-01-15T08:00:00Z

// The script has a fixed name, so a directory holds one hook at a time. It is made executable
// because the runner starts it directly, by its path.
std::string Script(const testing::TempDir& dir, const std::string& body) {
  const std::string path = dir.File("hook");
  testing::WriteFile(path, "#!/bin/sh\n" + body);
  ::chmod(path.c_str(), 0755);
  return path;
}

// A limit event with a raw value of 7 that was normal before. The state can be given, so it also
// serves for a channel that goes further out or comes back.
StationEvent Above(const Channel& channel, float value, LimitState state = LimitState::kAbove) {
  StationEvent event;
  event.stamp = k0800;
  event.reading = {&channel, 7, state, value};
  event.was = LimitState::kNormal;
  return event;
}

// Lines of a file that runs of the hook append to, sorted.
std::vector<std::string> Lines(const std::string& path) {
  // The lines stay in the order of the file, which is the order of the runs, and the expectations
  // below depend on it.
  std::vector<std::string> lines;
  std::string text = testing::ReadFile(path);
  for (size_t at = 0; at < text.size();) {
    // A last line without a newline is kept as well: end is then npos, and substr stops at the end
    // of the text.
    const size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

TEST(HookVariablesTest, AnEventInVariables) {
  const Channel panel = MakeLimitedChannel(22, "PANEL TEMP", 'C', 0.1F, -5, 60);
  // 61.23 must appear as 61.2, as on the screen, in both TEXT and VALUE.
  StationEvent event = Above(panel, 61.23F);
  EXPECT_EQ(HookVariables(event, "HOME"),
            (std::vector<std::string>{
                "STATFEED_EVENT=LIMIT", "STATFEED_TIME=2027-01-15T08:00:00Z",
                "STATFEED_STAMP=1800000000",
                "STATFEED_TEXT=2027-01-15T08:00:00Z  22 PANEL TEMP = 61.2 C  ABOVE high limit 60 "
                "(was normal)",
                "STATFEED_STATION=HOME", "STATFEED_CHANNEL=22", "STATFEED_NAME=PANEL TEMP",
                "STATFEED_VALUE=61.2", "STATFEED_RAW=7", "STATFEED_UNIT=C", "STATFEED_LIMIT=60",
                "STATFEED_STATE=above", "STATFEED_WAS=normal", "STATFEED_CROSSED=high"}));
  StationEvent stale;
  stale.kind = EventKind::kStale;
  // One minute after k0800, hence 08:01:00 and a stamp of 1800000060.
  stale.stamp = k0800 + 60;
  stale.quiet_seconds = 120;
  // The empty station leaves out STATFEED_STATION, and a stale event has QUIET in place of the
  // limit variables.
  EXPECT_EQ(HookVariables(stale, ""),
            (std::vector<std::string>{"STATFEED_EVENT=STALE", "STATFEED_TIME=2027-01-15T08:01:00Z",
                                      "STATFEED_STAMP=1800000060",
                                      "STATFEED_TEXT=2027-01-15T08:01:00Z  STALE  no telemetry "
                                      "for 120 s",
                                      "STATFEED_QUIET=120"}));
}

// The hook is a script that writes how many arguments it got and the name it was told: the
// names are what a shell would run, had one seen them.
TEST(HookSinkTest, AHostileNameRunsNothingElse) {
  testing::TempDir dir;
  const char* names[] = {"$(touch pwn1)", "`touch pwn2`",  "x;touch pwn3",
                         "x|touch pwn4",  "x&&touch pwn5", "'\";touch pwn6",
                         "x\ntouch pwn7", "$(touch${IFS}x"};
  std::vector<Channel> channels;
  for (uint8_t c = 0; c < std::size(names); ++c)
    channels.push_back(MakeLimitedChannel(c, names[c], ';', 1, 0, 5));
  // Writes the argument count on the first line and the name on the second, into a file for each
  // channel. The variables are quoted, so the script's own shell does not split or run them.
  const std::string hook = Script(
      dir, "printf '%s\\n%s\\n' \"$#\" \"$STATFEED_NAME\" > \"$DIR/out.$STATFEED_CHANNEL\"\n");
  const std::string here = std::filesystem::current_path();
  // A touch in a name has a relative path, so it would leave its file in the directory searched at
  // the end.
  std::filesystem::current_path(dir.path());  // where the touches would land
  testing::KeptReports reports;
  Checkpoint checkpoint;
  {
    // An interval of 0 lets every job run. The station name carries a command too.
    HookSink sink(std::make_unique<HookRunner>(HookSettings{hook, 0ms, 60s},
                                               std::vector<std::string>{"DIR=" + dir.path()},
                                               &reports),
                  "HOME;touch pwn0", &checkpoint, &reports);
    for (const Channel& channel : channels) sink.Event(Above(channel, 6), {0, 100});
    // Waits for all the runs, so the files are complete when they are read and the directory can
    // be changed back.
    sink.Close();
  }
  std::filesystem::current_path(here);
  // A start that failed or a status other than 0 would show up here.
  EXPECT_EQ(reports.All(), "");
  for (uint8_t c = 0; c < std::size(names); ++c) {
    std::string shown;
    // The name reaches the program as display text, in which a newline has become a visible
    // character; the other characters are unchanged.
    for (const char ch : std::string_view(names[c])) shown += ch == '\n' ? "\u25d9" : std::string(1, ch);
    EXPECT_EQ(testing::ReadFile(dir.File("out." + std::to_string(c))), "0\n" + shown + "\n");
  }
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename().string().find("pwn"), std::string::npos) << entry.path();
}

// A restarted run reads on from the checkpoint; the events before it that come again are not
// run again.
TEST(HookSinkTest, ARestartRunsNothingTwice) {
  testing::TempDir dir;
  const std::string hook = Script(dir, "echo \"$STATFEED_CHANNEL\" >> \"$DIR/log\"\n");
  std::vector<Channel> channels;
  for (uint8_t c = 0; c < 3; ++c) channels.push_back(MakeLimitedChannel(c, "C", 'V', 1, 0, 5));
  // The first pass sends channels 0 and 1 at offsets 100 and 200. The second sends both again and
  // then channel 2 at 300, so the log must hold three lines and not five.
  for (int run = 0; run < 2; ++run) {
    testing::KeptReports reports;
    Checkpoint checkpoint;
    std::string error;
    ASSERT_EQ(checkpoint.Open({dir.File("state"), 0ms}, &error), 0) << error;
    // The same key and identity in both passes, so that the second finds the position the first
    // one recorded.
    const uint32_t source = checkpoint.AddSource("capture", {1, 2, "x"});
    SinkSet sinks(&checkpoint);
    auto made = std::make_unique<HookSink>(
        std::make_unique<HookRunner>(HookSettings{hook, 0ms, 60s},
                                     std::vector<std::string>{"DIR=" + dir.path()}, &reports),
        "", &checkpoint, &reports);
    // Taken before the move, which leaves made null.
    const int id = made->checkpoint_sink();
    sinks.Add(std::move(made), id);
    // The first run is stopped after two frames; the second reads them again, and a third.
    for (int f = 0; f < 2 + run; ++f)
      ASSERT_EQ(sinks.Event(Above(channels[static_cast<size_t>(f)], 6), {source, 100 * (f + 1)}), 0);
    // Ends the runs and saves the state, which the next pass then opens.
    ASSERT_EQ(sinks.Close(), 0);
    EXPECT_EQ(reports.All(), "");
  }
  EXPECT_EQ(Lines(dir.File("log")), (std::vector<std::string>{"0", "1", "2"}));
}

TEST(HookRunnerTest, OneRunPerChannelPerIntervalAndASummaryAfter) {
  testing::TempDir dir;
  const Channel panel = MakeLimitedChannel(22, "PANEL TEMP", 'C', 1, 0, 60);
  const Channel volts = MakeLimitedChannel(7, "VOLTS", 'V', 1, 0, 14);
  const std::string hook = Script(
      dir, "echo \"$STATFEED_CHANNEL $STATFEED_STATE $STATFEED_SUPPRESSED\" >> \"$DIR/log\"\n");
  testing::KeptReports reports;
  Checkpoint checkpoint;
  // An interval long enough for the four events to fall within it, and short enough to wait out.
  HookSink sink(std::make_unique<HookRunner>(HookSettings{hook, 500ms, 60s},
                                             std::vector<std::string>{"DIR=" + dir.path()},
                                             &reports),
                "", &checkpoint, &reports);
  // Taken before the first event, so the channel's interval cannot have started earlier and the
  // 500 ms below are a true lower bound.
  const auto posted = std::chrono::steady_clock::now();
  // Runs at once with 0. The panel's next event is held, and the one at 50 replaces it and raises
  // the count to 2. The volts have a key of their own and run at once, so the log ends with "22
  // normal 2".
  sink.Event(Above(panel, 61), {0, 100});
  sink.Event(Above(panel, 80, LimitState::kFarAbove), {0, 200});
  sink.Event(Above(volts, 15), {0, 200});
  sink.Event(Above(panel, 50, LimitState::kNormal), {0, 300});
  ASSERT_TRUE(WaitUntil([&] { return Lines(dir.File("log")).size() >= 3; }));
  const auto summed = std::chrono::steady_clock::now();
  EXPECT_GE(summed - posted, 500ms) << "the summary waits for the channel's interval";
  EXPECT_EQ(Lines(dir.File("log")),
            (std::vector<std::string>{"22 above 0", "7 above 0", "22 normal 2"}));
  // The script writes its line before the runner counts the run; closing first makes the counts
  // final.
  sink.Close();
  EXPECT_EQ(sink.runner().counts().runs, 3);
  EXPECT_EQ(sink.runner().counts().held, 2);
  EXPECT_EQ(reports.All(), "");
}

// While a run hangs, what comes for its channel is held back as it comes: one job waits,
// however many events there are.
TEST(HookRunnerTest, AStormWaitsAsOneJob) {
  testing::TempDir dir;
  // Hangs until the file "go" appears, so the test decides when the first run ends.
  const std::string hook = Script(dir,
                                  "while [ ! -e \"$DIR/go\" ]; do sleep 0.01; done\n"
                                  "echo \"$STATFEED_CHANNEL $STATFEED_SUPPRESSED\" >> \"$DIR/log\"\n");
  testing::KeptReports reports;
  // With an interval of an hour, the held job can only be released by Close.
  HookRunner runner({hook, 1h, 60s}, {"DIR=" + dir.path()}, &reports);
  for (int i = 0; i < 1000; ++i) runner.Post({"channel 5", "5", {"STATFEED_CHANNEL=5"}});
  // Of 1000 jobs the first is granted and 999 are held. They are counted in Post, so there is
  // nothing to wait for.
  EXPECT_EQ(runner.counts().held, 999);
  // The first run may have started, but runs are counted when they end.
  EXPECT_EQ(runner.counts().runs, 0);
  testing::WriteFile(dir.File("go"), "");
  // The held job becomes due on closing and runs after the first, with all 999 in its count.
  runner.Close();
  EXPECT_EQ(Lines(dir.File("log")), (std::vector<std::string>{"5 0", "5 999"}));
  EXPECT_EQ(reports.All(), "");
}

TEST(HookRunnerTest, AHeldJobRunsWhenDueThoughNothingElseComes) {
  testing::TempDir dir;
  const std::string hook =
      Script(dir, "echo \"$STATFEED_CHANNEL $STATFEED_SUPPRESSED\" >> \"$DIR/log\"\n");
  testing::KeptReports reports;
  HookRunner runner({hook, 2s, 60s}, {"DIR=" + dir.path()}, &reports);
  runner.Post({"channel 5", "5", {"STATFEED_CHANNEL=5"}});
  ASSERT_TRUE(WaitUntil([&] { return runner.counts().runs == 1; }));
  // The worker sleeps with no time set, as nothing was held. Post has to wake it even for a job it
  // holds back, so that it starts to wait for the time this job is due.
  runner.Post({"channel 5", "5", {"STATFEED_CHANNEL=5"}});  // the runner is idle
  ASSERT_TRUE(WaitUntil([&] { return runner.counts().runs == 2; }));
  // The second job counts itself as held back, hence 1.
  EXPECT_EQ(Lines(dir.File("log")), (std::vector<std::string>{"5 0", "5 1"}));
}

TEST(HookRunnerTest, HeldJobsRunAtTheEnd) {
  testing::TempDir dir;
  const std::string hook =
      Script(dir, "echo \"$STATFEED_CHANNEL $STATFEED_SUPPRESSED\" >> \"$DIR/log\"\n");
  testing::KeptReports reports;
  HookRunner runner({hook, 1h, 60s}, {"DIR=" + dir.path()}, &reports);
  // Channel 1 is granted once and held twice, and channel 2 is granted. The held job joins the
  // queue behind both, so its line comes last, with 2.
  for (const char* channel : {"1", "1", "1", "2"})
    runner.Post({std::string("channel ") + channel, channel,
                 {std::string("STATFEED_CHANNEL=") + channel}});
  runner.Close();
  EXPECT_EQ(Lines(dir.File("log")), (std::vector<std::string>{"1 0", "2 0", "1 2"}));
}

TEST(HookRunnerTest, AHungRunIsKilledAndTheOthersGoOn) {
  testing::TempDir dir;
  // Channel 1 outlasts the timeout of 1 s, channel 2 ends with status 3, and channel 3 gets
  // through.
  const std::string hook = Script(dir,
                                  "[ \"$STATFEED_CHANNEL\" = 1 ] && exec sleep 600\n"
                                  "[ \"$STATFEED_CHANNEL\" = 2 ] && exit 3\n"
                                  "echo ran >> \"$DIR/log\"\n");
  testing::KeptReports reports;
  // The channel in the base environment must be dropped; the scripts have to see the 1, 2 or 3 of
  // their own job.
  HookRunner runner({hook, 0ms, 1s}, {"DIR=" + dir.path(), "STATFEED_CHANNEL=9"}, &reports);
  for (const char* channel : {"1", "2", "3"})
    runner.Post({std::string("channel ") + channel, std::string("channel ") + channel,
                 {std::string("STATFEED_CHANNEL=") + channel}});
  ASSERT_TRUE(WaitUntil([&] { return runner.counts().runs == 3; }));
  // One worker takes the jobs in the order posted, so the order of the messages is fixed too.
  EXPECT_EQ(reports.All(), "on-limit: " + hook + " killed after 1 s (channel 1)\n" +
                               "on-limit: " + hook + " exited with status 3 (channel 2)\n");
  EXPECT_EQ(testing::ReadFile(dir.File("log")), "ran\n");
  // The killed run and the one with status 3 both count as failed, and also among the three runs.
  EXPECT_EQ(runner.counts().failed, 2);
}

TEST(HookRunnerTest, AProgramThatCannotRunIsReported) {
  testing::TempDir dir;
  testing::KeptReports reports;
  HookRunner runner({dir.File("missing"), 0ms, 1s}, {}, &reports);
  // The label, not the key, is what the message has to show.
  runner.Post({"channel 4", "4 BATT ABOVE", {}});
  // Waits until the failed start has been reported, and shows that the thread still ends normally
  // after it.
  runner.Close();
  EXPECT_EQ(reports.All(),
            "on-limit: cannot run " + dir.File("missing") + ": No such file or directory (4 BATT ABOVE)\n");
}

}  // namespace
}  // namespace statfeed
