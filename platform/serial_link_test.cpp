#include "platform/serial_link.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "platform/bit_rate.h"
#include "platform/serial_test_support.h"

namespace platform {
namespace {

using testing::kPatienceMs;
using testing::PtyPair;
using testing::ScratchDir;
using testing::TcpListener;

constexpr uint16_t kCom1 = 0x3F8;

// Stands in for a driver on COM1: DTR, RTS and OUT2 up, received-data interrupt on, and a
// handler that keeps every byte.
struct UartReader {
  static void Serve(void* context) {
    UartReader& reader = *static_cast<UartReader*>(context);
    if ((reader.pc.ReadUart(kCom1 + uart::kInterruptId) & 0x06) == uart::kCauseReceivedData)
      reader.bytes.push_back(static_cast<char>(reader.pc.ReadUart(kCom1 + uart::kData)));
    reader.pc.SendEndOfInterrupt(0x64);
  }
  explicit UartReader(PcModel& model) : pc(model) {
    pc.SetVector(0x0C, {Serve, this});
    pc.WriteUart(kCom1 + uart::kInterruptEnable, uart::kEnableReceivedData);
    SetLines(true);
    pc.WriteInterruptMask(pc.ReadInterruptMask() & ~0x10);
  }
  void SetLines(bool up) { pc.WriteUart(kCom1 + uart::kModemControl, up ? 0x0B : uart::kOut2); }
  // What the handler kept so far, taken with interrupts held off.
  std::string Take() {
    pc.HoldInterrupts();
    std::string got;
    got.swap(bytes);
    pc.RestoreInterrupts();
    return got;
  }
  void SetDivisor(uint16_t divisor) {
    pc.WriteUart(kCom1 + uart::kLineControl, uart::kDivisorAccess);
    pc.WriteUart(kCom1 + uart::kData, divisor & 0xFF);
    pc.WriteUart(kCom1 + uart::kInterruptEnable, divisor >> 8);
    pc.WriteUart(kCom1 + uart::kLineControl, 0x03);
  }

  PcModel& pc;
  std::string bytes;
};

// A link machine with its lock files in a scratch directory.
struct Machine {
  explicit Machine(LinkOptions options = LinkOptions()) : links(WithLocks(options, locks)) {}
  static LinkOptions WithLocks(LinkOptions options, const ScratchDir& dir) {
    options.device.lock_directory = dir.path();
    return options;
  }
  // Waits, up to timeout_ms, until done() holds; looks again whenever the links wake the
  // foreground, and every 10 ms.
  bool Until(const std::function<bool()>& done, int timeout_ms = kPatienceMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      testing::WaitReadable(links.WakeFd(), 10);
      links.DrainWakeups();
    }
    return true;
  }
  // Bytes the reader kept, until there are count of them.
  std::string Receive(UartReader& reader, size_t count) {
    std::string got;
    Until([&] {
      got += reader.Take();
      return got.size() >= count;
    });
    return got;
  }
  LinkState State() { return links.Status(1).state; }

