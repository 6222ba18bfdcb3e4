// statfeed receiving from the real TNC simulator, on a pty and over TCP, with no terminal: the
// capture it writes is the one live reception writes for the same input, byte for byte, the
// feed takes every frame from it to the sinks, and a stop signal leaves it whole.
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "statfeed/program_process.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/live_pieces.h"
#include "tests/e2e/simulator_lines.h"
#include "tests/e2e/tncsim_support.h"

namespace e2e {
namespace {

using namespace std::string_literals;  // byte strings that hold 0x00
using patience::WaitUntil;
using statfeed::testing::ProgramProcess;

const std::string kStatfeed = STATFEED_BINARY;
constexpr int kStopped = 128 + SIGTERM;

// Every line of a run with no terminal starts with the time it was written, in UTC.
void ExpectEveryLineStamped(const std::string& err) {
  std::istringstream lines(err);
  const std::regex stamped(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z statfeed: .*)");
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count)
    EXPECT_TRUE(std::regex_match(line, stamped)) << line;
  EXPECT_GE(count, 2) << err;
}

// statfeed on the simulator, on a pty or over TCP.
class StatfeedOnSimulatorBase : public ::testing::Test {
 protected:
  virtual bool OnTcp() const = 0;

  std::unique_ptr<Simulator> StartSimulator(std::vector<std::string> arguments) {
    return SimulatorOn(OnTcp(), std::move(arguments));
  }
  std::unique_ptr<ProgramProcess> StartStatfeed(const Simulator& simulator,
                                                std::vector<std::string> args) {
    args.insert(args.begin(), {"--tnc", simulator.line(), "-R", "19200", "--state", "S.STATE",
                               "--out", "line=OUT.LP"});
    return std::make_unique<ProgramProcess>(kStatfeed, args, dir_.path(), "statfeed");
  }
  std::string Read(const std::string& name) const { return ReadFile(dir_.File(name)); }

