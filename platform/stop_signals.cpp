#include "platform/stop_signals.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

StopSignals::~StopSignals() {
  if (fd_ >= 0) close(fd_);
}

int StopSignals::Open(std::string* error) {
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  signal(SIGPIPE, SIG_IGN);
  if (pthread_sigmask(SIG_BLOCK, &stops, nullptr) == 0)
    fd_ = signalfd(-1, &stops, SFD_NONBLOCK | SFD_CLOEXEC);
  if (fd_ >= 0) return 0;
  *error = std::string("cannot take the stop signals: ") + std::strerror(errno);
  return -1;
}

int StopSignals::Caught() {
  signalfd_siginfo info;
  while (caught_ == 0 && fd_ >= 0 && read(fd_, &info, sizeof info) == sizeof info)
    caught_ = static_cast<int>(info.ssi_signo);
  return caught_;
}

}  // namespace platform