  ScratchDir locks;
  SerialLinks links;
};

// Writes each byte to the transmit holding register once the link has taken the last.
std::string Transmit(Machine& m, const std::string& bytes, int far_end) {
  for (char c : bytes) {
    m.Until([&] { return !m.links.Model().UartState(0).HoldingFull(); });
    m.links.Model().WriteUart(kCom1, static_cast<uint8_t>(c));
  }
  return testing::ReadFor(far_end, bytes.size(), kPatienceMs);
}

int FailToResolve(const char*, const char*, const addrinfo*, addrinfo**) { return EAI_NONAME; }

// Counts the PC's timer ticks, so that a test can let a number of them pass: the link tries
// a lost device again only at a tick.
struct TickCounter {
  static void Count(void* context) { ++static_cast<TickCounter*>(context)->ticks; }
  explicit TickCounter(PcModel& pc) { pc.SetVector(kTimerTickVector, {Count, this}); }
  std::atomic<int> ticks{0};
};

// Ticks and retries a hundred times as fast as the PC's, for the tests that wait for many.
LinkOptions Fast() {
  LinkOptions options;
  options.tick_interval = std::chrono::milliseconds(2);
  options.retry_interval = std::chrono::milliseconds(4);
  return options;
}

// The device number of a character device.
dev_t DeviceNumber(const std::string& path) {
  struct stat node;
  return stat(path.c_str(), &node) == 0 ? node.st_rdev : 0;
}

// A sysfs tree in a scratch directory in which the character device of that number sits below
// a USB device with the given vendor, product and serial number, as a USB serial adapter does.
// The entry changes at once, so that a link never reads it half made.
void PlugInAdapter(const ScratchDir& sysfs, dev_t device, const std::string& serial) {
  namespace fs = std::filesystem;
  const fs::path usb = fs::path(sysfs.path()) / "devices" / "usb1" / ("1-" + serial);
  fs::create_directories(usb / "1-1:1.0" / "ttyUSB0" / "tty" / "ttyUSB0");
  std::ofstream(usb / "idVendor") << "0403\n";
  std::ofstream(usb / "idProduct") << "6001\n";
  std::ofstream(usb / "serial") << serial << "\n";
  const fs::path entry = fs::path(sysfs.path()) / "dev" / "char" /
                         (std::to_string(major(device)) + ":" + std::to_string(minor(device)));
  fs::create_directories(entry.parent_path());
  fs::path staged = entry;
  staged += ".new";
  fs::remove(staged);
  fs::create_directory_symlink("../../devices/usb1/1-" + serial + "/1-1:1.0/ttyUSB0/tty/ttyUSB0",
                               staged);
  fs::rename(staged, entry);
}

TEST(SerialLinks, ARefusedOpenSaysWhyAndChangesNothing) {
  ScratchDir dir;
  const std::string file = dir.File("notes.txt");
  std::ofstream(file) << "x";
  int closed_port;
  {
    TcpListener gone;
    closed_port = gone.port();
  }
  const std::string refused = "tcp:127.0.0.1:" + std::to_string(closed_port);
  struct Case {
    int port;
    std::string device, error;
    bool resolver_fails = false;
  };
  const Case cases[] = {
      {1, "/nonexistent/ttyUSB0", "cannot open /nonexistent/ttyUSB0: No such file or directory"},
      {2, file, "cannot open " + file + ": not a terminal"},
      {1, refused, "cannot connect to " + refused + ": Connection refused"},
      {3, "tcp:tnc.example:8001", "cannot resolve tcp:tnc.example:8001: Name or service not known",
       true},
      {4, "tcp:8001", "tcp:8001: not of the form tcp:HOST:PORT with a port from 1 to 65535"},
      {0, "/dev/ptmx", "there is no serial port 0"},
      {5, "/dev/ptmx", "there is no serial port 5"},
  };
  for (const Case& c : cases) {
    LinkOptions options;
    if (c.resolver_fails) options.device.resolve = FailToResolve;
    Machine m(options);
    std::string error;
    EXPECT_EQ(m.links.Open(c.port, c.device, &error), -1) << c.device;
    EXPECT_EQ(error, c.error);
    const LinkStatus status = m.links.Status(c.port);
    EXPECT_EQ(status.state, LinkState::kClosed) << c.device;
    EXPECT_EQ(status.changes, 0u) << c.device;
    EXPECT_FALSE(testing::WaitReadable(m.links.WakeFd(), 0)) << c.device;
    EXPECT_EQ(m.links.Close(c.port), -1) << "not open";
  }
}

TEST(SerialLinks, APtyLinkCarriesBytesBothWaysFollowsTheDivisorAndIsGivenBack) {
  PtyPair pty;
  termios cooked = pty.Modes();
  cooked.c_lflag |= ICANON | ECHO;
  cfsetospeed(&cooked, B1200);
  cfsetispeed(&cooked, B1200);
  pty.SetModes(cooked);
  Machine m;
  UartReader reader(m.links.Model());
  std::string error;
  ASSERT_EQ(m.links.Open(1, pty.slave_path(), &error), 0) << error;
  EXPECT_TRUE(testing::WaitReadable(m.links.WakeFd(), 0)) << "the state changed";
  LinkStatus status = m.links.Status(1);
  EXPECT_EQ(status.state, LinkState::kUp);
  EXPECT_EQ(status.device, pty.slave_path());
  EXPECT_EQ(status.changes, 1u);
  EXPECT_EQ(pty.Modes().c_lflag & (ICANON | ECHO), 0u);
  EXPECT_EQ(m.links.Model().UartState(0).ModemStatus() & 0xF0, 0xB0) << "a pty: CTS, DSR, DCD";

  reader.SetDivisor(12);
  EXPECT_TRUE(m.Until([&] {
    const termios modes = pty.Modes();
    return cfgetospeed(&modes) == B9600;
  }));

  ASSERT_TRUE(testing::WriteAllTo(pty.master(), std::string("\xC0\x00tlm\xC0", 6)));
  EXPECT_EQ(m.Receive(reader, 6), std::string("\xC0\x00tlm\xC0", 6));
  EXPECT_EQ(Transmit(m, "KISS ON\r", pty.master()), "KISS ON\r");

  SerialLinks other(Machine::WithLocks(LinkOptions(), m.locks));
  EXPECT_EQ(other.Open(1, pty.slave_path(), &error), -1);
  EXPECT_EQ(error, "cannot open " + pty.slave_path() + ": locked by another program");
  EXPECT_EQ(m.links.Open(1, pty.slave_path(), &error), -1);
  EXPECT_EQ(error, "serial port 1 is open already");

  EXPECT_EQ(m.links.Close(1), 0);
  status = m.links.Status(1);
  EXPECT_EQ(status.state, LinkState::kClosed);
  EXPECT_EQ(status.changes, 2u);
  const termios after = pty.Modes();
  EXPECT_EQ(after.c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));
  EXPECT_EQ(cfgetospeed(&after), B1200);
  EXPECT_EQ(other.Open(1, pty.slave_path(), &error), 0) << error;
}

