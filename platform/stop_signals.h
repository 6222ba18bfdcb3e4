// SIGINT and SIGTERM as something to look at and to wait for, instead of a handler that breaks
// into whatever runs: the program stops where it can stop cleanly (outputs flushed, the state
// written). SIGPIPE is ignored, so that a closed pipe is a failed write, told as such.
#ifndef PLATFORM_STOP_SIGNALS_H_
#define PLATFORM_STOP_SIGNALS_H_

#include <string>

namespace platform {

class StopSignals {
 public:
  StopSignals() = default;
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Blocks the two signals in the calling thread (call it before any thread starts, so that
  // all of them inherit the mask) and opens the descriptor they are read from. 0, or -1 with
  // the system's reason in *error.
  int Open(std::string* error);
  // Readable once a stop signal is waiting: for FileWatch::Wait.
  int fd() const { return fd_; }
  // The number of the first stop signal that came, 0 while none did. Never waits.
  int Caught();

 private:
  int fd_ = -1;
  int caught_ = 0;
};

}  // namespace platform

#endif  // PLATFORM_STOP_SIGNALS_H_
