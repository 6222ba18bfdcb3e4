// statfeed --tnc watching its link, in real processes against the real TNC simulator: a TNC
// pulled for four times --stale and put back, over TCP and on a pty behind a symlink, is told
// lost, stale, back and fresh again, the link's points show it down and up, and what it sent
// is in the capture; the operator's hook runs for a limit event and for a quiet link alike,
// gets what was received as text and runs none of it, and a stop lets it finish.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <regex>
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
// How long a pulled TNC stays away: four times --stale, twenty failed attempts to open it
// again. An operator's minute (60) tells the same, with a longer wait that would set back
// the end of every test run by most of that minute.
constexpr auto kAway = std::chrono::seconds(20);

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

// Where the TNC is: on a TCP port, which the next simulator takes over, or on a pty named by
// a symlink, which goes with the device and comes back pointing at the next simulator's pty
// (as udev names a USB adapter).
enum class Place { kTcp, kPtyLink };

std::string PlaceName(Place place) { return place == Place::kTcp ? "Tcp" : "PtyLink"; }
void PrintTo(Place place, std::ostream* out) { *out << PlaceName(place); }

class PulledTnc : public StatfeedLink, public ::testing::WithParamInterface<Place> {
 protected:
  // A simulator with arguments where the TNC is; name() is what statfeed is told.
  std::unique_ptr<Simulator> PutTncIn(std::vector<std::string> arguments) {
    if (GetParam() == Place::kTcp) {
      arguments.insert(arguments.end(), {"-p", port_.empty() ? "0" : port_});
      auto simulator = std::make_unique<Simulator>(arguments);
      if (port_.empty() && simulator->line().rfind("tcp:127.0.0.1:", 0) == 0)
        port_ = simulator->line().substr(14);
      name_ = "tcp:127.0.0.1:" + port_;
      EXPECT_EQ(simulator->line(), name_);
      return simulator;
    }
    auto simulator = std::make_unique<Simulator>(arguments);
    EXPECT_EQ(simulator->line().rfind("/dev/pts/", 0), 0u) << simulator->line();
    name_ = dir_.File("TNC");
    EXPECT_EQ(::symlink(simulator->line().c_str(), name_.c_str()), 0);
    return simulator;
  }
  // The device pulled: the simulator ends, and its symlink goes with it.
  void Pull(std::unique_ptr<Simulator>& simulator) {
    EXPECT_EQ(simulator->Stop(SIGTERM), 0);
    simulator.reset();
    if (GetParam() == Place::kPtyLink) {
      EXPECT_EQ(::unlink(name_.c_str()), 0);
    }
  }
  const std::string& name() const { return name_; }

 private:
  std::string port_;
  std::string name_;
};

INSTANTIATE_TEST_SUITE_P(TcpAndPtyLink, PulledTnc,
                         ::testing::Values(Place::kTcp, Place::kPtyLink),
                         [](const auto& place) { return PlaceName(place.param); });

