// statfeed --tnc --rotate daily over midnight, the whole program in the process with a test
// clock, against a real pty: the feed reads the day's capture to its end, every frame of it
// to the sinks and the state saying so, and then follows the next day's; a restart goes on
// from the state, writing nothing twice, and sends first what the sinks lack of an earlier
// capture.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "platform/serial_test_support.h"
#include "statfeed/capture_fixture.h"
#include "statfeed/exit_status.h"
#include "statfeed/influxd_process.h"
#include "statfeed/program.h"
#include "statfeed/rotation_test_support.h"
#include "statfeed/test_support.h"

namespace statfeed {
namespace {

using namespace std::string_literals;  // byte strings that hold 0x00
using platform::testing::WriteAllTo;
using testing::ReadFile;
using testing::TestClock;
using testing::WaitUntil;

using testing::kMidnightMs;

// Telemetry of CH 0 of the test station (value = raw / 2 - 10 V, no limits), stamped
// 1483607221 to 1483607224 (B5 to B8 0C 6E 58, little-endian): raws 24, 30, 40 and 50.
const std::string kFrameA = "\xC0\x00\x00\x00\x00\x03\x02\xB5\x0C\x6E\x58\x00\x18\xC0"s;
const std::string kFrameB = "\xC0\x00\x00\x00\x00\x03\x02\xB6\x0C\x6E\x58\x00\x1E\xC0"s;
const std::string kFrameC = "\xC0\x00\x00\x00\x00\x03\x02\xB7\x0C\x6E\x58\x00\x28\xC0"s;
const std::string kFrameD = "\xC0\x00\x00\x00\x00\x03\x02\xB8\x0C\x6E\x58\x00\x32\xC0"s;
const char kPointA[] =
    "telemetry,ch=0,channel=CH\\ 0,unit=V value=2,raw=24i,limit=\"none\" 1483607221000000000\n";
const char kPointB[] =
    "telemetry,ch=0,channel=CH\\ 0,unit=V value=5,raw=30i,limit=\"none\" 1483607222000000000\n";
const char kPointC[] =
    "telemetry,ch=0,channel=CH\\ 0,unit=V value=10,raw=40i,limit=\"none\" 1483607223000000000\n";
const char kPointD[] =
    "telemetry,ch=0,channel=CH\\ 0,unit=V value=15,raw=50i,limit=\"none\" 1483607224000000000\n";

// The program on a thread of its own; a SIGTERM to the process ends it, taken by its stop
// signals only, for every thread of the test blocks the two.
class ProgramRun {
 public:
  ProgramRun(const std::vector<std::string>& args, TestClock* clock) {
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    words_ = {"statfeed"};
    words_.insert(words_.end(), args.begin(), args.end());
    for (std::string& word : words_) argv_.push_back(word.data());
    argv_.push_back(nullptr);
    thread_ = std::thread([this, clock] {
      status_ = RunProgram(static_cast<int>(words_.size()), argv_.data(), clock);
    });
  }
  // The exit status after a SIGTERM.
  int Stop() {
    ::kill(::getpid(), SIGTERM);
    thread_.join();
    return status_;
  }
  ~ProgramRun() {
    if (thread_.joinable()) Stop();
  }

