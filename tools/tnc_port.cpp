#include "tools/tnc_port.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/tty.h"

namespace tncsim {

namespace {

std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

bool WouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }

// Polls fds, whose last entry is the signal catcher's wake-up descriptor (or -1), and takes
// a wake-up that came, so that the next poll waits again: a window-size change reaches a
// simulator run beside the monitor in its terminal. False when nothing came.
bool PollWithWake(pollfd* fds, nfds_t count, int timeout_ms) {
  if (poll(fds, count, timeout_ms) <= 0) return false;  // entries of -1 are skipped
  const pollfd& wake = fds[count - 1];
  if (wake.fd >= 0 && wake.revents != 0) platform::WaitForInput(-1, wake.fd, 0);
  return true;
}

// Polls fd (skipped when -1) for events and wake_fd for input; fd's events that came.
short PollFor(int fd, short events, int wake_fd, int timeout_ms) {
  pollfd fds[2] = {{fd, events, 0}, {wake_fd, POLLIN, 0}};
  return PollWithWake(fds, 2, timeout_ms) ? fds[0].revents : 0;
}

// What both ports make of a read's or a write's result: the count, 0 for nothing now, or -1
// after the peer has left.
class DescriptorPort : public Port {
 public:
  long DroppedAtLeaving() const override { return dropped_; }

 protected:
  // end_is_leaving: a count of 0 means the peer has gone (a read), not a full line.
  long Result(ssize_t count, bool end_is_leaving) {
    if (count > 0 || (count == 0 && !end_is_leaving)) return count;
    if (count < 0 && WouldBlock()) return 0;
    Leave();
    return -1;
  }
  virtual void Leave() = 0;

  long dropped_ = 0;
};

class PtyPort : public DescriptorPort {
 public:
  PtyPort(int master, std::string name) : master_(master), name_(std::move(name)) {}
  ~PtyPort() override { close(master_); }

  const std::string& Name() const override { return name_; }
  bool PeerPresent() override {
    if (!present_) present_ = (PollFor(master_, POLLIN, -1, 0) & POLLHUP) == 0;
    return present_;
  }
  void Wait(bool want_write, int wake_fd, int timeout_ms) override {
    if (present_) {
      PollFor(master_, static_cast<short>(POLLIN | (want_write ? POLLOUT : 0)), wake_fd,
              timeout_ms);
    } else {
      // The master reports a hang-up until the slave is opened again, at once and every
      // time: so look again now and then rather than poll it.
      const bool short_wait = timeout_ms >= 0 && timeout_ms < kRecheckMs;
      PollFor(-1, 0, wake_fd, short_wait ? timeout_ms : kRecheckMs);
    }
  }
  // A read gives EIO once the last holder of the slave has closed it.
  long Read(uint8_t* buffer, size_t size) override {
    return Result(read(master_, buffer, size), true);
  }
  long Write(const uint8_t* data, size_t size) override {
    return Result(write(master_, data, size), false);
  }

 private:
  // What the master wrote stays in the slave's input until someone reads it, also after the
  // monitor has closed it; the next monitor must not get the last one's leftovers.
  void Leave() override {
    present_ = false;
    dropped_ = 0;
    const int slave = open(name_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave < 0) return;
    int unread = 0;
    if (ioctl(slave, FIONREAD, &unread) == 0) dropped_ = unread;
    tcflush(slave, TCIFLUSH);
    close(slave);  // the last close: the master reports the hang-up again
  }

  int master_;
  std::string name_;
  bool present_ = false;
};

class TcpPort : public DescriptorPort {
 public:
  TcpPort(int listener, std::string name) : listener_(listener), name_(std::move(name)) {}
  ~TcpPort() override {
    if (peer_ >= 0) close(peer_);
    close(listener_);
  }

  const std::string& Name() const override { return name_; }
  bool PeerPresent() override {
    if (peer_ < 0) peer_ = Accept();
    return peer_ >= 0;
  }
  void Wait(bool want_write, int wake_fd, int timeout_ms) override {
    pollfd fds[3] = {{listener_, POLLIN, 0},
                     {peer_, static_cast<short>(POLLIN | (want_write ? POLLOUT : 0)), 0},
                     {wake_fd, POLLIN, 0}};
    if (!PollWithWake(fds, 3, timeout_ms)) return;
    if (peer_ >= 0 && (fds[0].revents & POLLIN) != 0) RefuseWaiting();
  }
  // A read gives 0 when the peer has closed, an error when the connection broke.
  long Read(uint8_t* buffer, size_t size) override {
    return Result(recv(peer_, buffer, size, MSG_DONTWAIT), true);
  }
  long Write(const uint8_t* data, size_t size) override {
    return Result(send(peer_, data, size, MSG_DONTWAIT | MSG_NOSIGNAL), false);
  }

 private:
  int Accept() {
    const int peer = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (peer < 0) return -1;
    // Frames go in small paced batches; each should leave at once.
    const int on = 1;
    setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return peer;
  }
  // One peer at a time: a later one learns at once that the line is taken.
  void RefuseWaiting() {
    for (int other; (other = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;)
      close(other);
  }
  void Leave() override {
    int unsent = 0;
    dropped_ = ioctl(peer_, SIOCOUTQ, &unsent) == 0 ? unsent : 0;
    close(peer_);
    peer_ = -1;
  }

  int listener_;
  std::string name_;
  int peer_ = -1;
};

int OpenRawMaster(std::string* name, std::string* error) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master < 0) {
    *error = SystemError("cannot open a pty");
    return -1;
  }
  char path[128];
  termios modes;
  if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, path, sizeof path) != 0) {
    *error = SystemError("cannot set up the pty");
  } else if (tcgetattr(master, &modes) != 0 ||
             (cfmakeraw(&modes), tcsetattr(master, TCSANOW, &modes)) != 0) {
    // The master and the slave share their modes: raw here is raw for the monitor too.
    *error = SystemError("cannot make the pty raw");
  } else {
    *name = path;
    return master;
  }
  close(master);
  return -1;
}

}  // namespace

std::unique_ptr<Port> OpenPtyPort(std::string* error) {
  std::string name;
  const int master = OpenRawMaster(&name, error);
  if (master < 0) return nullptr;
  // Opened and closed once, the slave is in the state it is in after a monitor has left:
  // the master reports a hang-up, so no peer is taken to be there before one opens it.
  const int slave = open(name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) {
    *error = SystemError("cannot open " + name);
    close(master);
    return nullptr;
  }
  close(slave);
  return std::make_unique<PtyPort>(master, name);
}

std::unique_ptr<Port> ListenTcpPort(int tcp_port, std::string* error) {
  const std::string where = "127.0.0.1:" + std::to_string(tcp_port);
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listener < 0) {
    *error = SystemError("cannot make a socket");
    return nullptr;
  }
  const int on = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(tcp_port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 4) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    *error = SystemError("cannot listen on " + where);
    close(listener);
    return nullptr;
  }
  return std::make_unique<TcpPort>(listener,
                                   "tcp:127.0.0.1:" + std::to_string(ntohs(address.sin_port)));
}

}  // namespace tncsim