// The first TNC sends the station's own frames every 200 ms, with tables that give no channel
// limits, so that the link's events are the only ones; it goes away for kAway. The one that
// comes back sends 250 text frames, each with telemetry after it, back to back from the
// moment it is there: 7750 bytes, 4 s at 19200 bit/s and seven times what the receive ring
// holds, most of it while statfeed sets the TNC up again.
TEST_P(PulledTnc, PulledAndPutBackItIsLostStaleBackAndFreshWithNoByteLost) {
  WriteFile(dir_.File("LIMITS.DAT"),
            "CHANNEL  LOW  HIGH (CHANNELS WITHOUT A LINE HAVE NO LIMITS)\n");
  std::string back;
  for (int frame = 0; frame < 250; ++frame) {
    back += "\xC0\x00\x00\x00\x00\x03\x01"s + "Back " + std::to_string(1000 + frame) + "\xC0";
    back += "\xC0\x00\x00\x00\x00\x03\x02\x00\x5E\x3B\x6B\x00\xCC\xC0"s;
  }
  WriteFile(dir_.File("BACK.KSS"), back);
  auto first = PutTncIn({"-b", "19200", "-k", "-i", "200", "-o", dir_.File("SENT")});
  ASSERT_FALSE(name().empty());
  const std::string device = name();
  ProgramProcess statfeed(kStatfeed,
                          {"--tnc", device, "-R", "19200", "--capture", "LIVE.KSS", "--state",
                           "S.STATE", "--out", "line=OUT.LP", "--events", "EV.LOG", "--stale",
                           "5", "--health-every", "1"},
                          dir_.path(), "statfeed");
  // Up, with telemetry coming: a point says so.
  EXPECT_TRUE(WaitUntil(Holds("OUT.LP", R"(\nlink [^\n]*,telemetry=[1-9]\d*i,[^\n]*device="up")")))
      << Read("OUT.LP") << statfeed.Err();

  const auto pulled = Clock::now();
  Pull(first);
  EXPECT_TRUE(WaitUntil(Holds("EV.LOG", "DEVICE LOST"))) << Read("EV.LOG") << statfeed.Err();
  const auto lost = Clock::now();
  EXPECT_TRUE(WaitUntil(Holds("EV.LOG", "STALE  no telemetry"))) << Read("EV.LOG");
  // The pull itself: away for kAway, whatever statfeed does meanwhile.
  std::this_thread::sleep_until(lost + kAway);
  EXPECT_FALSE(statfeed.Ended()) << statfeed.Err();

  auto second = PutTncIn({"-b", "19200", "-k", "-i", "0", "-f", dir_.File("BACK.KSS")});
  EXPECT_TRUE(WaitUntil(Holds("EV.LOG", "STALE END"))) << Read("EV.LOG") << statfeed.Err();
  // The last telemetry before the pull came at most 600 ms before it (the station sends
  // telemetry at least every third frame): the quiet time cannot be a second longer than
  // what has passed since.
  const int longest_quiet = SecondsSince(pulled) + 1;
  EXPECT_TRUE(WaitUntil(Holds("OUT.LP", R"(\nlink [^\n]*,reconnects=1i,device="up")")))
      << statfeed.Err();
  const auto captured = [&] {
    const std::string capture = Read("LIVE.KSS");
    return capture.size() >= back.size() && capture.compare(capture.size() - back.size(),
                                                            back.size(), back) == 0;
  };
  EXPECT_TRUE(WaitUntil(captured)) << statfeed.Err();
  statfeed.Signal(SIGTERM);
  EXPECT_EQ(statfeed.Wait(), kStopped) << statfeed.Err();

  // Every piece the first TNC sent up to its pull, then all that the second sent: nothing
  // lost to the pull, nor during the set-up after the return.
  const std::string capture = Read("LIVE.KSS");
  ASSERT_TRUE(captured());
  const std::vector<std::string> pieces = LivePieces(Read("SENT"));
  EXPECT_GE(pieces.size(), 5u);
  EXPECT_EQ(WholePieces(pieces, capture.substr(0, capture.size() - back.size())),
            static_cast<int>(pieces.size()));

  // Lost, stale five seconds after the last telemetry (told within the second after), back,
  // and fresh after at least the time away.
  const std::string events = Read("EV.LOG");
  std::smatch found;
  ASSERT_TRUE(std::regex_match(
      events, found,
      std::regex(kStamp + "DEVICE LOST  " + device + "\n" + kStamp +
                 "STALE  no telemetry for [56] s\n" + kStamp + "DEVICE BACK  " + device + "\n" +
                 kStamp + R"(STALE END  telemetry again after (\d+) s\n)")))
      << events;
  EXPECT_GE(std::stoi(found[1]), kAway.count()) << events;
  EXPECT_LE(std::stoi(found[1]), longest_quiet) << events;

  // The link's points: up, down for the whole time away, up again.
  const std::string points = Read("OUT.LP");
  EXPECT_EQ(DeviceRuns(points), "up down up");
  const std::vector<int> quiet = QuietWhileDown(points);
  // One point a second while away (a busy machine may pass over a few), the quiet time
  // growing to the time away.
  EXPECT_GE(static_cast<int64_t>(quiet.size()), kAway.count() * 5 / 6);
  ASSERT_FALSE(quiet.empty());
  EXPECT_GE(*std::max_element(quiet.begin(), quiet.end()), kAway.count() - 1);
  // The loss and the return told once each on standard error, not once per attempt.
  const std::string err = statfeed.Err();
  for (const std::string& told : {"tnc: lost " + device, "tnc: back: " + device}) {
    EXPECT_NE(err.find(told), std::string::npos) << told << " in\n" << err;
    EXPECT_EQ(err.find(told), err.rfind(told)) << told << " in\n" << err;
  }
}