 private:
  std::vector<std::string> words_;
  std::vector<char*> argv_;
  std::thread thread_;
  int status_ = -1;
};

std::vector<std::string> DailyRun(const std::string& device) {
  return {"--tnc",       device,    "-K",      "--rotate", "daily", "--out",
          "line=OUT.LP", "--state", "S.STATE", "--tables", "."};
}

// What the state says the sinks have of the capture at path: its "done" offset.
int64_t Done(const std::string& path) {
  const nlohmann::json state = nlohmann::json::parse(ReadFile("S.STATE"));
  for (const nlohmann::json& source : state.at("sources"))
    if (source.at("path") == path) return source.at("done").get<int64_t>();
  return -1;
}

// Reception has the line once it has set it to its 4800 bit/s: before each run the test
// sets it to another rate.
void SetOtherRate(platform::testing::PtyPair& pty) {
  termios modes = pty.Modes();
  cfsetspeed(&modes, B9600);
  pty.SetModes(modes);
}

bool LineSet(const platform::testing::PtyPair& pty) {
  return WaitUntil([&] {
    const termios modes = pty.Modes();
    return cfgetospeed(&modes) == B4800;
  });
}

bool Holds(const std::string& name, const std::string& bytes) {
  return WaitUntil([&] { return std::filesystem::exists(name) && ReadFile(name) == bytes; });
}

// A station's working directory, its tables in it, on UTC, with a pty for its TNC.
struct DailyStation {
  DailyStation() {
    testing::WriteStationTables(dir.path());
    EXPECT_EQ(platform::SetTimeZone("TZ=UTC0"), 0);
  }
  testing::TempDir dir;
  const testing::InDirectory in_dir{dir.path()};
  platform::testing::PtyPair pty;
};

TEST(ProgramRotationTest, TheFeedReadsTheOldCaptureToItsEndAndFollowsTheNew) {
  DailyStation station;
  platform::testing::PtyPair& pty = station.pty;
  TestClock clock(kMidnightMs - 30000);  // 2027-01-14 23:59:30, day 13 from 0
  {
    SetOtherRate(pty);
    ProgramRun run(DailyRun(pty.slave_path()), &clock);
    ASSERT_TRUE(LineSet(pty));
    ASSERT_TRUE(Holds("70132359.KSS", ""));
    ASSERT_TRUE(WriteAllTo(pty.master(), kFrameA + kFrameB.substr(0, 4)));
    ASSERT_TRUE(Holds("OUT.LP", kPointA));
    clock.Set(kMidnightMs);
    ASSERT_TRUE(WriteAllTo(pty.master(), kFrameB.substr(4) + kFrameC));
    ASSERT_TRUE(Holds("OUT.LP", std::string(kPointA) + kPointB + kPointC));
    EXPECT_EQ(run.Stop(), 128 + SIGTERM);
  }
  EXPECT_EQ(ReadFile("70132359.KSS"), kFrameA);
  EXPECT_EQ(ReadFile("70140000.KSS"), kFrameB + kFrameC);
  EXPECT_EQ(ReadFile("OUT.LP"), std::string(kPointA) + kPointB + kPointC);
  EXPECT_EQ(Done("70132359.KSS"), 14);
  EXPECT_EQ(Done("70140000.KSS"), 28);

  // A restart in the same minute writes on into the new day's capture, from where it was.
  clock.Set(kMidnightMs + 40000);
  {
    SetOtherRate(pty);
    ProgramRun run(DailyRun(pty.slave_path()), &clock);
    ASSERT_TRUE(LineSet(pty));
    ASSERT_TRUE(WriteAllTo(pty.master(), kFrameD));
    ASSERT_TRUE(Holds("OUT.LP", std::string(kPointA) + kPointB + kPointC + kPointD));
    EXPECT_EQ(run.Stop(), 128 + SIGTERM);
  }
  EXPECT_EQ(ReadFile("70140000.KSS"), kFrameB + kFrameC + kFrameD);
  EXPECT_EQ(ReadFile("OUT.LP"), std::string(kPointA) + kPointB + kPointC + kPointD);
  EXPECT_EQ(Done("70140000.KSS"), 42);
  EXPECT_EQ(testing::FilesIn(station.dir.path()),
            (std::vector<std::string>{"70132359.KSS", "70140000.KSS", "CHANNELS.DAT",
                                      "EQUATION.DAT", "LIMITS.DAT", "OUT.LP", "S.STATE"}));
}

// The rows of telemetry in the database: time (ns), raw, value.
nlohmann::json TelemetryRows(const testing::InfluxdProcess& influxd) {
  const nlohmann::json answer = nlohmann::json::parse(
      influxd.Query("SELECT raw, value FROM telemetry", "station"), nullptr, false);
  if (!answer.contains("results") || !answer["results"][0].contains("series"))
    return nlohmann::json::array();
  return answer["results"][0]["series"][0]["values"];
}

// The database is down for the first run, which stops with two frames the file has and the
// database lacks; the restart, a minute later, receives into a new capture: the old one's two
// frames reach the database first, then the new one's, each once.
TEST(ProgramRotationTest, ARestartSendsWhatTheSinksLackOfTheEarlierCaptureFirst) {
  DailyStation station;
  platform::testing::PtyPair& pty = station.pty;
  testing::InfluxdProcess influxd;
  std::string error;
  ASSERT_EQ(influxd.Start(&error), 0) << error;  // for its port
  influxd.Stop(SIGTERM);
  const std::vector<std::string> args = {
      "--tnc",    pty.slave_path(), "-K",         "--out",    "line=OUT.LP",
      "--influx", influxd.url(),    "--database", "station",  "--health-every",
      "3600",     "--state",        "S.STATE",    "--tables", "."};
  TestClock clock(kMidnightMs - 30000);  // 23:59:30: 70132359.KSS
  {
    SetOtherRate(pty);
    ProgramRun run(args, &clock);
    ASSERT_TRUE(LineSet(pty));
    ASSERT_TRUE(WriteAllTo(pty.master(), kFrameA + kFrameB));
    ASSERT_TRUE(Holds("OUT.LP", std::string(kPointA) + kPointB));
    EXPECT_EQ(run.Stop(), 128 + SIGTERM);
  }
  EXPECT_EQ(Done("70132359.KSS"), 0);  // the database has none of it

  ASSERT_EQ(influxd.Start(&error), 0) << error;
  influxd.Query("CREATE DATABASE station");
  clock.Set(kMidnightMs + 60000);  // 00:01:00 of the next day: 70140001.KSS
  {
    SetOtherRate(pty);
    ProgramRun run(args, &clock);
    ASSERT_TRUE(LineSet(pty));
    ASSERT_TRUE(WaitUntil([&] { return TelemetryRows(influxd).size() == 2; }));
    ASSERT_TRUE(WriteAllTo(pty.master(), kFrameC + kFrameD));
    ASSERT_TRUE(WaitUntil([&] { return TelemetryRows(influxd).size() == 4; }));
    ASSERT_TRUE(Holds("OUT.LP", std::string(kPointA) + kPointB + kPointC + kPointD));
    EXPECT_EQ(run.Stop(), 128 + SIGTERM);
  }
  EXPECT_EQ(ReadFile("70132359.KSS"), kFrameA + kFrameB);
  EXPECT_EQ(ReadFile("70140001.KSS"), kFrameC + kFrameD);
  EXPECT_EQ(ReadFile("OUT.LP"), std::string(kPointA) + kPointB + kPointC + kPointD);
  EXPECT_EQ(TelemetryRows(influxd), nlohmann::json::parse(R"([[1483607221000000000, 24, 2],
                                                              [1483607222000000000, 30, 5],
                                                              [1483607223000000000, 40, 10],
                                                              [1483607224000000000, 50, 15]])"));
  EXPECT_EQ(Done("70132359.KSS"), 28);
  EXPECT_EQ(Done("70140001.KSS"), 28);
}

// The run ended with a frame in the old day's capture that the feed had not read (reception
// writes the capture first; a crash came before the feed had it): the restart on the next day
// reads the old capture to its end before it follows the new one.
TEST(ProgramRotationTest, ARestartReadsTheOldDaysCaptureToItsEndFirst) {
  DailyStation station;
  platform::testing::PtyPair& pty = station.pty;
  TestClock clock(kMidnightMs - 30000);  // 23:59:30: 70132359.KSS
  {
    SetOtherRate(pty);
    ProgramRun run(DailyRun(pty.slave_path()), &clock);
    ASSERT_TRUE(LineSet(pty));
    ASSERT_TRUE(WriteAllTo(pty.master(), kFrameA + kFrameB));
    ASSERT_TRUE(Holds("OUT.LP", std::string(kPointA) + kPointB));
    EXPECT_EQ(run.Stop(), 128 + SIGTERM);
  }
  testing::AppendFile("70132359.KSS", kFrameC);  // received, never fed
  EXPECT_EQ(Done("70132359.KSS"), 28);

  clock.Set(kMidnightMs + 40000);  // 00:00:40: 70140000.KSS
  {
    SetOtherRate(pty);
    ProgramRun run(DailyRun(pty.slave_path()), &clock);
    ASSERT_TRUE(LineSet(pty));
    ASSERT_TRUE(Holds("OUT.LP", std::string(kPointA) + kPointB + kPointC));
    ASSERT_TRUE(WriteAllTo(pty.master(), kFrameD));
    ASSERT_TRUE(Holds("OUT.LP", std::string(kPointA) + kPointB + kPointC + kPointD));
    EXPECT_EQ(run.Stop(), 128 + SIGTERM);
  }
  EXPECT_EQ(ReadFile("70140000.KSS"), kFrameD);
  EXPECT_EQ(ReadFile("OUT.LP"), std::string(kPointA) + kPointB + kPointC + kPointD);
  EXPECT_EQ(Done("70132359.KSS"), 42);
  EXPECT_EQ(Done("70140000.KSS"), 14);
}

// A capture name of neither kind is read as the kind written: here a text hex log.
TEST(ProgramRotationTest, ACaptureNameOfNeitherKindIsReadAsTheKindWritten) {
  testing::TempDir dir;
  testing::WriteStationTables(dir.path());
  const testing::InDirectory in_dir(dir.path());
  platform::testing::PtyPair pty;
  {
    SetOtherRate(pty);
    ProgramRun run({"--tnc", pty.slave_path(), "-K", "--text-log", "--capture", "today.cap",
                    "--out", "line=OUT.LP", "--tables", "."},
                   nullptr);
    ASSERT_TRUE(LineSet(pty));
    ASSERT_TRUE(WriteAllTo(pty.master(), kFrameA));
    ASSERT_TRUE(Holds("OUT.LP", kPointA));
    EXPECT_EQ(run.Stop(), 128 + SIGTERM);
  }
  // One line: the time in brackets, then the frame's content.
  const std::string log = ReadFile("today.cap");
  EXPECT_EQ(log.substr(0, 1), "[");
  EXPECT_EQ(log.substr(log.find(']')), "] 00 00 00 03 02 B5 0C 6E 58 00 18\r\n");
  EXPECT_EQ(ReadFile("OUT.LP"), kPointA);
}

// Refused before any device or capture is touched, with the exit status of a wrong command line.
TEST(ProgramRotationTest, CommandLinesThatCannotBeRotatedEndAsBadUsage) {
  testing::TempDir dir;
  const testing::InDirectory in_dir(dir.path());
  const std::vector<std::vector<std::string>> refused = {
      {"--tnc", "/dev/null", "--rotate", "weekly"},
      {"--tnc", "/dev/null", "--rotate", "daily", "--capture", "A.KSS"},
      {"--tnc", "/dev/null", "--text-log", "--capture", "A.KSS"},
      {"--tnc", "/dev/null", "--capture", "A.LOG"},
  };
  for (std::vector<std::string> words : refused) {
    words.insert(words.begin(), "statfeed");
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    EXPECT_EQ(RunProgram(static_cast<int>(words.size()), argv.data()), kExitUsage) << words[3];
  }
  EXPECT_TRUE(testing::FilesIn(dir.path()).empty());
}

}  // namespace
}  // namespace statfeed