TEST(SerialLinks, NothingReachesTheUartWhileDtrAndRtsAreLow) {
  PtyPair pty;
  Machine m;
  UartReader reader(m.links.Model());
  reader.SetLines(false);
  std::string error;
  ASSERT_EQ(m.links.Open(1, pty.slave_path(), &error), 0) << error;
  ASSERT_TRUE(testing::WriteAllTo(pty.master(), "held"));
  EXPECT_FALSE(m.Until([&] { return !reader.bytes.empty(); }, 200));
  EXPECT_EQ(reader.Take(), "");
  reader.SetLines(true);
  EXPECT_EQ(m.Receive(reader, 4), "held");
}

// The foreground asleep with nothing to send: no tick runs until one is due. The first bytes
// after the quiet are read at once, the next read waits for the second tick to come, and
// with nothing more the ticks stop again; awake, the foreground has every tick.
TEST(SerialLinks, TheTickSleepsWithTheForegroundWhileNothingIsDue) {
  PtyPair pty;
  Machine m(Fast());
  UartReader reader(m.links.Model());
  reader.pc.WriteUart(kCom1 + uart::kModemControl, 0x0F);  // all up, as the driver's tick has them
  TickCounter counter(m.links.Model());
  std::string error;
  ASSERT_EQ(m.links.Open(1, pty.slave_path(), &error), 0) << error;
  ASSERT_TRUE(m.Until([&] { return counter.ticks >= 3; }));

  m.links.LetTickSleep(true);
  int seen = counter.ticks;
  // Fifty tick times; one tick may have been under way.
  EXPECT_FALSE(m.Until([&] { return counter.ticks > seen + 1; }, 100)) << "no tick while quiet";

  seen = counter.ticks;
  ASSERT_TRUE(testing::WriteAllTo(pty.master(), "abc"));
  EXPECT_EQ(m.Receive(reader, 3), "abc");
  EXPECT_TRUE(m.Until([&] { return counter.ticks > seen; })) << "the tick the next read waits for";
  seen = counter.ticks;
  EXPECT_FALSE(m.Until([&] { return counter.ticks > seen + 2; }, 100)) << "quiet again";

  m.links.LetTickSleep(false);
  seen = counter.ticks;
  EXPECT_TRUE(m.Until([&] { return counter.ticks >= seen + 20; }));
}

// Whatever may need a tick keeps them coming while the foreground sleeps: modem control not
// all up (the tick handler raises it), a lost device (tried again at a tick).
TEST(SerialLinks, TheTickGoesOnWhileSomethingMayNeedIt) {
  for (const bool lose_the_device : {false, true}) {
    auto pty = std::make_unique<PtyPair>();
    Machine m(Fast());
    UartReader reader(m.links.Model());
    reader.pc.WriteUart(kCom1 + uart::kModemControl, lose_the_device ? 0x0F : 0x0B);
    TickCounter counter(m.links.Model());
    std::string error;
    ASSERT_EQ(m.links.Open(1, pty->slave_path(), &error), 0) << error;
    if (lose_the_device) {
      pty->CloseMasterKeepingNumber();
      ASSERT_TRUE(m.Until([&] { return m.State() != LinkState::kUp; }));
    }
    m.links.LetTickSleep(true);
    const int seen = counter.ticks;
    EXPECT_TRUE(m.Until([&] { return counter.ticks >= seen + 20; })) << lose_the_device;
  }
}

