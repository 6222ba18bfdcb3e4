/*
 * Opens a TCP connection and wraps it as a LinkDevice. The resolver's addresses are tried in
 * order, each with a non-blocking connect whose wait is bounded by poll, and the first socket that
 * connects goes to a TcpDevice, which owns and closes it. Reads and writes both go through
 * Transfer, which turns the socket call's result into a count or a reason.
 */
#include "platform/tcp_device.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

class TcpDevice : public LinkDevice {
 public:
  explicit TcpDevice(int fd) : fd_(fd) {}
  ~TcpDevice() override { close(fd_); }

  int Fd() const override { return fd_; }
  long Read(uint8_t* buffer, size_t size, std::string* reason) override;
  long Write(const uint8_t* data, size_t size, std::string* reason) override;
  void SetModemLines(bool, bool) override {}
  uint8_t ModemInputs() override { return kModemInputsWithoutLines; }
  bool HasModemLines() const override { return false; }
  long SetRate(long) override { return 0; }

 private:
  int fd_;
};

long TcpDevice::Read(uint8_t* buffer, size_t size, std::string* reason) {
  // An orderly end from the peer is reported as a failure with this text, while an empty socket
  // reads as 0 bytes.
  return Transfer([&] { return recv(fd_, buffer, size, 0); }, "receive", "closed by the peer",
                  reason);
}

long TcpDevice::Write(const uint8_t* data, size_t size, std::string* reason) {
  // MSG_NOSIGNAL makes a send to a closed connection fail with EPIPE instead of raising SIGPIPE.
  return Transfer([&] { return send(fd_, data, size, MSG_NOSIGNAL); }, "send", nullptr, reason);
}

// A connected non-blocking socket, or -1 with errno set.
int Connect(const addrinfo& address, int timeout_ms) {
  const int fd = socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                        address.ai_protocol);
  if (fd < 0) return -1;
  int result = connect(fd, address.ai_addr, address.ai_addrlen);
  // A non-blocking connect usually reports EINPROGRESS and finishes later; the socket then turns
  // writable.
  if (result != 0 && errno == EINPROGRESS) {
    pollfd wait{fd, POLLOUT, 0};
    int ready;
    while ((ready = poll(&wait, 1, timeout_ms)) < 0 && errno == EINTR) {
    }
    int failure = ready == 0 ? ETIMEDOUT : 0;
    socklen_t length = sizeof failure;
    // Writable does not mean connected: a refused connection wakes the poll too, and SO_ERROR
    // tells the two apart.
    if (ready > 0) getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &length);
    errno = failure;
    result = failure == 0 ? 0 : -1;
  }
  if (result != 0) {
    // close may overwrite errno, which the caller reads for its message.
    const int saved = errno;
    close(fd);
    errno = saved;
    return -1;
  }
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);  // frames are small and wanted now
  return fd;
}

}  // namespace

std::unique_ptr<LinkDevice> OpenTcpDevice(const std::string& name, const std::string& host,
                                          const std::string& port, const DeviceOptions& options,
                                          std::string* error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const int resolved = options.resolve(host.c_str(), port.c_str(), &hints, &found);
  if (resolved != 0) {
    *error = "cannot resolve " + name + ": " + gai_strerror(resolved);
    return nullptr;
  }
  int fd = -1;
  // Stands only if the list is empty; otherwise the message gives the failure of the last address
  // tried.
  int failure = ECONNREFUSED;
  for (const addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
    // The timeout applies to each address: with 1000 ms, two silent addresses can take about 2000
    // ms.
    fd = Connect(*a, options.connect_timeout_ms);
    if (fd < 0) failure = errno;
  }
  // Freed only after the loop, since a points into this list.
  freeaddrinfo(found);
  if (fd < 0) {
    *error = "cannot connect to " + name + ": " + std::strerror(failure);
    return nullptr;
  }
  return std::make_unique<TcpDevice>(fd);
}

}  // namespace platform
