/*
 * Blocks SIGINT and SIGTERM and has one thread read them from a signalfd, so no handler interrupts
 * the program. The first signal is stored and announced on one eventfd, later ones on another;
 * neither is ever read here, so both stay readable. After the first signal the same thread waits
 * out the grace period and runs the give-up. Two more eventfds wake its poll, when the give-up
 * changes and when the object is destroyed.
 */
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
      // Set under the lock, so a give-up in progress finishes first and a later one finds the flag
      // and does not run. The join comes before the closes because the thread still polls these
      // descriptors.
      std::lock_guard lock(mutex_);
      ending_now_ = true;
    }
    Raise(quit_fd_);
    thread_.join();
  }
  CloseFd(&signal_fd_);
  CloseFd(&event_fd_);
  CloseFd(&repeat_fd_);
  CloseFd(&quit_fd_);
  CloseFd(&wake_fd_);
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
    repeat_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    quit_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  }
  if (signal_fd_ < 0 || event_fd_ < 0 || repeat_fd_ < 0 || quit_fd_ < 0 || wake_fd_ < 0) {
    *error = std::string("cannot take the stop signals: ") + std::strerror(errno);
    return -1;
  }
  // Started after the mask is set, so this thread inherits it. On the failure path above, the
  // destructor closes whatever was opened.
  thread_ = std::thread([this] { Take(); });
  return 0;
}

void StopSignals::SetGiveUp(std::chrono::milliseconds grace, std::function<void()> give_up) {
  {
    std::lock_guard lock(mutex_);
    grace_ = grace;
    give_up_ = std::move(give_up);
  }
  Raise(wake_fd_);
}

void StopSignals::Take() {
  int first = 0;
  // A 0 here only means that SetGiveUp woke the poll; the wait for a first signal goes on.
  while ((first = NextSignal(-1)) == 0) {
  }
  if (first < 0) return;
  const auto came = std::chrono::steady_clock::now();
  // Stored before the eventfd is raised, so whoever wakes on fd() finds the number in Caught().
  caught_.store(first);
  Raise(event_fd_);
  bool given_up = false;
  for (;;) {
    const int next = NextSignal(given_up ? -1 : MillisUntilGiveUp(came));
    if (next < 0) return;
    if (next > 0) Raise(repeat_fd_);  // the number of the first one is what counts
    if (next == 0 && !given_up) given_up = GiveUpIfDue(came);
  }
}

int StopSignals::NextSignal(int timeout_ms) {
  pollfd fds[3] = {{signal_fd_, POLLIN, 0}, {quit_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
  for (;;) {
    const int ready = poll(fds, 3, timeout_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || (fds[1].revents & POLLIN) != 0) return -1;
    if ((fds[2].revents & POLLIN) != 0) {
      uint64_t count;
      // Reading resets the counter; otherwise the next poll would return at once, again and again.
      if (read(wake_fd_, &count, sizeof count) < 0) return -1;
    }
    signalfd_siginfo info;
    if ((fds[0].revents & POLLIN) != 0 && read(signal_fd_, &info, sizeof info) == sizeof info)
      return static_cast<int>(info.ssi_signo);
    return 0;
  }
}

int StopSignals::MillisUntilGiveUp(std::chrono::steady_clock::time_point came) {
  std::lock_guard lock(mutex_);
  if (!give_up_) return -1;
  const auto left = came + grace_ - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero()) return 0;
  // Rounded up: 0.4 ms left gives 1, where truncation would give 0 and poll would spin until the
  // time is reached.
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

bool StopSignals::GiveUpIfDue(std::chrono::steady_clock::time_point came) {
  std::lock_guard lock(mutex_);
  if (ending_now_ || !give_up_ || std::chrono::steady_clock::now() < came + grace_) return false;
  // The mutex is not recursive, so the give-up must not call SetGiveUp itself.
  give_up_();  // under the lock: SetGiveUp waits for it
  return true;
}

}  // namespace platform