  RunDir dir_;
};

// The second parameter: the binary capture (false) or the text log (true).
class StatfeedOnSimulator : public StatfeedOnSimulatorBase,
                            public ::testing::WithParamInterface<std::tuple<bool, bool>> {
 protected:
  bool OnTcp() const override { return std::get<0>(GetParam()); }
  bool TextLog() const { return std::get<1>(GetParam()); }
};

class StatfeedSettingUp : public StatfeedOnSimulatorBase,
                          public ::testing::WithParamInterface<bool> {
 protected:
  bool OnTcp() const override { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(PtyAndTcp, StatfeedSettingUp, ::testing::Bool(), LineName);

INSTANTIATE_TEST_SUITE_P(PtyAndTcp, StatfeedOnSimulator,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()), LineAndLogName);

TEST_P(StatfeedOnSimulator, AFixedCaptureIsWrittenAsTheMonitorWritesItAndFedOnce) {
  // A TNC left in KISS mode sends this capture: a doubled FEND before the second frame, a
  // frame for another TNC port, an escaped C0 in the fourth, and telemetry last (channel 0
  // at raw 204), which gives the text lines before it their time.
  WriteFile(dir_.File("FRAMES.KSS"),
            "\xC0\x00\x00\x00\x00\x03\x01Hi\xC0"s
            "\xC0\xC0\x00\x00\x00\x00\x03\x06Lo\xC0"s
            "\xC0\x10port\xC0"s
            "\xC0\x00\x00\x00\x00\x03\x01\xDB\xDCZZ\xC0"s
            "\xC0\x00\x00\x00\x00\x03\x02\x00\x5E\x3B\x6B\x00\xCC\xC0"s);
  auto simulator = StartSimulator({"-b", "19200", "-k", "-f", dir_.File("FRAMES.KSS")});
  const std::string name = TextLog() ? "LIVE.LOG" : "LIVE.KSS";
  auto statfeed = StartStatfeed(*simulator, TextLog() ? std::vector<std::string>{"--capture",
                                                                                  name, "--text-log"}
                                                      : std::vector<std::string>{"--capture", name});
  // Every byte, but the doubled FEND written once.
  const std::string capture = "\xC0\x00\x00\x00\x00\x03\x01Hi\xC0"s
                              "\xC0\x00\x00\x00\x00\x03\x06Lo\xC0"s
                              "\xC0\x10port\xC0"s
                              "\xC0\x00\x00\x00\x00\x03\x01\xDB\xDCZZ\xC0"s
                              "\xC0\x00\x00\x00\x00\x03\x02\x00\x5E\x3B\x6B\x00\xCC\xC0"s;
  // One line per data piece (none for the other port's frame), escapes resolved.
  const std::regex log(LogLinePattern("\x00\x00\x00\x03\x01Hi"s) +
                       LogLinePattern("\x00\x00\x00\x03\x06Lo"s) +
                       LogLinePattern("\x00\x00\x00\x03\x01\xC0ZZ"s) +
                       LogLinePattern("\x00\x00\x00\x03\x02\x00\x5E\x3B\x6B\x00\xCC"s));
  const auto written = [&] {
    return TextLog() ? std::regex_match(Read(name), log) : Read(name) == capture;
  };
  EXPECT_TRUE(WaitUntil(written)) << Read(name);
  // The text lines and the reading reach the sink once each, from the capture.
  const auto fed = [&] { return Read("OUT.LP").find("raw=204i") != std::string::npos; };
  EXPECT_TRUE(WaitUntil(fed)) << Read("OUT.LP");
  statfeed->Signal(SIGTERM);
  EXPECT_EQ(statfeed->Wait(), kStopped) << statfeed->Err();
  EXPECT_TRUE(written()) << Read(name);
  const std::string out = Read("OUT.LP");
  EXPECT_NE(out.find("line=upper text=\"Hi\""), std::string::npos) << out;
  EXPECT_NE(out.find("line=lower text=\"Lo\""), std::string::npos) << out;
  EXPECT_EQ(out.find("text=\"Lo\""), out.rfind("text=\"Lo\"")) << out;
  EXPECT_NE(out.find("telemetry,ch=0,"), std::string::npos) << out;
  EXPECT_EQ(out.find("raw=204i"), out.rfind("raw=204i")) << out;
  ExpectEveryLineStamped(statfeed->Err());
  EXPECT_EQ(simulator->Stop(SIGTERM), 0);
}

TEST_P(StatfeedSettingUp, TheTncIsSetUpAndItsRepliesStandInFrontOfTheFirstFrame) {
  auto simulator = StartSimulator({"-b", "19200", "-i", "100", "-o", dir_.File("SENT")});
  auto statfeed = StartStatfeed(*simulator, {"--capture", "LIVE.KSS"});
  const auto telemetry = [&] { return Read("OUT.LP").find("BATT\\ A\\ VOLTS") != std::string::npos; };
  EXPECT_TRUE(WaitUntil(telemetry)) << statfeed->Err();
  statfeed->Signal(SIGTERM);
  EXPECT_EQ(statfeed->Wait(), kStopped) << statfeed->Err();
  EXPECT_EQ(simulator->Stop(SIGTERM), 0);
  // The set-up replies in front of the first frame, then whole pieces of what the simulator
  // sent, up to where reception ended.
  const std::vector<std::string> pieces = LivePieces(kSimulatorSetupReplies + Read("SENT"));
  EXPECT_GE(WholePieces(pieces, Read("LIVE.KSS")), 2) << "of " << pieces.size() << " pieces";
}

// The TNC on TCP goes away between frames and comes back on the same port: the loss and the
// return are told, the TNC is set up again, and the frames after the return follow those before
// it in the capture, nothing lost and nothing doubled.
TEST(StatfeedOnTcp, ATncThatGoesAndComesBackIsTakenUpAgain) {
  RunDir dir;
  WriteFile(dir.File("BEFORE.KSS"), "\xC0\x00\x00\x00\x00\x03\x01One\xC0"s);
  WriteFile(dir.File("AFTER.KSS"), "\xC0\x00\x00\x00\x00\x03\x06Two\xC0"s);
  auto first = std::make_unique<Simulator>(
      std::vector<std::string>{"-b", "19200", "-k", "-f", dir.File("BEFORE.KSS"), "-p", "0"});
  const std::string line = first->line();
  ASSERT_EQ(line.rfind("tcp:127.0.0.1:", 0), 0u) << line;
  ProgramProcess statfeed(kStatfeed,
                          {"--tnc", line, "--capture", "LIVE.KSS", "--state", "S.STATE", "--out",
                           "line=OUT.LP"},
                          dir.path(), "statfeed");
  const auto holds = [&](const std::string& name, const std::string& text) {
    return [&dir, name, text] { return ReadFile(dir.File(name)).find(text) != std::string::npos; };
  };
  EXPECT_TRUE(WaitUntil(holds("LIVE.KSS", "One\xC0"))) << statfeed.Err();
  EXPECT_TRUE(WaitUntil(holds("statfeed.err", "setting the TNC up for KISS mode"))) << statfeed.Err();
  EXPECT_EQ(first->Stop(SIGTERM), 0);
  EXPECT_TRUE(WaitUntil(holds("statfeed.err", "tnc: lost " + line))) << statfeed.Err();

  Simulator second({"-b", "19200", "-k", "-f", dir.File("AFTER.KSS"), "-p", line.substr(14)});
  ASSERT_EQ(second.line(), line);
  EXPECT_TRUE(WaitUntil(holds("LIVE.KSS", "Two\xC0"))) << statfeed.Err();
  EXPECT_TRUE(WaitUntil(holds("statfeed.err", "tnc: back: " + line))) << statfeed.Err();
  EXPECT_TRUE(WaitUntil(holds("statfeed.err", "tnc: setting the TNC up again"))) << statfeed.Err();
  statfeed.Signal(SIGTERM);
  EXPECT_EQ(statfeed.Wait(), kStopped) << statfeed.Err();
  EXPECT_EQ(second.Stop(SIGTERM), 0);
  EXPECT_EQ(ReadFile(dir.File("LIVE.KSS")),
            "\xC0\x00\x00\x00\x00\x03\x01One\xC0"s
            "\xC0\x00\x00\x00\x00\x03\x06Two\xC0"s);
  ExpectEveryLineStamped(statfeed.Err());
}

// The link's health: a TNC that sends no telemetry for longer than --stale is STALE; one that
// goes away and comes back is DEVICE LOST and DEVICE BACK; the telemetry after it ends STALE;
// and the link's counts go out as points of link every --health-every.
TEST(StatfeedOnTcp, TheLinksHealthReachesTheEventsFileAndTheOutput) {
  RunDir dir;
  const std::string text = "\xC0\x00\x00\x00\x00\x03\x01One\xC0"s;  // 10 bytes, no telemetry
  WriteFile(dir.File("BEFORE.KSS"), text);
  WriteFile(dir.File("AFTER.KSS"), "\xC0\x00\x00\x00\x00\x03\x02\x00\x5E\x3B\x6B\x00\xCC\xC0"s);
  auto first = std::make_unique<Simulator>(
      std::vector<std::string>{"-b", "19200", "-k", "-f", dir.File("BEFORE.KSS"), "-p", "0"});
  const std::string line = first->line();
  ASSERT_EQ(line.rfind("tcp:127.0.0.1:", 0), 0u) << line;
  ProgramProcess statfeed(
      kStatfeed,
      {"--tnc", line, "--capture", "LIVE.KSS", "--state", "S.STATE", "--out", "line=OUT.LP",
       "--events", "EV.LOG", "--stale", "2", "--health-every", "1"},
      dir.path(), "statfeed");
  const auto matches = [&dir](const std::string& name, const std::string& pattern) {
    return [&dir, name, pattern] {
      return std::regex_search(ReadFile(dir.File(name)), std::regex(pattern));
    };
  };
  // One text frame and nothing else: no telemetry ever, the device up since the start.
  EXPECT_TRUE(WaitUntil(
      matches("OUT.LP", R"(\nlink bytes=(1\d|[2-9]\d)i,frames=1i,bad_header=0i,unknown_type=0i,)"
                        R"(telemetry=0i,since_frame=\d+i,reconnects=0i,device="up" \d+\n)")))
      << ReadFile(dir.File("OUT.LP"));
  std::smatch found;
  EXPECT_TRUE(WaitUntil(matches("EV.LOG", "STALE  no telemetry for ")))
      << ReadFile(dir.File("EV.LOG")) << statfeed.Err();
  std::string events = ReadFile(dir.File("EV.LOG"));
  ASSERT_TRUE(std::regex_search(events, found, std::regex(R"(STALE  no telemetry for (\d+) s)")));
  EXPECT_GE(std::stoi(found[1]), 2) << events;

  EXPECT_EQ(first->Stop(SIGTERM), 0);
  EXPECT_TRUE(WaitUntil(matches("EV.LOG", "Z  DEVICE LOST  " + line + "\n")))
      << ReadFile(dir.File("EV.LOG")) << statfeed.Err();
  EXPECT_TRUE(WaitUntil(matches("OUT.LP", R"(,reconnects=0i,device="down" )")))
      << ReadFile(dir.File("OUT.LP"));
  Simulator second({"-b", "19200", "-k", "-f", dir.File("AFTER.KSS"), "-p", line.substr(14)});
  ASSERT_EQ(second.line(), line);
  EXPECT_TRUE(WaitUntil(matches("EV.LOG", "STALE END  telemetry again after \\d+ s\n")))
      << ReadFile(dir.File("EV.LOG")) << statfeed.Err();
  // The second frame, telemetry this time, after one reconnect.
  EXPECT_TRUE(WaitUntil(matches(
      "OUT.LP", R"(\nlink bytes=\d+i,frames=2i,bad_header=0i,unknown_type=0i,telemetry=1i,)"
                R"(since_frame=\d+i,since_telemetry=\d+i,reconnects=1i,device="up" \d+\n)")))
      << ReadFile(dir.File("OUT.LP"));
  statfeed.Signal(SIGTERM);
  EXPECT_EQ(statfeed.Wait(), kStopped) << statfeed.Err();
  EXPECT_EQ(second.Stop(SIGTERM), 0);

  // In the order they happened, each once, every line stamped.
  events = ReadFile(dir.File("EV.LOG"));
  const std::string stamp = R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z  )";
  EXPECT_TRUE(std::regex_match(
      events, std::regex(stamp + R"(STALE  no telemetry for \d+ s\n)" + stamp + "DEVICE LOST  " +
                         line + "\n" + stamp + "DEVICE BACK  " + line + "\n" + stamp +
                         R"(STALE END  telemetry again after \d+ s\n)")))
      << events;
  // The line output has the link's events as points too.
  const std::string out = ReadFile(dir.File("OUT.LP"));
  for (const char* kind : {"STALE", "STALE_END", "DEVICE_LOST", "DEVICE_BACK"})
    EXPECT_TRUE(
        std::regex_search(out, std::regex(std::string("\nlink_event,event=") + kind + "[ ,]")))
        << kind << "\n"
        << out;
}

// A pty named directly that goes away is never opened again (another program may get its
// number): the loss is told as final, and the run goes on with what it has until stopped.
TEST(StatfeedOnPty, APtyNamedDirectlyThatGoesIsToldGoneAndNotOpenedAgain) {
  RunDir dir;
  WriteFile(dir.File("ONE.KSS"), "\xC0\x00\x00\x00\x00\x03\x01One\xC0"s);
  Simulator simulator({"-b", "19200", "-k", "-f", dir.File("ONE.KSS")});
  ASSERT_EQ(simulator.line().rfind("/dev/pts/", 0), 0u) << simulator.line();
  ProgramProcess statfeed(kStatfeed,
                          {"--tnc", simulator.line(), "-K", "--capture", "LIVE.KSS", "--out",
                           "line=OUT.LP"},
                          dir.path(), "statfeed");
  const auto holds = [&](const std::string& name, const std::string& text) {
    return [&dir, name, text] { return ReadFile(dir.File(name)).find(text) != std::string::npos; };
  };
  EXPECT_TRUE(WaitUntil(holds("LIVE.KSS", "One\xC0"))) << statfeed.Err();
  EXPECT_EQ(simulator.Stop(SIGTERM), 0);
  EXPECT_TRUE(WaitUntil(holds("statfeed.err", "tnc: gone for good: " + simulator.line())))
      << statfeed.Err();
  EXPECT_FALSE(statfeed.Ended()) << statfeed.Err();
  statfeed.Signal(SIGTERM);
  EXPECT_EQ(statfeed.Wait(), kStopped) << statfeed.Err();
  // -K: no set-up told, none sent.
  EXPECT_EQ(statfeed.Err().find("setting the TNC up"), std::string::npos) << statfeed.Err();
  EXPECT_EQ(ReadFile(dir.File("LIVE.KSS")), "\xC0\x00\x00\x00\x00\x03\x01One\xC0"s);
}

}  // namespace
}  // namespace e2e