// Telemetry stamped 2027-01-04T08:53:20Z plus minutes: channel 0 (BATT A VOLTS, raw / 16 V,
// limits 11.5 to 14.5, far beyond 14.75) at raw.
std::string BattFrame(int minutes, char raw) {
  return "\xC0\x00\x00\x00\x00\x03\x02"s + static_cast<char>(60 * minutes) +
         "\x5E\x3B\x6B\x00"s + raw + "\xC0";
}

// statfeed over TCP on a simulator that sends a capture once, with the operator's hook: a
// shell script, written as an operator would write one, that appends a line a run of what it
// is given to hook.log, and its text to hook.text.
class HookedRun : public StatfeedLink {
 protected:
  // first: a command the hook runs before it writes; more: statfeed's further options.
  void Start(const std::string& capture, const std::string& first = "",
             const std::vector<std::string>& more = {}) {
    WriteFile(dir_.File("AIR.KSS"), capture);
    const std::string hook = dir_.File("hook");
    WriteFile(hook,
              "#!/bin/sh\n" + first +
                  "printf '%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s\\n' \"$#\" \"$STATFEED_EVENT\" "
                  "\"$STATFEED_CHANNEL\" \"$STATFEED_NAME\" \"$STATFEED_VALUE\" \"$STATFEED_UNIT\" "
                  "\"$STATFEED_STATE\" \"$STATFEED_WAS\" \"$STATFEED_LIMIT\" \"$STATFEED_QUIET\" "
                  "\"$STATFEED_SUPPRESSED\" \"$(pwd)\" >> hook.log\n"
                  "printf '%s\\n' \"$STATFEED_TEXT\" >> hook.text\n");
    ASSERT_EQ(::chmod(hook.c_str(), 0755), 0);
    simulator_ = std::make_unique<Simulator>(
        std::vector<std::string>{"-b", "19200", "-k", "-f", dir_.File("AIR.KSS"), "-p", "0"});
    ASSERT_EQ(simulator_->line().rfind("tcp:127.0.0.1:", 0), 0u) << simulator_->line();
    std::vector<std::string> args = {"--tnc", simulator_->line(), "-R", "19200", "--capture",
                                     "LIVE.KSS", "--state", "S.STATE", "--out", "line=OUT.LP",
                                     "--events", "EV.LOG", "--on-limit", hook};
    args.insert(args.end(), more.begin(), more.end());
    statfeed_ = std::make_unique<ProgramProcess>(kStatfeed, args, dir_.path(), "statfeed");
  }
  // Once pattern is in file: a stop signal, and statfeed's end.
  void StopOnceHolds(const std::string& file, const std::string& pattern) {
    ASSERT_NE(statfeed_, nullptr) << "not started";
    EXPECT_TRUE(WaitUntil(Holds(file, pattern))) << Read(file) << statfeed_->Err();
    statfeed_->Signal(SIGTERM);
    EXPECT_EQ(statfeed_->Wait(), kStopped) << statfeed_->Err();
    // No run failed.
    EXPECT_EQ(statfeed_->Err().find("on-limit:"), std::string::npos) << statfeed_->Err();
  }

