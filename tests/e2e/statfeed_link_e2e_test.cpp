// statfeed --tnc watching its link, in real processes against the real TNC simulator over
// TCP: a TNC pulled for a minute and put back is told lost, stale, back and fresh again, the
// link's points show it down and up, and every byte it sent is in the capture; the operator's
// hook runs for a limit event and for a quiet link alike.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "statfeed/program_process.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/live_pieces.h"
#include "tests/e2e/tncsim_support.h"

namespace e2e {
namespace {

using namespace std::string_literals;  // byte strings that hold 0x00
using patience::WaitUntil;
using statfeed::testing::ProgramProcess;
using Clock = std::chrono::steady_clock;

const std::string kStatfeed = STATFEED_BINARY;
constexpr int kStopped = 128 + SIGTERM;
// An events file line's time and the two blanks after it.
const std::string kStamp = R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z  )";

// The bytes of the pieces that reception keeps of what a TNC sent on one connection.
std::string WholePiecesOf(const std::string& sent) {
  std::string joined;
  for (const std::string& piece : LivePieces(sent)) joined += piece;
  return joined;
}

// The device field of each link point in line protocol, in order, runs of one value as one:
// "up down up" for a device that went away once and came back.
std::string DeviceRuns(const std::string& points) {
  const std::regex device(R"re(\nlink [^\n]*device="(up|down)" \d+)re");
  std::string runs, last;
  for (std::sregex_iterator it(points.begin(), points.end(), device), end; it != end; ++it) {
    if ((*it)[1] == last) continue;
    last = (*it)[1];
    runs += (runs.empty() ? "" : " ") + last;
  }
  return runs;
}

// The since_telemetry field of every link point that says the device is down.
std::vector<int> QuietWhileDown(const std::string& points) {
  const std::regex down(R"re(\nlink [^\n]*,since_telemetry=(\d+)i,[^\n]*device="down" \d+)re");
  std::vector<int> quiet;
  for (std::sregex_iterator it(points.begin(), points.end(), down), end; it != end; ++it)
    quiet.push_back(std::stoi((*it)[1]));
  return quiet;
}

int SecondsSince(Clock::time_point then) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - then).count());
}

class StatfeedLink : public ::testing::Test {
 protected:
  std::function<bool()> Holds(const std::string& name, const std::string& pattern) const {
    return [this, name, pattern] { return std::regex_search(Read(name), std::regex(pattern)); };
  }
  std::string Read(const std::string& name) const { return ReadFile(dir_.File(name)); }

  RunDir dir_;
};

