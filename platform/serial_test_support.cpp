/*
 * Gives the serial tests real far ends to talk to: pseudo-terminal pairs, a loopback TCP listener
 * and a scratch directory, with timed reads and complete writes on their descriptors. The classes
 * own their descriptors or directory and release them on destruction. Their constructors report no
 * error: a failed setup shows as an empty path or a closed descriptor.
 */
#include "platform/serial_test_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace platform::testing {

// A hang-up or error counts as readable too, since poll() returns above 0 for it; the read that
// follows then tells which. A signal restarts the wait with the full timeout.
bool WaitReadable(int fd, int timeout_ms) {
  pollfd wait{fd, POLLIN, 0};
  int ready;
  while ((ready = poll(&wait, 1, timeout_ms)) < 0 && errno == EINTR) {
  }
  return ready > 0;
}

// Returns fewer than count bytes when the deadline passes, the far end closes or a read fails. The
// deadline covers the whole call, so bytes that trickle in don't extend it.
std::string ReadFor(int fd, size_t count, int timeout_ms) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  std::string got;
  while (got.size() < count) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || !WaitReadable(fd, static_cast<int>(left))) break;
    char chunk[4096];
    // Never asks for more than is still missing, so later bytes stay queued for the next call.
    const ssize_t n = read(fd, chunk, std::min(sizeof chunk, count - got.size()));
    if (n <= 0 && !(n < 0 && (errno == EAGAIN || errno == EINTR))) break;
    if (n > 0) got.append(chunk, static_cast<size_t>(n));
  }
  return got;
}

bool WriteAllTo(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd wait{fd, POLLOUT, 0};
      poll(&wait, 1, 1000);
    } else {
      return false;
    }
  }
  return true;
}

PtyPair::PtyPair() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
  char name[64];
  if (ptsname_r(master_, name, sizeof name) == 0) slave_path_ = name;
}

termios PtyPair::Modes() const {
  termios modes{};
  // On Linux the master's descriptor reports the slave's settings, so the slave need not be opened
  // to see them.
  tcgetattr(master_, &modes);
  return modes;
}

void PtyPair::SetModes(const termios& modes) { tcsetattr(master_, TCSANOW, &modes); }

PtyPair::~PtyPair() {
  CloseMaster();
  if (number_holder_ >= 0) close(number_holder_);
}

void PtyPair::CloseMaster() {
  if (master_ >= 0) close(master_);
  master_ = -1;
}

// The slave must be opened before the master closes: while it is open, the kernel gives the pty's
// number to no other pty.
void PtyPair::CloseMasterKeepingNumber() {
  if (master_ >= 0 && number_holder_ < 0)
    number_holder_ = open(slave_path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  CloseMaster();
}

// Relies on the kernel handing out the lowest free number. With 7 wanted, a 5 and then a 6 are
// kept in fillers so that the next pty gets 7; a 9 means that 7 is still taken, so it is released
// and tried again.
std::unique_ptr<PtyPair> PtyWithNumberOf(const std::string& slave_path, int timeout_ms,
                                         std::vector<std::unique_ptr<PtyPair>>* fillers) {
  auto number = [](const std::string& path) {
    return std::atoi(path.c_str() + path.rfind('/') + 1);
  };
  const int wanted = number(slave_path);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    auto pty = std::make_unique<PtyPair>();
    const int got = number(pty->slave_path());
    if (got == wanted) return pty;
    if (got < wanted) {
      fillers->push_back(std::move(pty));
      continue;
    }
    pty.reset();  // the number is not free yet: look again shortly
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return nullptr;
}

TcpListener::TcpListener(int port) {
  listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  // Allows listening again on a port whose earlier connections still linger in TIME_WAIT.
  setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listen_fd_, 4) != 0) {
    Close();
    return;
  }
  // With port 0 the kernel picks a free port at bind, so the number is read back.
  socklen_t length = sizeof address;
  getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
}

TcpListener::~TcpListener() { Close(); }

int TcpListener::Accept(int timeout_ms) {
  if (listen_fd_ < 0 || !WaitReadable(listen_fd_, timeout_ms)) return -1;
  // The listener keeps one connection: a new one closes the last, whose descriptor the caller must
  // no longer use.
  CloseConnection();
  connection_ = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
  return connection_;
}

void TcpListener::CloseConnection() {
  if (connection_ >= 0) close(connection_);
  connection_ = -1;
}

void TcpListener::Close() {
  CloseConnection();
  if (listen_fd_ >= 0) close(listen_fd_);
  listen_fd_ = -1;
}

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "serial-XXXXXX").string();
  const char* made = mkdtemp(pattern.data());
  path_ = made != nullptr ? made : "";
}

ScratchDir::~ScratchDir() {
  // With an error code, remove_all reports failure without throwing out of the destructor.
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

}  // namespace platform::testing