TEST(SerialLinks, APtyThatGoesAwayIsReportedLostAndComesBackByItself) {
  ScratchDir dir;
  const std::string path = dir.File("tnc");  // as udev names a device by a link
  auto first = std::make_unique<PtyPair>();
  ASSERT_EQ(symlink(first->slave_path().c_str(), path.c_str()), 0);
  Machine m;
  UartReader reader(m.links.Model());
  std::string error;
  ASSERT_EQ(m.links.Open(1, path, &error), 0) << error;
  ASSERT_TRUE(testing::WriteAllTo(first->master(), "one"));
  EXPECT_EQ(m.Receive(reader, 3), "one");

  first->CloseMasterKeepingNumber();
  ASSERT_TRUE(m.Until([&] { return m.State() == LinkState::kLost; }));
  const LinkStatus lost = m.links.Status(1);
  EXPECT_EQ(lost.reason, path + ": hung up");
  EXPECT_EQ(lost.changes, 2u);
  EXPECT_EQ(m.links.Model().UartState(0).ModemStatus() & 0xF0, 0) << "no device, no lines";

  PtyPair second;
  const std::string staged = dir.File("staged");
  ASSERT_EQ(symlink(second.slave_path().c_str(), staged.c_str()), 0);
  ASSERT_EQ(rename(staged.c_str(), path.c_str()), 0);
  ASSERT_TRUE(m.Until([&] { return m.State() == LinkState::kBack; }));
  const LinkStatus back = m.links.Status(1);
  EXPECT_EQ(back.reason, "");
  EXPECT_EQ(back.changes, 3u);
  EXPECT_TRUE(back.held);
  EXPECT_EQ(second.Modes().c_lflag & ICANON, 0u) << "raw again";
  // Nothing from the device that is back reaches the UART before Resume; sending goes on.
  ASSERT_TRUE(testing::WriteAllTo(second.master(), "two"));
  EXPECT_EQ(Transmit(m, "ok", second.master()), "ok");
  EXPECT_FALSE(m.Until([&] { return !reader.bytes.empty(); }, 200));
  EXPECT_EQ(m.links.Resume(1), 0);
  EXPECT_FALSE(m.links.Status(1).held);
  EXPECT_EQ(m.links.Resume(1), -1) << "nothing held any more";
  EXPECT_EQ(m.Receive(reader, 3), "two");
}

TEST(SerialLinks, ATcpLinkCarriesBytesAndOutlivesItsPeer) {
  auto tnc = std::make_unique<TcpListener>();
  const int port = tnc->port();
  Machine m;
  UartReader reader(m.links.Model());
  std::string error;
  ASSERT_EQ(m.links.Open(1, tnc->DeviceName(), &error), 0) << error;
  int peer = tnc->Accept(kPatienceMs);
  ASSERT_GE(peer, 0);
  EXPECT_EQ(m.links.Model().UartState(0).ModemStatus() & 0x10, 0x10) << "CTS asserted";
  EXPECT_EQ(Transmit(m, "\xC0\xFF\xC0", peer), "\xC0\xFF\xC0");

  // The last bytes before the peer goes are delivered before the loss is reported.
  ASSERT_TRUE(testing::WriteAllTo(peer, "bye"));
  tnc.reset();
  ASSERT_TRUE(m.Until([&] { return m.State() == LinkState::kLost; }));
  EXPECT_EQ(reader.Take(), "bye");
  EXPECT_EQ(m.links.Status(1).reason,
            "tcp:127.0.0.1:" + std::to_string(port) + ": closed by the peer");

  // Attempts that fail say why, in the system's words alone.
  ASSERT_TRUE(m.Until([&] { return m.links.Status(1).retry_failure != ""; }));
  EXPECT_EQ(m.links.Status(1).retry_failure, "Connection refused");
  EXPECT_EQ(m.State(), LinkState::kLost);

  tnc = std::make_unique<TcpListener>(port);
  ASSERT_EQ(tnc->port(), port);
  peer = tnc->Accept(kPatienceMs);
  ASSERT_GE(peer, 0);
  ASSERT_TRUE(m.Until([&] { return m.State() == LinkState::kBack; }));
  EXPECT_EQ(m.links.Status(1).retry_failure, "");
  ASSERT_TRUE(testing::WriteAllTo(peer, "again"));
  EXPECT_EQ(m.links.Resume(1), 0);
  EXPECT_EQ(m.Receive(reader, 5), "again");
}

