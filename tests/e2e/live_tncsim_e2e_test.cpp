// The real statmon in live reception against the real TNC simulator, in tmux, on a pty and
// over TCP: the set-up into KISS mode, the station's frames on the screen, the binary capture
// and the text log as the piece rules make them from what the simulator sent, and the answer
// to the KISS-exit question as the simulator sees it afterwards.
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <regex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/e2e/live_pieces.h"
#include "tests/e2e/simulator_lines.h"
#include "tests/e2e/tncsim_support.h"

namespace e2e {
namespace {

using namespace std::string_literals;  // byte strings that hold 0x00

const std::string kStatmon = STATMON_BINARY;
const std::string kQuestion = "Take the TNC out of KISS mode (Y/N)?";

// Runs the monitor against the simulator on a pty, or over TCP.
class LiveOnSimulatorBase : public ::testing::Test {
 protected:
  virtual bool OnTcp() const = 0;
  // The simulator on a pty, or on a free TCP port.
  std::unique_ptr<Simulator> StartSimulator(std::vector<std::string> arguments) {
    return SimulatorOn(OnTcp(), std::move(arguments));
  }
  // statmon with args on port 1 = the simulator's line, past the table viewer.
  std::unique_ptr<TmuxSession> StartMonitor(const Simulator& simulator, const std::string& args) {
    auto session = std::make_unique<TmuxSession>(
        Quote(kStatmon) + " " + args, dir_.path(),
        std::vector<std::string>{"LANG=C.UTF-8", "STATMON_COM1=" + simulator.line()});
    EXPECT_TRUE(session->started());
    EXPECT_TRUE(session->PassTableViewer()) << session->ScreenText();
    return session;
  }
  // ESC, then the answer to the question; the monitor ends with 0.
  static void EndWith(TmuxSession& session, const std::string& answer) {
    session.SendKeys("Escape");
    ASSERT_TRUE(session.WaitForText(kQuestion)) << session.ScreenText();
    session.SendKeys(answer);
    EXPECT_EQ(session.WaitForExit(), 0);
  }
  RunDir dir_;
};

class LiveOnSimulator : public LiveOnSimulatorBase, public ::testing::WithParamInterface<bool> {
 protected:
  bool OnTcp() const override { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(PtyAndTcp, LiveOnSimulator, ::testing::Bool(), LineName);

TEST_P(LiveOnSimulator, TheStationOnScreenEveryCompletedPieceCapturedAndYesEndsKissMode) {
  auto simulator = StartSimulator({"-b", "19200", "-i", "100", "-o", dir_.File("SENT")});
  auto session = StartMonitor(*simulator, "-LLIVE.KSS");
  // A telemetry frame and both text lines of the sample station.
  EXPECT_TRUE(session->WaitForText("BATT A VOLTS")) << session->ScreenText();
  EXPECT_TRUE(session->WaitForText("Cal. version")) << session->ScreenText();
  EXPECT_TRUE(session->WaitForText("Bulletin:")) << session->ScreenText();
  EXPECT_TRUE(session->WaitForText("Notice:")) << session->ScreenText();
  EndWith(*session, "y");

  // The simulator took C0 C0 FF C0 for the KISS exit: it answers in command mode now.
  PeerEnd peer(simulator->line());
  ASSERT_TRUE(peer.open());
  peer.Send("\r");
  EXPECT_NE(peer.ReadUntil("cmd:").find("cmd:"), std::string::npos);
  peer.Close();
  EXPECT_EQ(simulator->Stop(SIGTERM), 0);

  // The capture: the set-up replies in front of the first frame, then whole pieces of what
  // the simulator sent, up to where reception ended.
  const std::vector<std::string> pieces =
      LivePieces(kSimulatorSetupReplies + ReadFile(dir_.File("SENT")));
  const int captured = WholePieces(pieces, ReadFile(dir_.File("LIVE.KSS")));
  EXPECT_GE(captured, 3) << "of " << pieces.size() << " pieces";
}

// The second parameter: the binary capture (false) or the text log (true).
class LiveOnSimulatorLogs : public LiveOnSimulatorBase,
                            public ::testing::WithParamInterface<std::tuple<bool, bool>> {
 protected:
  bool OnTcp() const override { return std::get<0>(LiveOnSimulatorLogs::GetParam()); }
  bool TextLog() const { return std::get<1>(LiveOnSimulatorLogs::GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(PtyAndTcp, LiveOnSimulatorLogs,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()), LineAndLogName);

TEST_P(LiveOnSimulatorLogs, DoubledFendsWrittenOnceALogLinePerDataPieceAndNoKeepsKissMode) {
  // A TNC left in KISS mode sends this capture: a doubled FEND before the second frame, a
  // frame for another TNC port, and an escaped C0 in the last.
  WriteFile(dir_.File("FRAMES.KSS"),
            "\xC0\x00\x00\x00\x00\x03\x01Hi\xC0"s
            "\xC0\xC0\x00\x00\x00\x00\x03\x06Lo\xC0"s
            "\xC0\x10port\xC0"s
            "\xC0\x00\x00\x00\x00\x03\x01\xDB\xDCZZ\xC0"s);
  auto simulator = StartSimulator({"-b", "19200", "-k", "-f", dir_.File("FRAMES.KSS")});
  auto session = StartMonitor(*simulator, TextLog() ? "-OT -LLIVE.LOG" : "-LLIVE.KSS");
  EXPECT_TRUE(session->WaitForText("ZZ")) << session->ScreenText();
  EXPECT_TRUE(session->WaitForText("Notice:  Lo")) << session->ScreenText();
  EndWith(*session, "n");

  // Still in KISS mode: a CR outside any frame gets no answer.
  PeerEnd peer(simulator->line());
  ASSERT_TRUE(peer.open());
  peer.Send("\r");
  EXPECT_EQ(peer.ReadFor(500), "");
  peer.Close();
  EXPECT_EQ(simulator->Stop(SIGTERM), 0);

  if (!TextLog()) {
    // Every byte, but the doubled FEND written once.
    EXPECT_EQ(ReadFile(dir_.File("LIVE.KSS")),
              "\xC0\x00\x00\x00\x00\x03\x01Hi\xC0"s
              "\xC0\x00\x00\x00\x00\x03\x06Lo\xC0"s
              "\xC0\x10port\xC0"s
              "\xC0\x00\x00\x00\x00\x03\x01\xDB\xDCZZ\xC0"s);
    return;
  }
  // One line per data piece (none for the other port's frame), escapes resolved.
  const std::string log = ReadFile(dir_.File("LIVE.LOG"));
  const std::regex lines(LogLinePattern("\x00\x00\x00\x03\x01Hi"s) +
                         LogLinePattern("\x00\x00\x00\x03\x06Lo"s) +
                         LogLinePattern("\x00\x00\x00\x03\x01\xC0ZZ"s));
  EXPECT_TRUE(std::regex_match(log, lines)) << log;
}

}  // namespace
}  // namespace e2e