// The station's own frames from the simulator, every 200 ms, with tables that give no channel
// limits, so that the link's events are the only ones. The TNC goes away for a minute, twelve
// times --stale, and the simulator that takes its place sends on from the same port.
TEST_F(StatfeedLink, ATncPulledForAMinuteIsLostStaleBackAndFreshWithNoByteLost) {
  WriteFile(dir_.File("LIMITS.DAT"), "CHANNEL  LOW  HIGH (CHANNELS WITHOUT A LINE HAVE NO LIMITS)\n");
  auto first = std::make_unique<Simulator>(std::vector<std::string>{
      "-b", "19200", "-k", "-i", "200", "-o", dir_.File("SENT1"), "-p", "0"});
  const std::string line = first->line();
  ASSERT_EQ(line.rfind("tcp:127.0.0.1:", 0), 0u) << line;
  ProgramProcess statfeed(kStatfeed,
                          {"--tnc", line, "-R", "19200", "--capture", "LIVE.KSS", "--state",
                           "S.STATE", "--out", "line=OUT.LP", "--events", "EV.LOG", "--stale",
                           "5", "--health-every", "1"},
                          dir_.path(), "statfeed");
  // Up, with telemetry coming: a point says so.
  EXPECT_TRUE(WaitUntil(Holds("OUT.LP", R"(\nlink [^\n]*,telemetry=[1-9]\d*i,[^\n]*device="up")")))
      << Read("OUT.LP") << statfeed.Err();

  EXPECT_EQ(first->Stop(SIGTERM), 0);
  first.reset();
  EXPECT_TRUE(WaitUntil(Holds("EV.LOG", "DEVICE LOST"))) << Read("EV.LOG") << statfeed.Err();
  const auto lost = Clock::now();
  EXPECT_TRUE(WaitUntil(Holds("EV.LOG", "STALE  no telemetry"))) << Read("EV.LOG");
  // The pull itself: a minute away, whatever statfeed does meanwhile.
  std::this_thread::sleep_until(lost + std::chrono::seconds(60));
  EXPECT_FALSE(statfeed.Ended()) << statfeed.Err();

  auto second = std::make_unique<Simulator>(std::vector<std::string>{
      "-b", "19200", "-k", "-i", "200", "-o", dir_.File("SENT2"), "-p", line.substr(14)});
  ASSERT_EQ(second->line(), line);
  EXPECT_TRUE(WaitUntil(Holds("EV.LOG", "STALE END"))) << Read("EV.LOG") << statfeed.Err();
  const int longest_quiet = SecondsSince(lost) + 1;
  EXPECT_TRUE(WaitUntil(Holds("OUT.LP", R"(\nlink [^\n]*,reconnects=1i,device="up")")))
      << statfeed.Err();
  // The second simulator leaves too, so that what it sent is all there is to compare.
  EXPECT_EQ(second->Stop(SIGTERM), 0);
  second.reset();
  EXPECT_TRUE(WaitUntil(Holds("EV.LOG", R"(DEVICE LOST[\s\S]*DEVICE LOST)")))
      << Read("EV.LOG") << statfeed.Err();
  const std::string expected = WholePiecesOf(Read("SENT1")) + WholePiecesOf(Read("SENT2"));
  EXPECT_TRUE(WaitUntil([&] { return Read("LIVE.KSS").size() >= expected.size(); }));
  statfeed.Signal(SIGTERM);
  EXPECT_EQ(statfeed.Wait(), kStopped) << statfeed.Err();

  // Every byte of both connections, in order, nothing else: the set-up after the return lost
  // nothing that came during it.
  const std::string capture = Read("LIVE.KSS");
  EXPECT_EQ(capture.size(), expected.size());
  EXPECT_TRUE(capture == expected) << "the capture differs from what the TNC sent";
  EXPECT_GT(Read("SENT2").size(), 0u);

  // Lost, stale five seconds after the last telemetry (told within the second after), back,
  // and fresh after at least the minute away; lost again at the end, stale again perhaps.
  const std::string events = Read("EV.LOG");
  std::smatch found;
  ASSERT_TRUE(std::regex_match(
      events, found,
      std::regex(kStamp + "DEVICE LOST  " + line + "\n" + kStamp + "STALE  no telemetry for [56] s\n" +
                 kStamp + "DEVICE BACK  " + line + "\n" + kStamp +
                 R"(STALE END  telemetry again after (\d+) s\n)" + kStamp + "DEVICE LOST  " +
                 line + "\n(" + kStamp + "STALE  no telemetry for [56] s\n)?")))
      << events;
  EXPECT_GE(std::stoi(found[1]), 60) << events;
  EXPECT_LE(std::stoi(found[1]), longest_quiet) << events;

  // The link's points: up, down for the whole minute, up again (and down at the end).
  const std::string points = Read("OUT.LP");
  const std::string runs = DeviceRuns(points);
  EXPECT_TRUE(runs == "up down up" || runs == "up down up down") << runs;
  const std::vector<int> quiet = QuietWhileDown(points);
  // One point a second while away: the quiet time grows to the minute.
  EXPECT_GE(quiet.size(), 50u);
  ASSERT_FALSE(quiet.empty());
  int most = 0;
  for (int seconds : quiet) most = std::max(most, seconds);
  EXPECT_GE(most, 59);
  // The loss and the return told once each on standard error, not once per attempt.
  const std::string err = statfeed.Err();
  EXPECT_EQ(err.find("tnc: back: " + line), err.rfind("tnc: back: " + line)) << err;
  EXPECT_NE(err.find("tnc: lost " + line), std::string::npos) << err;
}

