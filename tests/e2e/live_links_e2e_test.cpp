// The real statmon's serial link in the field, in tmux: a TCP TNC that drops in the middle of
// a frame and a pty whose link is pointed at a new one, both while the monitor waits for a
// key; a pty named directly that goes; the set-up strings again after a return, and none with
// -K; the lock of a device opened by a link; a bit rate without a termios constant; and what
// the screen says of a TCP device that refuses, of one that keeps refusing, and of -OD.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/bit_rate.h"
#include "platform/serial_test_support.h"
#include "tests/e2e/e2e_support.h"

namespace e2e {
namespace {

using platform::testing::PtyPair;
using platform::testing::ReadFor;
using platform::testing::TcpListener;
using platform::testing::WriteAllTo;

const std::string kSetup = "\x03\rKISS ON\rRESTART\r";
const std::string kKissExit = "\xC0\xC0\xFF\xC0";
constexpr int kLong = kPatienceMs;  // what any one step may take on a loaded machine

std::string Frame(char type, const std::string& payload) {
  return std::string("\xC0\x00\x00\x00\x00\x03", 6) + type + payload + "\xC0";
}
const std::string kRecorded = Frame(8, std::string(1, '\0'));  // recorded data, no whole record
const std::string kHalf = Frame(1, "half").substr(0, 11);      // no closing FEND
const std::string kBulletin = Frame(1, "After the return");
const std::string kNotice = Frame(6, "Lower line");

// Waits up to timeout_ms for done(), looking every 20 ms.
bool Until(const std::function<bool()>& done, int timeout_ms = kLong) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The TNC on a pty. The test holds the slave open too: the master reads as waiting before the
// monitor opens it, and the slave tells how much the monitor has still to read.
struct PtyTnc {
  // Not inherited by the tmux server that a test starts, which would keep the pty's number.
  PtyTnc() : slave(open(pty.slave_path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {}
  ~PtyTnc() {
    if (slave >= 0) close(slave);
  }
  // The device goes away; its name stays free of other tests' ptys while this lives.
  void Hangup() { pty.CloseMasterKeepingNumber(); }
  bool Send(const std::string& bytes) { return WriteAllTo(pty.master(), bytes); }
  std::string Read(size_t count) { return ReadFor(pty.master(), count, kLong); }
  bool AllTaken() const {
    int waiting = -1;
    return ioctl(slave, FIONREAD, &waiting) == 0 && waiting == 0;
  }
  bool Raw() const { return (pty.Modes().c_lflag & ICANON) == 0; }

  PtyPair pty;
  int slave;
};

class LinksE2E : public ::testing::Test {
 protected:
  // statmon with args on port 1 = device, past the table viewer.
  std::unique_ptr<TmuxSession> Start(const std::string& device, const std::string& args) {
    auto session = std::make_unique<TmuxSession>(
        Quote(STATMON_BINARY) + " " + args, dir_.path(),
        std::vector<std::string>{"LANG=C.UTF-8", "STATMON_COM1=" + device});
    EXPECT_TRUE(session->started());
    EXPECT_TRUE(session->WaitForText("Up/Down: look through the table", kLong))
        << session->ScreenText();
    session->SendKeys("Enter");
    return session;
  }
  static void EndWith(TmuxSession& session, const std::string& answer) {
    session.SendKeys("Escape");
    ASSERT_TRUE(session.WaitForText("Take the TNC out of KISS mode (Y/N)?", kLong))
        << session.ScreenText();
    session.SendKeys(answer);
    EXPECT_EQ(session.WaitForExit(kLong), 0);
  }
  // After the key that ends the recorded-data message: the TNC set up again, the frames that
  // came after the return shown, the half before it not, and the capture without the half
  // (a replay would take the next frame's opening FEND for its end).
  void ExpectAfreshAfterTheKey(TmuxSession& session, const std::function<std::string()>& read) {
    session.SendKeys("Enter");
    EXPECT_EQ(read(), kSetup) << "set up again after the return";
    EXPECT_TRUE(session.WaitForText("Bulletin:After the return", kLong)) << session.ScreenText();
    EXPECT_TRUE(session.WaitForText("Notice:  Lower line", kLong)) << session.ScreenText();
    EXPECT_EQ(session.ScreenText().find("half"), std::string::npos) << session.ScreenText();
    EndWith(session, "n");
    EXPECT_EQ(ReadFile(dir_.File("LIVE.KSS")), kRecorded + kBulletin + kNotice);
  }

  RunDir dir_;
};

// The fault seen against a TCP TNC: a recorded-data file that cannot be opened holds the
// monitor at its message while the TNC drops in the middle of a frame and the monitor's link
// connects again by itself; the TNC sends on the new connection before the key.
TEST_F(LinksE2E, ATcpTncThatDropsInAFrameDuringAKeyWaitLeavesNothingOutOfStep) {
  TcpListener tnc;
  auto session = Start(tnc.DeviceName(), "-LLIVE.KSS -WNODIR/REC.CSV");
  int peer = tnc.Accept(kLong);
  ASSERT_GE(peer, 0);
  EXPECT_EQ(ReadFor(peer, kSetup.size(), kLong), kSetup);
  ASSERT_TRUE(WriteAllTo(peer, kRecorded + kHalf));
  ASSERT_TRUE(session->WaitForText("Cannot open recorded-data file", kLong))
      << session->ScreenText();
  tnc.CloseConnection();
  peer = tnc.Accept(kLong);
  ASSERT_GE(peer, 0) << "the link connects again while the key is awaited";
  ASSERT_TRUE(WriteAllTo(peer, kBulletin + kNotice));
  ExpectAfreshAfterTheKey(*session, [&] { return ReadFor(peer, kSetup.size(), kLong); });
}

// The same on a pty behind a link, as a TNC program points its link at the new pty it opens.
TEST_F(LinksE2E, APtyLinkPointedElsewhereDuringAKeyWaitLeavesNothingOutOfStep) {
  const std::string link = dir_.File("tnc");
  auto first = std::make_unique<PtyTnc>();
  ASSERT_EQ(symlink(first->pty.slave_path().c_str(), link.c_str()), 0);
  auto session = Start(link, "-LLIVE.KSS -WNODIR/REC.CSV");
  EXPECT_EQ(first->Read(kSetup.size()), kSetup);
  ASSERT_TRUE(first->Send(kRecorded + kHalf));
  ASSERT_TRUE(session->WaitForText("Cannot open recorded-data file", kLong))
      << session->ScreenText();
  ASSERT_TRUE(Until([&] { return first->AllTaken(); })) << "the monitor read the half";
  first->Hangup();
  PtyTnc again;
  const std::string staged = dir_.File("staged");
  ASSERT_EQ(symlink(again.pty.slave_path().c_str(), staged.c_str()), 0);
  ASSERT_EQ(rename(staged.c_str(), link.c_str()), 0);
  ASSERT_TRUE(Until([&] { return again.Raw(); })) << "the link opens the new pty meanwhile";
  ASSERT_TRUE(again.Send(kBulletin + kNotice));
  ExpectAfreshAfterTheKey(*session, [&] { return again.Read(kSetup.size()); });
}

// A pty named directly that goes away is gone: its number goes to the next pty anyone opens,
// and the monitor leaves that one as it is.
TEST_F(LinksE2E, APtyNamedDirectlyThatGoesIsNeverOpenedAgain) {
  auto tnc = std::make_unique<PtyTnc>();
  const std::string path = tnc->pty.slave_path();
  auto session = Start(path, "-L-");
  EXPECT_EQ(tnc->Read(kSetup.size()), kSetup);
  tnc.reset();
  std::vector<std::unique_ptr<PtyPair>> others;
  std::unique_ptr<PtyPair> reused = platform::testing::PtyWithNumberOf(path, kLong, &others);
  ASSERT_TRUE(session->WaitForText("Gone (hung up), not reopened: " + path, kLong))
      << session->ScreenText();
  if (reused == nullptr) GTEST_SKIP() << "another program took " << path;
  // Three times the second between attempts to open a lost device.
  EXPECT_FALSE(Until([&] { return (reused->Modes().c_lflag & ICANON) == 0; }, 3000))
      << "the new pty was taken";
  EXPECT_EQ(session->ScreenText().find("Back on"), std::string::npos) << session->ScreenText();
  EndWith(*session, "n");
}

// A TNC that speaks KISS only is sent no set-up strings: the first bytes it ever gets are
// the KISS exit asked for at the end.
TEST_F(LinksE2E, WithKTheTncGetsNoSetupStrings) {
  TcpListener tnc;
  auto session = Start(tnc.DeviceName(), "-K -L-");
  const int peer = tnc.Accept(kLong);
  ASSERT_GE(peer, 0);
  ASSERT_TRUE(session->WaitForText("Waiting for frames from the TNC. ESC ends.", kLong))
      << session->ScreenText();
  ASSERT_TRUE(WriteAllTo(peer, kBulletin));
  ASSERT_TRUE(session->WaitForText("Bulletin:After the return", kLong)) << session->ScreenText();
  EndWith(*session, "y");
  EXPECT_EQ(ReadFor(peer, kKissExit.size(), kLong), kKissExit);
}

// A device opened by a link is locked by the device's own name, so that the lock file of a
// program that has the device is seen.
TEST_F(LinksE2E, TheLockFileOfTheDeviceBehindALinkKeepsTheMonitorOut) {
  PtyTnc tnc;
  const std::string& slave = tnc.pty.slave_path();
  const std::string lock = "/var/lock/LCK..pts_" + slave.substr(slave.rfind('/') + 1);
  std::FILE* file = std::fopen(lock.c_str(), "wx");
  if (file == nullptr) GTEST_SKIP() << "no lock file can be made in /var/lock here";
  std::fputs("         1\n", file);  // process 1 has the device
  std::fclose(file);
  const std::string link = dir_.File("usb-TNC_A9K2PQ7R-if00-port0");
  ASSERT_EQ(symlink(slave.c_str(), link.c_str()), 0);
  auto session = Start(link, "-L-");
  const bool refused = session->WaitForText("locked by process 1", kLong);
  std::remove(lock.c_str());
  EXPECT_TRUE(refused) << session->ScreenText();
  session->SendKeys("Enter");
  EXPECT_EQ(session->WaitForExit(kLong), 2);  // held by another program
  EXPECT_EQ(ReadFor(tnc.pty.master(), 1, 300), "") << "nothing sent into the device";
}

// A rate without a termios constant is set exactly: a pty keeps any rate and reads it back.
TEST_F(LinksE2E, TheDeviceRunsAtARateThatTermiosHasNoConstantFor) {
  for (long rate : {7200L, 14400L}) {
    SCOPED_TRACE(rate);
    PtyTnc tnc;
    auto session = Start(tnc.pty.slave_path(), "-L- -R" + std::to_string(rate));
    EXPECT_EQ(tnc.Read(kSetup.size()), kSetup);
    EXPECT_EQ(platform::BitRate(tnc.pty.master()), rate);
    EndWith(*session, "n");
  }
}

// A TCP device is named as one when it refuses, and the key prompt stands whole on a row.
TEST_F(LinksE2E, ARefusingTcpDeviceIsNamedAsSuchWithThePromptWhole) {
  std::string device;
  {
    TcpListener gone;
    device = gone.DeviceName();
  }
  auto session = Start(device, "-L-");
  ASSERT_TRUE(session->WaitForText("<Press a key>", kLong)) << session->ScreenText();
  std::string text;  // the main window's rows run together, without the frame
  const std::string border = "\u2551";
  for (const std::string& row : session->Screen())
    if (row.rfind(border, 0) == 0 && row.size() >= 2 * border.size())
      text += row.substr(border.size(), row.size() - 2 * border.size());
  EXPECT_NE(
      text.find("COM1, a TNC over TCP: cannot connect to " + device + ": Connection refused."),
      std::string::npos)
      << session->ScreenText();
  session->SendKeys("Enter");
  EXPECT_EQ(session->WaitForExit(kLong), 1);  // the device cannot be had
}

// While a lost TCP device keeps refusing, the status line says that the monitor retries, and
// names the device with its port number whole.
TEST_F(LinksE2E, ATcpDeviceThatKeepsRefusingIsRetried) {
  auto tnc = std::make_unique<TcpListener>();
  const std::string device = tnc->DeviceName();
  auto session = Start(device, "-L-");
  const int peer = tnc->Accept(kLong);
  ASSERT_GE(peer, 0);
  EXPECT_EQ(ReadFor(peer, kSetup.size(), kLong), kSetup);
  tnc.reset();
  EXPECT_TRUE(session->WaitForText("Retrying: " + device + " ", kLong)) << session->ScreenText();
  EndWith(*session, "n");
}

// -OD without a capture to replay: the refusal names no empty file name.
TEST_F(LinksE2E, DumpAskedOfLiveReceptionWithoutAName) {
  auto session = Start("/dev/null", "-OD");
  ASSERT_TRUE(
      session->WaitForText("Live reception writes no decoded dump; -OD needs a capture", kLong))
      << session->ScreenText();
  EXPECT_EQ(session->ScreenText().find("('')"), std::string::npos);
  session->SendKeys("Enter");
  EXPECT_EQ(session->WaitForExit(kLong), 4);  // no dump in live reception
}

}  // namespace
}  // namespace e2e
