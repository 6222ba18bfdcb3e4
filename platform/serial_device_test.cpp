#include "platform/serial_device.h"

#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/bit_rate.h"
#include "platform/serial_test_support.h"

namespace platform {
namespace {

using testing::PtyPair;
using testing::ScratchDir;

// What a user's terminal settings look like before the link takes the device.
termios CookedAt1200(const PtyPair& pty) {
  termios modes = pty.Modes();
  modes.c_lflag |= ICANON | ECHO | ISIG;
  modes.c_iflag |= ICRNL | IXON;
  modes.c_oflag |= OPOST;
  cfsetispeed(&modes, B1200);
  cfsetospeed(&modes, B1200);
  return modes;
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The UUCP lock file of /dev/pts/N in dir: LCK..pts_N.
std::string PtsLockFile(const ScratchDir& dir, const PtyPair& pty) {
  return dir.File("LCK..pts_" + pty.slave_path().substr(sizeof "/dev/pts/" - 1));
}

speed_t OutputSpeed(const termios& modes) { return cfgetospeed(&modes); }

struct Opened {
  explicit Opened(const PtyPair& pty) {
    options.lock_directory = locks.path();
    device = OpenTerminalDevice(pty.slave_path(), options, &error);
  }
  ScratchDir locks;
  DeviceOptions options;
  std::string error;
  std::unique_ptr<LinkDevice> device;
};

TEST(NearestStandardRate, PicksTheClosestTerminalRate) {
  struct Case {
    long rate, nearest;
  };
  const Case cases[] = {
      {300, 300},     {4800, 4800},     {9600, 9600},
      {19200, 19200}, {115200, 115200}, {16457, 19200},  // divisor 7
      {14400, 9600},                                     // halfway: the lower
      {14401, 19200}, {1, 50},          {200000, 115200},
      {2, 50},        {134, 134},       {28800, 19200},  // halfway between 19200 and 38400
      {1152, 1200},
  };
  for (const Case& c : cases) EXPECT_EQ(NearestStandardRate(c.rate), c.nearest) << c.rate;
}

TEST(TerminalDevice, MakesThePtyRawAndPutsItsModesBack) {
  PtyPair pty;
  pty.SetModes(CookedAt1200(pty));
  const termios before = pty.Modes();
  {
    Opened opened(pty);
    ASSERT_NE(opened.device, nullptr) << opened.error;
    const termios raw = pty.Modes();
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(raw.c_iflag & (ICRNL | IXON | IXOFF), 0u);
    EXPECT_EQ(raw.c_oflag & OPOST, 0u);
    EXPECT_EQ(raw.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS), static_cast<tcflag_t>(CS8));
    EXPECT_NE(raw.c_cflag & CLOCAL, 0u);
    EXPECT_EQ(OutputSpeed(raw), B1200) << "the rate waits for the divisor";
    opened.device->SetRate(115200 / 7);
    opened.device->SetRate(9600);
    const termios at9600 = pty.Modes();
    EXPECT_EQ(OutputSpeed(at9600), B9600);
    EXPECT_EQ(cfgetispeed(&at9600), B9600);
    // A pty has no modem lines: setting them is tolerated, and CTS, DSR and DCD read high.
    opened.device->SetModemLines(true, false);
    EXPECT_EQ(opened.device->ModemInputs(), 0xB0);
  }
  const termios after = pty.Modes();
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(OutputSpeed(after), B1200);
}

// Every rate is set as asked, one without a termios constant too (a pty keeps any rate, as
// USB adapters take one), and the rate in force is read back; a standard one by its constant.
TEST(TerminalDevice, RunsAtExactlyTheRateAsked) {
  constexpr speed_t kAnyRate = 0010000;  // BOTHER of <asm/termbits.h>, which glibc leaves out
  struct Case {
    long rate;
    speed_t code;  // the termios constant, or kAnyRate for a rate that has none
  };
  const Case cases[] = {
      {7200, kAnyRate},   // halfway between 4800 and 9600
      {14400, kAnyRate},  // halfway between 9600 and 19200
      {16457, kAnyRate},  // 115200 over the divisor 7
      {1002, kAnyRate},   // 115200 over the divisor 115, rounded
      {300, B300},       {9600, B9600}, {19200, B19200},
  };
  PtyPair pty;
  Opened opened(pty);
  ASSERT_NE(opened.device, nullptr) << opened.error;
  for (const Case& c : cases) {
    EXPECT_EQ(opened.device->SetRate(c.rate), c.rate);
    EXPECT_EQ(BitRate(pty.master()), c.rate);
    EXPECT_EQ(OutputSpeed(pty.Modes()), c.code) << c.rate;
  }
}

TEST(TerminalDevice, CarriesBytesBothWaysAndTellsAHangUp) {
  PtyPair pty;
  Opened opened(pty);
  ASSERT_NE(opened.device, nullptr) << opened.error;
  uint8_t buffer[16];
  std::string why;
  EXPECT_EQ(opened.device->Read(buffer, sizeof buffer, &why), 0) << "nothing waits yet";
  ASSERT_TRUE(testing::WriteAllTo(pty.master(), std::string("\xC0\x00\r\n\x11", 5)));
  ASSERT_TRUE(testing::WaitReadable(opened.device->Fd(), testing::kPatienceMs));
  ASSERT_EQ(opened.device->Read(buffer, sizeof buffer, &why), 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 5), std::string("\xC0\x00\r\n\x11", 5))
      << "raw: no byte changed, none taken as a control";
  const uint8_t out[] = {'\n', 0xDB, 'x'};
  EXPECT_EQ(opened.device->Write(out, sizeof out, &why), 3);
  EXPECT_EQ(testing::ReadFor(pty.master(), 3, testing::kPatienceMs), "\n\xDBx");
  pty.CloseMaster();
  EXPECT_EQ(opened.device->Read(buffer, sizeof buffer, &why), -1);
  EXPECT_NE(why, "");
}

TEST(TerminalDevice, IsLockedAgainstASecondOpenUntilItIsClosed) {
  PtyPair pty;
  Opened first(pty);
  ASSERT_NE(first.device, nullptr) << first.error;
  const std::string lock_file = PtsLockFile(first.locks, pty);
  EXPECT_TRUE(Exists(lock_file));
  std::string error;
  EXPECT_EQ(OpenTerminalDevice(pty.slave_path(), first.options, &error), nullptr);
  EXPECT_EQ(error, "cannot open " + pty.slave_path() + ": locked by another program");
  EXPECT_TRUE(HeldByAnotherProgram(error));
  first.device.reset();
  EXPECT_FALSE(Exists(lock_file));
  EXPECT_NE(OpenTerminalDevice(pty.slave_path(), first.options, &error), nullptr) << error;
}

TEST(TerminalDevice, ALockFileOfARunningProcessRefusesTheOpenAndChangesNothing) {
  PtyPair pty;
  pty.SetModes(CookedAt1200(pty));
  ScratchDir locks;
  const std::string lock_file = PtsLockFile(locks, pty);
  std::ofstream(lock_file) << "         1\n";
  DeviceOptions options;
  options.lock_directory = locks.path();
  std::string error;
  EXPECT_EQ(OpenTerminalDevice(pty.slave_path(), options, &error), nullptr);
  EXPECT_EQ(error, "cannot open " + pty.slave_path() + ": locked by process 1 (" + lock_file + ")");
  EXPECT_TRUE(HeldByAnotherProgram(error));
  EXPECT_NE(pty.Modes().c_lflag & ICANON, 0u) << "the modes are as they were";
  unlink(lock_file.c_str());
  EXPECT_NE(OpenTerminalDevice(pty.slave_path(), options, &error), nullptr) << error;
}

// Opened by a link (as /dev/serial/by-id/ names an adapter), the device is locked under its
// own name, where another program that opened it by that name has its lock.
TEST(TerminalDevice, TheLockIsTheDevicesWhateverLinkLeadsToIt) {
  PtyPair pty;
  ScratchDir dir;
  const std::string link = dir.File("usb-TNC_A9K2PQ7R-if00-port0");
  ASSERT_EQ(symlink(pty.slave_path().c_str(), link.c_str()), 0);
  DeviceOptions options;
  options.lock_directory = dir.path();
  const std::string lock_file = PtsLockFile(dir, pty);
  std::string error;
  {
    std::unique_ptr<LinkDevice> device = OpenTerminalDevice(link, options, &error);
    ASSERT_NE(device, nullptr) << error;
    EXPECT_TRUE(Exists(lock_file));
    EXPECT_FALSE(Exists(dir.File("LCK..usb-TNC_A9K2PQ7R-if00-port0")));
  }
  std::ofstream(lock_file) << "         1\n";  // another program has the device
  EXPECT_EQ(OpenTerminalDevice(link, options, &error), nullptr);
  EXPECT_EQ(error, "cannot open " + link + ": locked by process 1 (" + lock_file + ")");
}

TEST(TerminalDevice, RefusesWhatItCannotOpenOrIsNoTerminal) {
  ScratchDir dir;
  const std::string file = dir.File("capture.kss");
  std::ofstream(file) << "not a tty";
  struct Case {
    std::string path, error;
  };
  const Case cases[] = {
      {"/nonexistent/ttyS9", "cannot open /nonexistent/ttyS9: No such file or directory"},
      {file, "cannot open " + file + ": not a terminal"},
      {"/dev/null", "cannot open /dev/null: not a terminal"},
      {dir.path(), "cannot open " + dir.path() + ": Is a directory"},
  };
  for (const Case& c : cases) {
    DeviceOptions options;
    options.lock_directory = dir.path();
    std::string error;
    EXPECT_EQ(OpenTerminalDevice(c.path, options, &error), nullptr) << c.path;
    EXPECT_EQ(error, c.error);
    EXPECT_FALSE(HeldByAnotherProgram(error)) << "nobody holds it";
  }
}

// Another program's hold is its lock, or EBUSY, which a device in another program's exclusive
// mode gives a second opener (root is let in, and meets the lock); any other failure is not.
TEST(TerminalDevice, HeldByAnotherProgramIsTheLockOrTheExclusiveMode) {
  struct Case {
    std::string error;
    bool held;
  };
  const Case cases[] = {
      {"cannot open /dev/ttyUSB0: locked by another program", true},
      {"cannot open /dev/ttyUSB0: locked by process 812 (/var/lock/LCK..ttyUSB0)", true},
      {"cannot open /dev/ttyUSB0: Device or resource busy", true},
      {"cannot open /dev/ttyUSB0: Permission denied", false},
      {"cannot lock /dev/ttyUSB0: No locks available", false},
      {"cannot connect to tcp:localhost:8001: Connection refused", false},
  };
  for (const Case& c : cases) EXPECT_EQ(HeldByAnotherProgram(c.error), c.held) << c.error;
}

TEST(TerminalDevice, ItsModesComeBackWhenTheProcessExits) {
  GTEST_FLAG_SET(death_test_style, "fast");
  PtyPair pty;
  pty.SetModes(CookedAt1200(pty));
  ScratchDir locks;
  const std::string lock_file = PtsLockFile(locks, pty);
  EXPECT_EXIT(
      {
        DeviceOptions options;
        options.lock_directory = locks.path();
        std::string error;
        LinkDevice* kept = OpenTerminalDevice(pty.slave_path(), options, &error).release();
        if (kept == nullptr || (pty.Modes().c_lflag & ICANON) || !Exists(lock_file)) std::exit(1);
        std::exit(3);  // as the terminal layer ends the program on a stop signal
      },
      ::testing::ExitedWithCode(3), "");
  EXPECT_NE(pty.Modes().c_lflag & ICANON, 0u);
  EXPECT_EQ(OutputSpeed(pty.Modes()), B1200);
  EXPECT_FALSE(Exists(lock_file));
}

}  // namespace
}  // namespace platform
