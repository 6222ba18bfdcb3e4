#include "platform/stop_signals.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace platform {

namespace {

void Raise(int fd) {
  const uint64_t one = 1;
  while (write(fd, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void CloseFd(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

}  // namespace

StopSignals::~StopSignals() {
  if (thread_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      ending_now_ = true;
    }
    ending_.notify_all();
    Raise(quit_fd_);
    thread_.join();
  }
  CloseFd(&signal_fd_);
  CloseFd(&event_fd_);
  CloseFd(&quit_fd_);
}

int StopSignals::Open(std::string* error) {
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  signal(SIGPIPE, SIG_IGN);
  if (pthread_sigmask(SIG_BLOCK, &stops, nullptr) == 0) {
    signal_fd_ = signalfd(-1, &stops, SFD_CLOEXEC);
    event_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    quit_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  }
  if (signal_fd_ < 0 || event_fd_ < 0 || quit_fd_ < 0) {
    *error = std::string("cannot take the stop signals: ") + std::strerror(errno);
    return -1;
  }
  thread_ = std::thread([this] { Take(); });
  return 0;
}

void StopSignals::SetGiveUp(std::chrono::milliseconds grace, std::function<void()> give_up) {
  {
    std::lock_guard lock(mutex_);
    grace_ = grace;
    give_up_ = std::move(give_up);
  }
  ending_.notify_all();
}

void StopSignals::Take() {
  pollfd fds[2] = {{signal_fd_, POLLIN, 0}, {quit_fd_, POLLIN, 0}};
  signalfd_siginfo info;
  for (;;) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if ((fds[1].revents & POLLIN) != 0) return;
    if (read(signal_fd_, &info, sizeof info) == sizeof info) break;
  }
  const auto came = std::chrono::steady_clock::now();
  caught_.store(static_cast<int>(info.ssi_signo));
  Raise(event_fd_);
  // Later signals stay in the signal descriptor: the first one counts.
  std::unique_lock lock(mutex_);
  while (!ending_now_) {
    if (!give_up_) {
      ending_.wait(lock);
      continue;
    }
    if (std::chrono::steady_clock::now() >= came + grace_) {
      give_up_();  // under the lock: SetGiveUp waits for it
      return;
    }
    ending_.wait_until(lock, came + grace_);
  }
}

}  // namespace platform