// The hook, written as an operator would write one: a script that appends what it is given.
// It runs for the limit event the telemetry brings and for the STALE that follows it.
TEST_F(StatfeedLink, TheHookRunsForALimitEventAndForStale) {
  // Telemetry stamped 2027-01-04T08:53:20Z: channel 0 (BATT A VOLTS, raw / 16 V, limits 11.5
  // to 14.5, far beyond 14.75) at raw 236, 14.75 V: above, not far above.
  WriteFile(dir_.File("FRAME.KSS"), "\xC0\x00\x00\x00\x00\x03\x02\x00\x5E\x3B\x6B\x00\xEC\xC0"s);
  const std::string hook = dir_.File("hook");
  WriteFile(hook,
            "#!/bin/sh\n"
            "printf '%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s\\n' \"$#\" \"$STATFEED_EVENT\" "
            "\"$STATFEED_CHANNEL\" \"$STATFEED_NAME\" \"$STATFEED_VALUE\" \"$STATFEED_UNIT\" "
            "\"$STATFEED_STATE\" \"$STATFEED_WAS\" \"$STATFEED_LIMIT\" \"$STATFEED_QUIET\" "
            "\"$STATFEED_SUPPRESSED\" \"$(pwd)\" >> hook.log\n"
            "printf '%s\\n' \"$STATFEED_TEXT\" >> hook.text\n");
  ASSERT_EQ(::chmod(hook.c_str(), 0755), 0);
  Simulator simulator({"-b", "19200", "-k", "-f", dir_.File("FRAME.KSS"), "-p", "0"});
  ASSERT_EQ(simulator.line().rfind("tcp:127.0.0.1:", 0), 0u) << simulator.line();
  ProgramProcess statfeed(kStatfeed,
                          {"--tnc", simulator.line(), "-R", "19200", "--capture", "LIVE.KSS",
                           "--state", "S.STATE", "--out", "line=OUT.LP", "--events", "EV.LOG",
                           "--stale", "3", "--on-limit", hook},
                          dir_.path(), "statfeed");
  EXPECT_TRUE(WaitUntil(Holds("hook.log", "\\|STALE\\|"))) << Read("hook.log") << statfeed.Err();
  statfeed.Signal(SIGTERM);
  EXPECT_EQ(statfeed.Wait(), kStopped) << statfeed.Err();

  // No argument; the limit event's fields; the quiet seconds of STALE; run where statfeed runs.
  const std::string& here = dir_.path();
  EXPECT_TRUE(std::regex_match(
      Read("hook.log"),
      std::regex("0\\|LIMIT\\|0\\|BATT A VOLTS\\|14\\.75\\|V\\|above\\|normal\\|14\\.5\\|\\|0\\|" +
                 here + "\n0\\|STALE\\|\\|\\|\\|\\|\\|\\|\\|[34]\\|0\\|" + here + "\n")))
      << Read("hook.log");
  // Each run's text is the events file's line.
  const std::string events = Read("EV.LOG");
  EXPECT_TRUE(std::regex_match(
      events, std::regex("2027-01-04T08:53:20Z  0 BATT A VOLTS = 14\\.75 V  ABOVE high limit "
                         "14\\.5 \\(was normal\\)\n" +
                         kStamp + "STALE  no telemetry for [34] s\n")))
      << events;
  EXPECT_EQ(Read("hook.text"), events);
  // No run failed.
  EXPECT_EQ(statfeed.Err().find("on-limit:"), std::string::npos) << statfeed.Err();
}

}  // namespace
}  // namespace e2e
