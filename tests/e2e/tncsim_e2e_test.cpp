// The real tncsim, played against as the monitor plays against it: on its pty and over TCP,
// set up into KISS mode, its frames unframed by the monitor's own unframer, taken out of KISS
// mode again; the capture it is given sent as it stands; a peer that holds the line, leaves
// and comes back; its options and signals.
#include <gtest/gtest.h>
#include <signal.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/kiss.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/tncsim_support.h"

namespace e2e {
namespace {

using namespace std::string_literals;  // byte strings that hold 0x00

const std::string kTncsim = TNCSIM_BINARY;
const std::string kExitFrame = "\xC0\xC0\xFF\xC0";
const std::string kPrompt = "\r\ncmd:";
const std::string kKissOnAnswer = "KISS ON\r\nKISS on: the next RESTART enters KISS mode\r\ncmd:";

// A fast line, so that a test sees many frames in a moment.
const std::vector<std::string> kFast = {"-b", "1000000", "-i", "10"};

std::vector<std::string> With(std::vector<std::string> arguments,
                              const std::vector<std::string>& more) {
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

// Cuts a stream of whole frames, each with its own FENDs, into their contents as the
// monitor unframes them; fails the test on bytes that are not such a frame.
std::vector<std::string> Unframed(const std::string& stream) {
  std::vector<std::string> contents;
  size_t at = 0;
  while (at < stream.size()) {
    const size_t close = stream.find('\xC0', at + 1);
    EXPECT_EQ(stream.substr(at, 2), "\xC0\x00"s) << "a frame begins at " << at;
    EXPECT_NE(close, std::string::npos) << "the frame at " << at << " is whole";
    if (close == std::string::npos || stream.compare(at, 2, "\xC0\x00"s) != 0) break;
    const std::string framed = stream.substr(at, close + 1 - at);
    std::string content(framed.size(), '\0');
    content.resize(static_cast<size_t>(statmon::KissUnframe(
        reinterpret_cast<uint8_t*>(content.data()), reinterpret_cast<const uint8_t*>(framed.data()),
        static_cast<int16_t>(framed.size()))));
    contents.push_back(content);
    at = close + 1;
  }
  return contents;
}

// Reads from the peer until count whole frames have come; the stream so far.
std::string ReadFrames(PeerEnd& peer, size_t count) {
  std::string stream;
  for (size_t frames = 0; frames < count; ++frames) {
    stream += peer.ReadUntil("\xC0");  // the opening FEND
    stream += peer.ReadUntil("\xC0");  // the closing one
  }
  return stream;
}

void ExpectStationFrames(const std::vector<std::string>& contents) {
  std::set<int> types;
  for (const std::string& content : contents) {
    ASSERT_GE(content.size(), 6u);
    EXPECT_EQ(content.substr(0, 4), "\x00\x00\x00\x03"s);
    types.insert(static_cast<uint8_t>(content[4]));
  }
  EXPECT_EQ(types, (std::set<int>{1, 2, 6, 8, 10, 11}));
}

class TncsimLine : public ::testing::TestWithParam<bool> {
 protected:
  // The simulator's arguments for this line: a pty, or a free TCP port.
  std::vector<std::string> On(std::vector<std::string> arguments) const {
    return GetParam() ? With(arguments, {"-p", "0"}) : arguments;
  }
  RunDir dir_{RunDir::kNoTables};
};

INSTANTIATE_TEST_SUITE_P(PtyAndTcp, TncsimLine, ::testing::Bool(),
                         [](const auto& line) { return line.param ? "Tcp" : "Pty"; });

TEST_P(TncsimLine, SetUpIntoKissModeFramesOfEveryTypeAndBackToCommandMode) {
  const std::string record = dir_.File("sent");
  Simulator simulator(On(With(kFast, {"-o", record})));
  ASSERT_FALSE(simulator.line().empty());
  EXPECT_EQ(simulator.line().rfind(GetParam() ? "tcp:127.0.0.1:" : "/dev/pts/", 0), 0u)
      << simulator.line();
  PeerEnd peer(simulator.line());
  ASSERT_TRUE(peer.open());

  // The monitor's set-up strings and their answers.
  peer.Send("\x03\r");
  EXPECT_EQ(peer.ReadUntil(kPrompt + kPrompt), kPrompt + kPrompt);
  peer.Send("KISS ON\r");
  EXPECT_EQ(peer.ReadUntil(kKissOnAnswer), kKissOnAnswer);
  peer.Send("RESTART\r");
  EXPECT_EQ(peer.ReadUntil("RESTART\r\n"), "RESTART\r\n");

  // A round of the station's frames: every type, whole, each with its own FENDs.
  std::string kiss = ReadFrames(peer, 12);
  ExpectStationFrames(Unframed(kiss));

  // Out of KISS mode: the frame on its way ends whole, then the prompt, then quiet.
  peer.Send(kExitFrame);
  const std::string rest = peer.ReadUntil(kPrompt);
  ASSERT_GE(rest.size(), kPrompt.size());
  kiss += rest.substr(0, rest.size() - kPrompt.size());
  EXPECT_EQ(rest.substr(rest.size() - kPrompt.size()), kPrompt);
  Unframed(kiss);
  EXPECT_EQ(peer.ReadFor(100), "");
  peer.Send("kiss\r");
  EXPECT_EQ(peer.ReadUntil("\r\ncmd:"), "kiss\r\nKISS off\r\ncmd:");

  EXPECT_EQ(simulator.Stop(SIGTERM), 0);
  EXPECT_EQ(ReadFile(record), kiss) << "the record holds every byte sent in KISS mode";
}

TEST_P(TncsimLine, APeerThatLeavesIsFollowedByTheNext) {
  // Frames back to back: the line holds bytes the first peer never reads.
  Simulator simulator(On(With(kFast, {"-i", "0", "-k", "-v"})));
  {
    PeerEnd first(simulator.line());
    ASSERT_TRUE(first.open());
    EXPECT_EQ(first.ReadBytes(2), "\xC0\x00"s);
    ASSERT_TRUE(first.HoldsUnread());
  }
  // Nobody on the line: the simulator waits without spinning.
  ASSERT_NE(simulator.Told("the peer left"), "");
  const long cpu_before = simulator.CpuMs();
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_LT(simulator.CpuMs() - cpu_before, 100) << "an idle simulator uses next to nothing";

  // The next peer gets a frame from its start, nothing the first left unread, and the
  // simulator still in KISS mode.
  PeerEnd second(simulator.line());
  ASSERT_TRUE(second.open());
  std::string stream = second.ReadUntil("\xC0");
  stream += second.ReadUntil("\xC0");
  EXPECT_EQ(stream.substr(0, 6), "\xC0\x00\x00\x00\x00\x03"s);
  EXPECT_EQ(Unframed(stream).size(), 1u);
  second.Send(kExitFrame);
  EXPECT_NE(second.ReadUntil(kPrompt).find(kPrompt), std::string::npos);
  EXPECT_EQ(simulator.Stop(SIGTERM), 0);
}

TEST(Tncsim, SendsTheCaptureAsItStandsAtEachEntryIntoKissMode) {
  RunDir dir(RunDir::kNoTables);
  // The TNC's replies in front, a doubled FEND, an escaped FEND, a tail without a frame.
  const std::string capture =
      "cmd:\xC0\x00\x00\x00\x00\x03\x01Hi\xC0\xC0\xC0\x00\x00\x00\x00\x03\x06\xDB\xDC\xC0z"s;
  WriteFile(dir.File("CAPTURE.KSS"), capture);
  Simulator simulator(
      With(kFast, {"-i", "0", "-k", "-f", dir.File("CAPTURE.KSS"), "-o", dir.File("sent")}));
  PeerEnd peer(simulator.line());
  ASSERT_TRUE(peer.open());
  EXPECT_EQ(peer.ReadBytes(capture.size()), capture);
  EXPECT_EQ(peer.ReadFor(150), "") << "the capture goes once";

  peer.Send(kExitFrame);
  EXPECT_EQ(peer.ReadUntil(kPrompt), kPrompt);
  peer.Send("KISS ON\rRESTART\r");
  EXPECT_EQ(peer.ReadUntil("RESTART\r\n"), kKissOnAnswer + "RESTART\r\n");
  EXPECT_EQ(peer.ReadBytes(capture.size()), capture);

  EXPECT_EQ(simulator.Stop(SIGTERM), 0);
  EXPECT_EQ(ReadFile(dir.File("sent")), capture + capture);
  EXPECT_EQ(ReadFile(dir.File("CAPTURE.KSS")), capture);
}

// Waits until the simulator holds still: the record as large as at a look a moment before,
// and the simulator asleep (one that waits to run has not yet written what it will). The
// record's size then.
size_t HeldStill(const Simulator& simulator, const std::string& record) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
  size_t before = 0;
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const size_t now = ReadFile(record).size();
    if ((now > 0 && now == before && simulator.Asleep()) ||
        std::chrono::steady_clock::now() > deadline)
      return now;
    before = now;
  }
}

TEST(Tncsim, APeerThatHoldsTheLineLosesNoByte) {
  RunDir dir(RunDir::kNoTables);
  Simulator simulator(With(kFast, {"-i", "0", "-k", "-o", dir.File("sent")}));
  PeerEnd peer(simulator.line());
  ASSERT_TRUE(peer.open());
  // Not read: at 100000 bytes/s the pty is full in a moment, and the record stops growing.
  const size_t recorded = HeldStill(simulator, dir.File("sent"));
  const long cpu_before = simulator.CpuMs();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_LT(simulator.CpuMs() - cpu_before, 100) << "a held line is waited for, not polled";
  EXPECT_EQ(ReadFile(dir.File("sent")).size(), recorded) << "nothing more went meanwhile";

  std::string kiss = peer.ReadFor(100);
  peer.Send(kExitFrame);
  const std::string rest = peer.ReadUntil(kPrompt);
  ASSERT_GE(rest.size(), kPrompt.size());
  kiss += rest.substr(0, rest.size() - kPrompt.size());
  EXPECT_GT(kiss.size(), 20000u);
  EXPECT_GT(Unframed(kiss).size(), 100u);
  EXPECT_EQ(simulator.Stop(SIGTERM), 0);
  EXPECT_EQ(ReadFile(dir.File("sent")), kiss);
}

TEST(Tncsim, OneTcpPeerAtATime) {
  Simulator simulator({"-p", "0"});
  PeerEnd first(simulator.line());
  ASSERT_TRUE(first.open());
  PeerEnd second(simulator.line());
  ASSERT_TRUE(second.open());
  EXPECT_TRUE(second.ClosedByOtherEnd(kPatienceMs)) << "the line is taken";
  first.Send("\r");
  EXPECT_EQ(first.ReadUntil(kPrompt), kPrompt);
}

// Waits until a signalled simulator has taken the signal and sleeps again.
bool WaitUntilAsleep(const Simulator& simulator) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
  while (!simulator.Asleep()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TEST(Tncsim, EndsOnEachStopSignalAndAtTheEndOfItsRunTime) {
  {
    // Run beside the monitor in its terminal, it sees the window change size too.
    Simulator simulator({"-p", "0"});
    kill(simulator.pid(), SIGWINCH);
    ASSERT_TRUE(WaitUntilAsleep(simulator)) << "back to waiting after the signal";
    const long cpu_before = simulator.CpuMs();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LT(simulator.CpuMs() - cpu_before, 100) << "SIGWINCH is taken, and then it waits";
    PeerEnd peer(simulator.line());
    peer.Send("\r");
    EXPECT_EQ(peer.ReadUntil(kPrompt), kPrompt);
  }
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    Simulator simulator({});
    ASSERT_FALSE(simulator.line().empty());
    EXPECT_EQ(simulator.Stop(signal_number), 0) << signal_number;
  }
  Simulator timed({"-t", "1"});
  ASSERT_FALSE(timed.line().empty());
  EXPECT_EQ(timed.WaitForExit(kPatienceMs), 0);
}

TEST(Tncsim, RefusesWhatItCannotDo) {
  RunDir dir(RunDir::kNoTables);
  WriteFile(dir.File("CAPTURE.KSS"), "\xC0\x00\x41\xC0"s);
  struct Case {
    std::string arguments;
    int status;
  };
  const Case cases[] = {
      {"-x", 2},
      {"-b 10", 2},
      {"-f " + dir.File("MISSING.KSS"), 1},
      {"-f " + dir.File("CAPTURE.KSS") + " -o " + dir.File("CAPTURE.KSS"), 1},
      {"-o " + dir.File("no/such/dir/sent"), 1},
  };
  for (const Case& c : cases) {
    const Result result = RunCommand(Quote(kTncsim) + " " + c.arguments + " 2>/dev/null");
    EXPECT_EQ(result.status, c.status) << c.arguments;
    EXPECT_EQ(result.out, "") << c.arguments;
  }
  EXPECT_EQ(ReadFile(dir.File("CAPTURE.KSS")), "\xC0\x00\x41\xC0"s) << "the capture is kept";
  const Result help = RunCommand(Quote(kTncsim) + " -h");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: tncsim ", 0), 0u) << help.out;
}

}  // namespace
}  // namespace e2e
