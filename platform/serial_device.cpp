#include "platform/serial_device.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/bit_rate.h"
#include "platform/uucp_lock.h"

namespace platform {

namespace {

struct RateCode {
  long rate;
  speed_t code;
};
constexpr RateCode kRates[] = {{50, B50},        {75, B75},       {110, B110},     {134, B134},
                               {150, B150},      {200, B200},     {300, B300},     {600, B600},
                               {1200, B1200},    {1800, B1800},   {2400, B2400},   {4800, B4800},
                               {9600, B9600},    {19200, B19200}, {38400, B38400}, {57600, B57600},
                               {115200, B115200}};

speed_t SpeedCode(long rate) {
  for (const RateCode& r : kRates)
    if (r.rate == rate) return r.code;
  return B9600;
}

std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

// Settings to put back at the exit of the process, for devices still open then. The exit
// path cannot reach the device objects, so the saved copies live here; each device adds
// itself on open and removes itself when it is destroyed.
struct SavedDevice {
  int fd = -1;
  termios modes{};
  bool has_lines = false;
  int lines = 0;
  std::string lock_path;  // the UUCP lock file to remove; empty for none
};

class ExitRestorer {
 public:
  static ExitRestorer& Get() {
    static ExitRestorer* restorer = new ExitRestorer;  // outlives every static destructor
    return *restorer;
  }
  void Add(const SavedDevice& device) {
    std::lock_guard guard(mutex_);
    static std::once_flag registered;
    std::call_once(registered, [] { std::atexit([] { Get().RestoreAll(); }); });
    for (SavedDevice& slot : devices_)
      if (slot.fd < 0) {
        slot = device;
        return;
      }
  }
  void Remove(int fd) {
    std::lock_guard guard(mutex_);
    for (SavedDevice& slot : devices_)
      if (slot.fd == fd) slot.fd = -1;
  }
  // Runs change unless the process is exiting (a device must then change nothing more).
  template <typename Change>
  void UnlessExiting(Change change) {
    std::lock_guard guard(mutex_);
    if (!exiting_) change();
  }

 private:
  void RestoreAll() {
    std::lock_guard guard(mutex_);
    exiting_ = true;
    for (SavedDevice& slot : devices_) {
      if (slot.fd < 0) continue;
      tcsetattr(slot.fd, TCSANOW, &slot.modes);
      if (slot.has_lines) ioctl(slot.fd, TIOCMSET, &slot.lines);
      if (!slot.lock_path.empty()) unlink(slot.lock_path.c_str());
    }
  }

  std::mutex mutex_;
  bool exiting_ = false;
  std::array<SavedDevice, 16> devices_{};
};

class TerminalDevice : public LinkDevice {
 public:
  TerminalDevice(int fd, const SavedDevice& saved) : fd_(fd), saved_(saved) {}
  ~TerminalDevice() override {
    ExitRestorer::Get().Remove(fd_);
    tcsetattr(fd_, TCSANOW, &saved_.modes);
    if (saved_.has_lines) ioctl(fd_, TIOCMSET, &saved_.lines);
    ioctl(fd_, TIOCNXCL);
    lock_.Release();
    // Unlocked before the close: a poll() still waiting on the descriptor in another thread
    // keeps the open file, and with it a flock, until it returns.
    flock(fd_, LOCK_UN);
    close(fd_);
  }

  // Takes the UUCP lock, has the settings put back at exit too, and makes the device raw.
  int Take(const DeviceOptions& options, const std::string& path, std::string* error);

  int Fd() const override { return fd_; }
  long Read(uint8_t* buffer, size_t size, std::string* reason) override;
  long Write(const uint8_t* data, size_t size, std::string* reason) override;
  void SetModemLines(bool dtr, bool rts) override;
  uint8_t ModemInputs() override;
  bool HasModemLines() const override { return has_lines_; }
  long SetRate(long bits_per_second) override;

 private:
  long SetStandardRate(long rate);

