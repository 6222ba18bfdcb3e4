// The far end of a serial link: a terminal device (serial port, USB adapter, pty) or a TCP
// connection to a TNC served over TCP, behind one small interface; and how a port number
// names its device.
#ifndef PLATFORM_LINK_DEVICE_H_
#define PLATFORM_LINK_DEVICE_H_

#include <netdb.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace platform {

// The modem inputs of a device that has none (a pty, a TCP connection), as the UART's
// modem status has them: CTS, DSR and DCD asserted.
constexpr uint8_t kModemInputsWithoutLines = 0x10 | 0x20 | 0x80;

class LinkDevice {
 public:
  virtual ~LinkDevice() = default;  // gives the device back as it was found

  // The descriptor to poll: readable when bytes or the end arrived, writable when Write
  // takes more.
  virtual int Fd() const = 0;
  // Reads at most size bytes of what has arrived: the count, 0 when nothing waits, -1 when
  // the device has gone (*reason says how, with the system's words).
  virtual long Read(uint8_t* buffer, size_t size, std::string* reason) = 0;
  // Writes what the device takes now: the count (0 when it is full), -1 when it has gone.
  virtual long Write(const uint8_t* data, size_t size, std::string* reason) = 0;
  // DTR and RTS; ignored by a device without modem lines.
  virtual void SetModemLines(bool dtr, bool rts) = 0;
  // CTS, DSR, RI and DCD as the UART's modem-status bits 0x10, 0x20, 0x40, 0x80.
  virtual uint8_t ModemInputs() = 0;
  // false once the device is known to have no modem lines: its inputs never change.
  virtual bool HasModemLines() const = 0;
  // Sets the bit rate; returns the rate the device runs at then (a device may refuse the one
  // asked and keep another), 0 for a device without one.
  virtual long SetRate(long bits_per_second) = 0;
};

// For the devices: runs a read or write of a non-blocking descriptor, again after a signal,
// and gives its result as Read and Write do. end is the reason for a read of nothing (the far
// end has gone); nullptr for a write.
template <typename Call>
long Transfer(Call call, const char* what, const char* end, std::string* reason) {
  for (;;) {
    const ssize_t count = call();
    if (count > 0) return static_cast<long>(count);
    if (count == 0) {
      if (end == nullptr) return 0;
      *reason = end;
      return -1;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    *reason = std::string(what) + ": " + std::strerror(errno);
    return -1;
  }
}

using Resolver = int (*)(const char* host, const char* service, const addrinfo* hints,
                         addrinfo** result);

struct DeviceOptions {
  // Where UUCP lock files go; a directory that is missing or not writable means no lock file.
  std::string lock_directory = "/var/lock";
  std::string sysfs_root = "/sys";  // where the USB identity of a device is read
  int connect_timeout_ms = 2000;
  Resolver resolve = ::getaddrinfo;  // results are freed with freeaddrinfo
};

// A device name split: a path, or tcp:HOST:PORT (HOST may be [IPv6]).
struct DeviceAddress {
  bool tcp = false;
  std::string path;
  std::string host;
  std::string port;
};

// Returns 0, or -1 with *error naming what is wrong; *address is set only on success.
int ParseDeviceName(const std::string& name, DeviceAddress* address, std::string* error);

// Whether name is meant for a TCP connection (it starts with tcp:), well formed or not.
bool IsTcpName(const std::string& name);

// The device of port 1 to 4: the value of its environment variable STATMON_COMn when that is
// set and not empty (environment_value, nullptr when unset), else /dev/ttyS0 to /dev/ttyS3.
std::string DeviceForPort(int port, const char* environment_value);
// The same from the process environment.
std::string DeviceForPortFromEnvironment(int port);

// Opens the named device for a link: raw, locked against other programs, its settings saved
// for the destructor (and for the exit of the process). nullptr with *error, which names the
// device and gives the system's reason, when it cannot be had.
std::unique_ptr<LinkDevice> OpenLinkDevice(const std::string& name, const DeviceOptions& options,
                                           std::string* error);

}  // namespace platform

#endif  // PLATFORM_LINK_DEVICE_H_
