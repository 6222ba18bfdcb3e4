// The real statmon in live reception, in tmux, against a pty on which the test plays the
// TNC: the set-up strings, frames on the screen, the capture and the text log byte for byte,
// the KISS exit, devices that are missing, busy, lost and back, a capture that cannot be
// written or made, a terminal too small and back, and the stop signals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "platform/serial_test_support.h"
#include "tests/e2e/e2e_support.h"

namespace e2e {
namespace {

using platform::testing::PtyPair;
using platform::testing::ReadFor;
using platform::testing::WriteAllTo;

const std::string kStatmon = STATMON_BINARY;
const std::string kSetup = "\x03\rKISS ON\rRESTART\r";
const std::string kKissExit = "\xC0\xC0\xFF\xC0";

// A framed frame: FEND, the command byte, the header 00 00 00 03, the type, the payload
// (which holds no FEND or FESC), FEND.
std::string Frame(char command, char type, const std::string& payload) {
  return std::string("\xC0") + command + std::string("\x00\x00\x00\x03", 4) + type + payload +
         "\xC0";
}

// The main window's rows run together, so that a message wrapped at its right edge reads whole.
std::string MainWindowText(const TmuxSession& session) {
  const std::string border = "\u2551";
  std::string text;
  for (std::string row : session.Screen()) {
    if (row.rfind(border, 0) == 0) row.erase(0, border.size());
    if (row.size() >= border.size() &&
        row.compare(row.size() - border.size(), border.size(), border) == 0)
      row.erase(row.size() - border.size());
    text += row;
  }
  return text;
}

// The TNC's end of the line. The test holds the pty's slave open too, so that the master
// reads as waiting (not hung up) before the monitor has opened it; not inherited by the tmux
// server that a test starts, which would hold it open after the test let it go, so that the
// monitor never saw the device leave.
struct Tnc {
  Tnc() : held_slave(open(pair.slave_path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {}
  ~Tnc() {
    if (held_slave >= 0) close(held_slave);
  }
  // The device goes away; its name stays free of other tests' ptys while this lives.
  void Hangup() { pair.CloseMasterKeepingNumber(); }
  int master() const { return pair.master(); }
  std::string Read(size_t count, int timeout_ms) { return ReadFor(master(), count, timeout_ms); }
  bool Send(const std::string& bytes) { return WriteAllTo(master(), bytes); }

  PtyPair pair;
  int held_slave;
};

const std::string kReplies = "cmd:KISS ON\r\ncmd:";
const std::string kFirst = Frame(0, 1, "Hidden behind the replies");
const std::string kBulletin = Frame(0, 1, "Bulletin over the pty");
const std::string kNotice = Frame(0, 6, "Lower line");
const std::string kEscaped = Frame(0, 3, "\xDB\xDC\xDB\xDD");  // content C0 DB, shows nothing
const std::string kPortTen = Frame(10, 1, "For TNC port 1");   // command byte 0x0A

class LiveE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = run_dir_.path();
    ASSERT_FALSE(dir_.empty());
  }

  // statmon with args on port 1 = device, in tmux in the working directory. Its process id
  // goes to the file "pid"; after it ends, the terminal's modes to the file "stty".
  std::unique_ptr<TmuxSession> Start(const std::string& device, const std::string& args,
                                     const std::string& as = "") {
    auto session = std::make_unique<TmuxSession>(
        StatmonNoted(args, as), dir_,
        std::vector<std::string>{"LANG=C.UTF-8", "STATMON_COM1=" + device});
    EXPECT_TRUE(session->started());
    EXPECT_TRUE(session->PassTableViewer()) << session->ScreenText();
    return session;
  }
  // Started, set up, and showing the bulletin the TNC sent.
  std::unique_ptr<TmuxSession> ShowingABulletin(Tnc& tnc, const std::string& args) {
    auto session = Start(tnc.pair.slave_path(), args);
    ExpectSetup(tnc);
    EXPECT_TRUE(tnc.Send(kBulletin));
    EXPECT_TRUE(session->WaitForText("Bulletin:Bulletin over the pty")) << session->ScreenText();
    return session;
  }
  // Plays the TNC through the set-up: every string, in order.
  static void ExpectSetup(Tnc& tnc) { EXPECT_EQ(tnc.Read(kSetup.size(), kPatienceMs), kSetup); }
  std::string File(const std::string& name) const { return dir_ + "/" + name; }
  // ESC, then the answer to the question; the program ends with 0.
  static void EndWith(TmuxSession& session, const std::string& answer) {
    session.SendKeys("Escape");
    ASSERT_TRUE(session.WaitForText("Take the TNC out of KISS mode (Y/N)?"))
        << session.ScreenText();
    session.SendKeys(answer);
    EXPECT_EQ(session.WaitForExit(), 0);
  }