// A pty named directly is gone for good when it goes: its number goes to the next pty that
// any program opens, which the link must leave alone.
TEST(SerialLinks, APtyNamedDirectlyIsGoneForGoodAndItsNumberLeftAlone) {
  auto first = std::make_unique<PtyPair>();
  const std::string path = first->slave_path();
  Machine m(Fast());
  UartReader reader(m.links.Model());
  TickCounter counter(m.links.Model());
  std::string error;
  ASSERT_EQ(m.links.Open(1, path, &error), 0) << error;
  first->CloseMasterKeepingNumber();
  ASSERT_TRUE(m.Until([&] { return m.State() == LinkState::kGone; }));
  EXPECT_EQ(m.links.Status(1).reason, path + ": hung up");

  first.reset();
  std::vector<std::unique_ptr<PtyPair>> others;
  std::unique_ptr<PtyPair> reused = testing::PtyWithNumberOf(path, kPatienceMs, &others);
  if (reused == nullptr) GTEST_SKIP() << "another program took " << path;
  const int seen = counter.ticks;
  ASSERT_TRUE(m.Until([&] { return counter.ticks >= seen + 50; }));  // a hundred retry times
  EXPECT_NE(reused->Modes().c_lflag & ICANON, 0u) << "never opened: still cooked";
  EXPECT_EQ(m.State(), LinkState::kGone);
  EXPECT_EQ(m.links.Status(1).changes, 2u);
}

// A USB serial adapter comes back only as itself: another adapter under its name is left
// alone (not even opened) and told, until the one lost is back. The pty stands in for the
// adapter, and a sysfs tree built here gives it its USB identity.
TEST(SerialLinks, AUsbAdapterIsTakenBackOnlyWithItsOwnIdentity) {
  ScratchDir sysfs;
  auto first = std::make_unique<PtyPair>();
  const std::string path = first->slave_path();
  const dev_t number = DeviceNumber(path);  // the next pty under the name has it too
  ASSERT_NE(number, 0u);
  PlugInAdapter(sysfs, number, "A9K2PQ7R");
  LinkOptions options = Fast();
  options.device.sysfs_root = sysfs.path();
  Machine m(options);
  UartReader reader(m.links.Model());
  std::string error;
  ASSERT_EQ(m.links.Open(1, path, &error), 0) << error;
  first->CloseMasterKeepingNumber();  // no other test's pty under the adapter's name
  ASSERT_TRUE(m.Until([&] { return m.State() == LinkState::kLost; }));

  // Another adapter under the name: in sysfs before its device appears, which the link may
  // open as soon as it is there.
  PlugInAdapter(sysfs, number, "B7Q1ZZ02");
  first.reset();
  std::vector<std::unique_ptr<PtyPair>> others;
  std::unique_ptr<PtyPair> reused = testing::PtyWithNumberOf(path, kPatienceMs, &others);
  if (reused == nullptr) GTEST_SKIP() << "another program took " << path;
  ASSERT_TRUE(m.Until([&] { return m.links.Status(1).other_device; }));
  EXPECT_EQ(m.State(), LinkState::kLost);
  EXPECT_NE(reused->Modes().c_lflag & ICANON, 0u) << "another adapter is not opened";

  PlugInAdapter(sysfs, number, "A9K2PQ7R");
  ASSERT_TRUE(m.Until([&] { return m.State() == LinkState::kBack; }));
  EXPECT_FALSE(m.links.Status(1).other_device);
  EXPECT_EQ(reused->Modes().c_lflag & ICANON, 0u) << "raw: taken";
}

// The divisor asks for a rate that termios has no constant for; the device runs at it, and
// the status says so.
TEST(SerialLinks, TheDeviceRunsAtTheRateTheDivisorAsks) {
  PtyPair pty;
  Machine m;
  UartReader reader(m.links.Model());
  std::string error;
  ASSERT_EQ(m.links.Open(1, pty.slave_path(), &error), 0) << error;
  reader.SetDivisor(16);  // 7200 bit/s
  ASSERT_TRUE(m.Until([&] { return m.links.Status(1).rate_asked != 0; }));
  EXPECT_EQ(m.links.Status(1).rate_asked, 7200);
  EXPECT_EQ(m.links.Status(1).rate_in_force, 7200);
  EXPECT_EQ(BitRate(pty.master()), 7200);
}

}  // namespace
}  // namespace platform