  std::unique_ptr<Simulator> simulator_;
  std::unique_ptr<ProgramProcess> statfeed_;
};

// The hook runs for the limit event the telemetry brings and for the STALE that follows it.
TEST_F(HookedRun, TheHookRunsForALimitEventAndForStale) {
  // 14.75 V: above, not far above.
  Start(BattFrame(0, '\xEC'), "", {"--stale", "3"});
  StopOnceHolds("hook.log", "\\|STALE\\|");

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
}

// Over the air, a calibration download names channel 0 as a shell would take for commands,
// and a bulletin says more of them; then the channel crosses its limit. The name reaches the
// hook as text, the bulletin not at all, and nothing runs what they say.
TEST_F(HookedRun, ReceivedNamesAndBulletinsReachTheHookAsTextAndRunNothing) {
  // The record: channel 0, its 15 name bytes, a0 0, a1 0.0625, a2 0 (little-endian singles),
  // the unit field.
  const std::string calibration = "\xC0\x00\x00\x00\x00\x03\x0A\x00"s + "$(touch pwn1);`" +
                                  "\x00\x00\x00\x00\x00\x00\x80\x3D\x00\x00\x00\x00"s +
                                  "V     \xC0";
  const std::string bulletin = "\xC0\x00\x00\x00\x00\x03\x01"s + "$(touch pwn2)`touch pwn3`\xC0";
  Start(calibration + bulletin + BattFrame(0, '\xEC'));
  StopOnceHolds("hook.log", "\\|LIMIT\\|");

  EXPECT_EQ(Read("hook.log"), "0|LIMIT|0|$(touch pwn1);`|14.75|V|above|normal|14.5||0|" +
                                  dir_.path() + "\n");
  EXPECT_EQ(Read("EV.LOG"),
            "2027-01-04T08:53:20Z  0 $(touch pwn1);` = 14.75 V  ABOVE high limit 14.5 "
            "(was normal)\n");
  EXPECT_EQ(Read("hook.text"), Read("EV.LOG"));
  // The bulletin was received, as text.
  EXPECT_NE(Read("OUT.LP").find("text=\"$(touch pwn2)`touch pwn3`\""), std::string::npos)
      << Read("OUT.LP");
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
    EXPECT_EQ(entry.path().filename().string().find("pwn"), std::string::npos) << entry.path();
}

// A stop while the hook runs for one event of a channel and holds back the next: statfeed
// lets the run finish and runs the held one, with the count of those held, before it ends.
TEST_F(HookedRun, AStopLetsTheHookFinishAndRunsWhatItHeldBack) {
  // 14.75 V above, then a minute later 12.75 V normal: the second within --on-limit-every.
  Start(BattFrame(0, '\xEC') + BattFrame(1, '\xCC'), "sleep 1\n");
  StopOnceHolds("EV.LOG", "NORMAL");

  const std::string events = Read("EV.LOG");
  EXPECT_EQ(events,
            "2027-01-04T08:53:20Z  0 BATT A VOLTS = 14.75 V  ABOVE high limit 14.5 (was normal)\n"
            "2027-01-04T08:54:20Z  0 BATT A VOLTS = 12.75 V  NORMAL below high limit 14.5 "
            "(was above)\n");
  const std::string& here = dir_.path();
  EXPECT_EQ(Read("hook.log"), "0|LIMIT|0|BATT A VOLTS|14.75|V|above|normal|14.5||0|" + here +
                                  "\n0|LIMIT|0|BATT A VOLTS|12.75|V|normal|above|14.5||1|" + here +
                                  "\n");
  EXPECT_EQ(Read("hook.text"), events);
}

}  // namespace
}  // namespace e2e