  RunDir run_dir_;
  std::string dir_;
};

TEST_F(LiveE2E, FramesOnTheScreenEveryPieceCapturedAndYesSendsTheKissExit) {
  Tnc tnc;
  auto session = Start(tnc.pair.slave_path(), "-LLIVE.KSS");
  ExpectSetup(tnc);
  ASSERT_TRUE(tnc.Send(kReplies + kFirst + "\xC0" + kBulletin + kNotice + kEscaped + kPortTen));
  ASSERT_TRUE(session->WaitForText("Bulletin:Bulletin over the pty")) << session->ScreenText();
  ASSERT_TRUE(session->WaitForText("Notice:  Lower line")) << session->ScreenText();
  EXPECT_TRUE(session->WaitForText("Waiting for the next frame. ESC ends."));
  EXPECT_EQ(session->ScreenText().find("Hidden"), std::string::npos);
  EXPECT_EQ(session->ScreenText().find("TNC port 1"), std::string::npos);

  EndWith(*session, "y");
  EXPECT_EQ(tnc.Read(4, kPatienceMs), kKissExit) << "sent before the port was closed";
  // The replies stay in front of the first frame; the doubled FEND is written once.
  EXPECT_EQ(ReadFile(File("LIVE.KSS")),
            kReplies + kFirst + kBulletin + kNotice + kEscaped + kPortTen);
}

TEST_F(LiveE2E, TextLogHasOneLinePerDataFrameAndNoSendsNothing) {
  Tnc tnc;
  auto session = Start(tnc.pair.slave_path(), "-OT -LLIVE.LOG");
  ExpectSetup(tnc);
  ASSERT_TRUE(tnc.Send(kBulletin + kPortTen + std::string("\xC0\x00\xC0", 3) + kEscaped));
  ASSERT_TRUE(session->WaitForText("Bulletin:Bulletin over the pty")) << session->ScreenText();
  EndWith(*session, "n");
  EXPECT_EQ(tnc.Read(1, 500), "") << "n sends nothing";

  const std::string time = "\\[[A-Z][a-z]{2} [A-Z][a-z]{2} \\d\\d \\d\\d:\\d\\d:\\d\\d \\d{4}\\]";
  const std::string bulletin =
      " 00 00 00 03 01 42 75 6C 6C 65 74 69 6E 20 6F 76 65 72 20 74 68 65 20 70 74 79";
  const std::regex log(time + bulletin + "\r\n" + time + "\r\n" + time +
                       " 00 00 00 03 03 C0 DB\r\n");
  const std::string written = ReadFile(File("LIVE.LOG"));
  EXPECT_TRUE(std::regex_match(written, log)) << written;
}

// A device that cannot be had is named with the system's reason; a key, and the run ends
// with nothing made and exit status 1.
TEST_F(LiveE2E, AMissingDeviceOrOneThatIsNoTerminalIsNamedAndNothingIsMade) {
  struct Case {
    std::string device;
    std::string reason;
  };
  const Case cases[] = {{File("none"), "No such file or directory"},
                        {"/dev/null", "not a terminal"}};
  for (const Case& c : cases) {
    auto session = Start(c.device, "");
    const std::string message =
        "Serial port COM1: cannot open " + c.device + ": " + c.reason + ". <Press a key>";
    ASSERT_TRUE(session->WaitForText("<Press a key>")) << session->ScreenText();
    EXPECT_NE(MainWindowText(*session).find(message), std::string::npos) << session->ScreenText();
    session->SendKeys("Enter");
    EXPECT_EQ(session->WaitForExit(), 1);
    EXPECT_EQ(RunCommand("ls " + Quote(dir_) + " | grep -ci 'kss$'").out, "0\n")
        << "no capture file";
  }
}

// A second monitor finds the device busy, says so and ends with exit status 2; the first goes
// on unharmed.
TEST_F(LiveE2E, ABusyDeviceIsNamedAndTheProgramHoldingItGoesOn) {
  Tnc tnc;
  auto first = Start(tnc.pair.slave_path(), "-L-");
  ExpectSetup(tnc);
  ASSERT_TRUE(first->WaitForText("Waiting for frames from the TNC. ESC ends."));
  TmuxSession second(Quote(kStatmon) + " -L-", dir_,
                     {"LANG=C.UTF-8", "STATMON_COM1=" + tnc.pair.slave_path()});
  ASSERT_TRUE(second.PassTableViewer()) << second.ScreenText();
  const std::string prefix = "Serial port COM1: cannot open " + tnc.pair.slave_path() + ": ";
  ASSERT_TRUE(second.WaitForText(prefix)) << second.ScreenText();
  // As root the exclusive mode does not keep a second opener out, the lock does.
  const std::string screen = second.ScreenText();
  EXPECT_TRUE(screen.find(prefix + "locked by another program.") != std::string::npos ||
              screen.find(prefix + "Device or resource busy.") != std::string::npos)
      << screen;
  second.SendKeys("Enter");
  EXPECT_EQ(second.WaitForExit(), 2);
  EXPECT_EQ(tnc.Read(1, 300), "") << "the second monitor sent nothing";

  ASSERT_TRUE(tnc.Send(kBulletin));
  EXPECT_TRUE(first->WaitForText("Bulletin:Bulletin over the pty")) << first->ScreenText();
  EndWith(*first, "n");
}

// The device goes away (its pty is closed) and comes back (a new pty under the same name,
// as udev names an adapter plugged in again): both are shown, the TNC is set up again, the
// frame that follows is shown, and the capture holds exactly the frames.
TEST_F(LiveE2E, ADeviceLostAndBackIsShownAndReceptionResumes) {
  const std::string link = File("tnc");
  auto tnc = std::make_unique<Tnc>();
  ASSERT_EQ(symlink(tnc->pair.slave_path().c_str(), link.c_str()), 0);
  auto session = Start(link, "-LLIVE.KSS");
  ExpectSetup(*tnc);
  ASSERT_TRUE(tnc->Send(kBulletin + Frame(0, 6, "cut off")));
  ASSERT_TRUE(session->WaitForText("Bulletin:Bulletin over the pty")) << session->ScreenText();
  ASSERT_TRUE(session->WaitForText("Notice:  cut off")) << session->ScreenText();

  tnc->Hangup();
  ASSERT_TRUE(session->WaitForText("Lost (hung up): " + link)) << session->ScreenText();
  Tnc again;
  const std::string staged = File("staged");
  ASSERT_EQ(symlink(again.pair.slave_path().c_str(), staged.c_str()), 0);
  ASSERT_EQ(rename(staged.c_str(), link.c_str()), 0);
  ExpectSetup(again);
  ASSERT_TRUE(session->WaitForText("Back on " + link)) << session->ScreenText();
  ASSERT_TRUE(again.Send(kNotice));
  EXPECT_TRUE(session->WaitForText("Notice:  Lower line")) << session->ScreenText();
  EndWith(*session, "n");
  EXPECT_EQ(ReadFile(File("LIVE.KSS")), kBulletin + Frame(0, 6, "cut off") + kNotice);
}

// A capture on a device that takes nothing: the failure stands on the status line between
// frames, and frames are still shown.
TEST_F(LiveE2E, ACaptureOnAFullDeviceIsShownAndReceptionGoesOn) {
  Tnc tnc;
  auto session = ShowingABulletin(tnc, "-L/dev/full");
  EXPECT_TRUE(session->WaitForText("Log (No space left on device): /DEV/FULL"))
      << session->ScreenText();
  ASSERT_TRUE(tnc.Send(kNotice));
  EXPECT_TRUE(session->WaitForText("Notice:  Lower line")) << session->ScreenText();
  EXPECT_TRUE(session->WaitForText("Log (No space left on device): /DEV/FULL"))
      << "still in sight after the next frame";
  EndWith(*session, "n");
}

// A capture that cannot be made in a read-only directory is named with the reason before the
// TNC is set up; a key, and the run ends with exit status 3, nothing sent and nothing made. As
// an unprivileged user, since root writes into any directory.
TEST_F(LiveE2E, ACaptureInAReadOnlyDirectoryIsNamedAndNothingIsSent) {
  const bool as_root = geteuid() == 0;
  if (as_root && !NobodyCanRunStatmon()) GTEST_SKIP() << "statmon cannot be run as user 65534 here";
  Tnc tnc;
  ASSERT_EQ(chmod(tnc.pair.slave_path().c_str(), 0666), 0);
  ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);
  auto session = Start(tnc.pair.slave_path(), "-LLIVE.KSS", as_root ? kAsNobody : "");
  ASSERT_TRUE(session->WaitForText("<Press a key>")) << session->ScreenText();
  EXPECT_NE(MainWindowText(*session).find(
                "Cannot create log file LIVE.KSS: Permission denied <Press a key>"),
            std::string::npos)
      << session->ScreenText();
  session->SendKeys("Enter");
  EXPECT_EQ(session->WaitForExit(), 3);
  EXPECT_EQ(tnc.Read(1, 300), "") << "no set-up sent";
  EXPECT_NE(access(File("LIVE.KSS").c_str(), F_OK), 0);
}

// Too small a terminal shows the size message while frames go on being taken and captured;
// back at 80 x 25 the whole screen is drawn again, with the frame that came meanwhile.
TEST_F(LiveE2E, ATerminalTooSmallAndBackIsRedrawnWholeAndNothingIsMissed) {
  Tnc tnc;
  auto session = ShowingABulletin(tnc, "-LLIVE.KSS");
  session->Resize(70, 20);
  ASSERT_TRUE(
      session->WaitForText("STATMON needs a terminal of at least 80 x 25; this one is 70 x 20"))
      << session->ScreenText();
  ASSERT_TRUE(tnc.Send(kNotice));
  session->Resize(80, 25);
  ASSERT_TRUE(session->WaitForText("Notice:  Lower line")) << session->ScreenText();
  const std::vector<std::string> rows = session->Screen();
  ASSERT_GE(rows.size(), 25u);
  EXPECT_EQ(rows[0].find("\u2554"), 0u) << rows[0];
  EXPECT_NE(rows[0].find("STATMON Station Monitor"), std::string::npos) << rows[0];
  EXPECT_EQ(rows[24].find("\u255a"), 0u) << rows[24];
  EXPECT_NE(session->ScreenText().find("Bulletin:Bulletin over the pty"), std::string::npos);
  EXPECT_EQ(session->ScreenText().find("needs a terminal"), std::string::npos);
  EndWith(*session, "n");
  EXPECT_EQ(ReadFile(File("LIVE.KSS")), kBulletin + kNotice);
}

// A stop signal in the middle of a piece: the program ends by it, with no key and no more
// bytes from the TNC, with 128 + the signal; the capture holds every completed piece, and
// the device and the terminal get their modes back. 0 stands for Ctrl-C typed.
class LiveStop : public LiveE2E, public ::testing::WithParamInterface<int> {};

TEST_P(LiveStop, EndsByTheSignalAloneWithTheCaptureWholeAndEverythingRestored) {
  const int signal_number = GetParam();
  Tnc tnc;
  const termios before = tnc.pair.Modes();
  auto session = Start(tnc.pair.slave_path(), "-LLIVE.KSS");
  ExpectSetup(tnc);
  EXPECT_EQ(tnc.pair.Modes().c_lflag & ICANON, 0u) << "raw while the monitor has it";
  ASSERT_TRUE(tnc.Send(kBulletin + "\xC0" + std::string("\x00\x00\x00", 3)));
  ASSERT_TRUE(session->WaitForText("Bulletin:Bulletin over the pty")) << session->ScreenText();

  // The UUCP lock, where the lock directory takes one: LCK..pts_N for /dev/pts/N.
  const std::string& slave = tnc.pair.slave_path();
  const std::string lock = "/var/lock/LCK..pts_" + slave.substr(slave.rfind('/') + 1);
  const bool locked = access(lock.c_str(), F_OK) == 0;
  const pid_t pid = std::stoi(ReadFile(File("pid")));
  if (signal_number == 0)
    session->SendKeys("C-c");
  else
    ASSERT_EQ(kill(pid, signal_number), 0);
  EXPECT_EQ(session->WaitForExit(), 128 + (signal_number == 0 ? SIGINT : signal_number));

  EXPECT_EQ(ReadFile(File("LIVE.KSS")), kBulletin);
  const termios after = tnc.pair.Modes();
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  if (locked) {
    EXPECT_NE(access(lock.c_str(), F_OK), 0) << "lock file left behind";
  }
  const std::string stty = ReadFile(File("stty"));
  EXPECT_NE(stty.find(" icanon "), std::string::npos) << stty;
  EXPECT_NE(stty.find(" echo "), std::string::npos) << stty;
}

INSTANTIATE_TEST_SUITE_P(Signals, LiveStop, ::testing::Values(SIGTERM, SIGINT, SIGHUP, 0));

}  // namespace
}  // namespace e2e
