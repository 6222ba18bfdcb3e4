// SIGINT and SIGTERM as something to look at and to wait for, instead of a handler that breaks
// into whatever runs: the program stops where it can stop cleanly (outputs flushed, the state
// written). A thread of its own takes the signals; should the program still not have ended a
// grace period after the first one (a database that does not answer while its writes wait), it
// calls the program's give-up, which ends the waiting. A second stop signal is told apart: a
// program that lets something finish before it stops ends that wait on it. SIGPIPE is ignored, so
// that a closed pipe is a failed write, told as such.
#ifndef PLATFORM_STOP_SIGNALS_H_
#define PLATFORM_STOP_SIGNALS_H_

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

class StopSignals {
 public:
  StopSignals() = default;
  ~StopSignals();  // ends the thread; the give-up is not called after this
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Blocks the two signals in the calling thread (call it before any other thread starts, so
  // that all of them inherit the mask) and starts the thread that takes them. 0, or -1 with
  // the system's reason in *error.
  int Open(std::string* error);
  // Readable from the first stop signal on (and staying so): for FileWatch::Wait.
  int fd() const { return event_fd_; }
  // Readable from the second stop signal on (and staying so): asked again, the program is
  // not to wait for anything more.
  int repeat_fd() const { return repeat_fd_; }
  // The number of the first stop signal that came, 0 while none did. Never waits.
  int Caught() const { return caught_.load(); }
  // give_up runs on the signals' thread once grace has passed since the first stop signal,
  // unless this is destroyed first.
  void SetGiveUp(std::chrono::milliseconds grace, std::function<void()> give_up);

 private:
  void Take();
  // The next stop signal's number; 0 when the timeout passed or the give-up changed, -1 when
  // the thread is to end. timeout_ms -1: none.
  int NextSignal(int timeout_ms);
  // Milliseconds until the give-up is due, -1 while there is none.
  int MillisUntilGiveUp(std::chrono::steady_clock::time_point came);
  // Calls the give-up once it is due: true then.
  bool GiveUpIfDue(std::chrono::steady_clock::time_point came);

  int signal_fd_ = -1;
  int event_fd_ = -1;   // written once a stop signal came
  int repeat_fd_ = -1;  // written once a second one came
  int quit_fd_ = -1;    // written when the thread is to end
  int wake_fd_ = -1;    // written when the give-up changes
  std::atomic<int> caught_{0};
  std::mutex mutex_;
  bool ending_now_ = false;
  std::chrono::milliseconds grace_{0};
  std::function<void()> give_up_;
  std::thread thread_;
};

}  // namespace platform

#endif  // PLATFORM_STOP_SIGNALS_H_
