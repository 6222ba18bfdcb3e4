#include "platform/device_identity.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/serial_test_support.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using testing::PtyPair;
using testing::ScratchDir;

void Put(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

// A sysfs as the kernel lays it out for four character devices: an FTDI adapter (usb-serial,
// ttyUSB0 on interface 1-2:1.0 of device 1-2, below the root hub usb1, which has ids of its
// own), a CDC-ACM board without a serial number (ttyACM0), a serial port on the main board
// (ttyS0), and an entry that leads nowhere.
struct Sysfs {
  Sysfs() {
    const fs::path root = dir.path();
    const fs::path hub = root / "devices/pci0000:00/0000:00:14.0/usb1";
    Put(hub / "idVendor", "1d6b\n");
    Put(hub / "idProduct", "0002\n");
    Put(hub / "1-2/idVendor", "0403\n");
    Put(hub / "1-2/idProduct", "6001\n");
    Put(hub / "1-2/serial", "A9K2PQ7R\n");
    Put(hub / "1-2/1-2:1.0/bInterfaceNumber", "00\n");
    fs::create_directories(hub / "1-2/1-2:1.0/ttyUSB0/tty/ttyUSB0");
    Put(hub / "1-3/idVendor", "2341\n");
    Put(hub / "1-3/idProduct", "0043\n");
    fs::create_directories(hub / "1-3/1-3:1.0/tty/ttyACM0");
    fs::create_directories(root / "devices/platform/serial8250/tty/ttyS0");
    fs::create_directories(root / "dev/char");
    Link("188:0", "pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/ttyUSB0/tty/ttyUSB0");
    Link("166:0", "pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0/tty/ttyACM0");
    Link("4:64", "platform/serial8250/tty/ttyS0");
    Link("188:9", "pci0000:00/gone");
  }
  void Link(const std::string& entry, const std::string& device) {
    fs::create_directory_symlink("../../devices/" + device,
                                 fs::path(dir.path()) / "dev/char" / entry);
  }
  ScratchDir dir;
};

TEST(UsbIdentity, IsTheNearestUsbDeviceAboveTheCharacterDevice) {
  Sysfs sysfs;
  struct Case {
    unsigned major, minor;
    std::string identity;
  };
  const Case cases[] = {
      {188, 0, "0403:6001 A9K2PQ7R"},  // the adapter, not the root hub above it
      {166, 0, "2341:0043"},           // no serial number
      {4, 64, ""},                     // a serial port of the main board
      {188, 9, ""},                    // an entry that leads nowhere
      {136, 3, ""},                    // no entry: a pty
  };
  for (const Case& c : cases)
    EXPECT_EQ(UsbIdentity(c.major, c.minor, sysfs.dir.path()), c.identity)
        << c.major << ":" << c.minor;
  EXPECT_EQ(UsbIdentity(188, 0, sysfs.dir.File("none")), "") << "no sysfs";
}

TEST(IdentifyDevice, TellsWhatMayComeBackUnderAName) {
  ScratchDir dir;
  PtyPair pty;
  const std::string link = dir.File("tnc");
  ASSERT_EQ(symlink(pty.slave_path().c_str(), link.c_str()), 0);
  const std::string usb_named = dir.File("ttyUSB3");  // the kernel's name, but no sysfs entry
  Put(usb_named, "");
  struct Case {
    std::string name;
    ReturnRule rule;
  };
  const Case cases[] = {
      {"tcp:localhost:8001", ReturnRule::kAnyDevice},
      {link, ReturnRule::kAnyDevice},  // a link means whatever it points at
      {pty.slave_path(), ReturnRule::kNever},
      {usb_named, ReturnRule::kSameUsbDevice},
      {"/dev/null", ReturnRule::kAnyDevice},
  };
  for (const Case& c : cases) {
    const DeviceIdentity identity = IdentifyDevice(c.name, dir.File("no-sysfs"));
    EXPECT_EQ(identity.rule, c.rule) << c.name;
    EXPECT_EQ(identity.usb, "") << c.name;
  }
}

}  // namespace
}  // namespace platform