  int fd_;
  SavedDevice saved_;
  bool has_lines_ = true;  // until the device says it has none
  UucpLock lock_;
};

int TerminalDevice::Take(const DeviceOptions& options, const std::string& path,
                         std::string* error) {
  if (lock_.Acquire(options.lock_directory, path, error) != 0) return -1;
  saved_.lock_path = lock_.Path();
  ExitRestorer::Get().Add(saved_);
  termios raw = saved_.modes;
  cfmakeraw(&raw);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | CRTSCTS | HUPCL);
  raw.c_cflag |= CS8 | CLOCAL | CREAD;
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  int result = 0;
  ExitRestorer::Get().UnlessExiting([&] { result = tcsetattr(fd_, TCSANOW, &raw); });
  if (result != 0) {
    *error = SystemError("cannot set the modes");
    return -1;
  }
  return 0;
}

long TerminalDevice::Read(uint8_t* buffer, size_t size, std::string* reason) {
  return Transfer([&] { return read(fd_, buffer, size); }, "read", "hung up", reason);
}

long TerminalDevice::Write(const uint8_t* data, size_t size, std::string* reason) {
  return Transfer([&] { return write(fd_, data, size); }, "write", nullptr, reason);
}

void TerminalDevice::SetModemLines(bool dtr, bool rts) {
  if (!has_lines_) return;
  int lines = 0;
  if (ioctl(fd_, TIOCMGET, &lines) != 0) {
    has_lines_ = false;  // a pty has none
    return;
  }
  lines = dtr ? lines | TIOCM_DTR : lines & ~TIOCM_DTR;
  lines = rts ? lines | TIOCM_RTS : lines & ~TIOCM_RTS;
  ExitRestorer::Get().UnlessExiting([&] {
    if (ioctl(fd_, TIOCMSET, &lines) != 0) has_lines_ = false;
  });
}

uint8_t TerminalDevice::ModemInputs() {
  int lines = 0;
  if (!has_lines_ || ioctl(fd_, TIOCMGET, &lines) != 0) {
    has_lines_ = false;
    return kModemInputsWithoutLines;
  }
  uint8_t inputs = 0;
  if (lines & TIOCM_CTS) inputs |= 0x10;
  if (lines & TIOCM_DSR) inputs |= 0x20;
  if (lines & TIOCM_RNG) inputs |= 0x40;
  if (lines & TIOCM_CAR) inputs |= 0x80;
  return inputs;
}

// A rate that termios has a constant for is set by that constant, as other programs read it;
// any other exactly, or where the device takes no rate of its own, the nearest standard one.
long TerminalDevice::SetRate(long bits_per_second) {
  const long standard = NearestStandardRate(bits_per_second);
  long in_force = 0;
  ExitRestorer::Get().UnlessExiting([&] {
    in_force = standard == bits_per_second ? -1 : SetBitRate(fd_, bits_per_second);
    if (in_force < 0) in_force = SetStandardRate(standard);
  });
  return in_force;
}

long TerminalDevice::SetStandardRate(long rate) {
  termios modes;
  if (tcgetattr(fd_, &modes) != 0) return 0;
  cfsetispeed(&modes, SpeedCode(rate));
  cfsetospeed(&modes, SpeedCode(rate));
  if (tcsetattr(fd_, TCSANOW, &modes) != 0) return 0;
  const long in_force = BitRate(fd_);
  return in_force > 0 ? in_force : rate;
}

// Opens device and checks that it is a terminal nobody else has; the descriptor, or -1 with
// *error naming it by path, the name it was given as.
int OpenExclusive(const std::string& device, const std::string& path, std::string* error) {
  const int fd = open(device.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    *error = SystemError("cannot open " + path);
    return -1;
  }
  if (!isatty(fd)) {
    *error = "cannot open " + path + ": not a terminal";
  } else if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    *error = errno == EWOULDBLOCK ? "cannot open " + path + ": locked by another program"
                                  : SystemError("cannot lock " + path);
  } else {
    ioctl(fd, TIOCEXCL);  // further opens fail with EBUSY, except for root
    return fd;
  }
  close(fd);
  return -1;
}

}  // namespace

bool HeldByAnotherProgram(const std::string& error) {
  return error.find(": locked by ") != std::string::npos ||
         error.ends_with(std::string(": ") + std::strerror(EBUSY));
}

long NearestStandardRate(long rate) {
  long best = kRates[0].rate;
  for (const RateCode& r : kRates)
    if (std::labs(r.rate - rate) < std::labs(best - rate)) best = r.rate;
  return best;
}

std::unique_ptr<LinkDevice> OpenTerminalDevice(const std::string& path,
                                               const DeviceOptions& options, std::string* error) {
  // The lock is the device's, whatever name leads to it: a program that opened the device by
  // another name (/dev/ttyUSB0 for /dev/serial/by-id/...) looks for the same lock file.
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) == nullptr) {
    *error = SystemError("cannot open " + path);
    return nullptr;
  }
  const int fd = OpenExclusive(resolved, path, error);
  if (fd < 0) return nullptr;
  SavedDevice saved;
  saved.fd = fd;
  if (tcgetattr(fd, &saved.modes) != 0) {
    *error = SystemError("cannot read the modes of " + path);
    close(fd);
    return nullptr;
  }
  saved.has_lines = ioctl(fd, TIOCMGET, &saved.lines) == 0;
  auto device = std::make_unique<TerminalDevice>(fd, saved);
  std::string why;
  if (device->Take(options, resolved, &why) != 0) {
    *error = "cannot open " + path + ": " + why;
    return nullptr;
  }
  return device;
}

}  // namespace platform
