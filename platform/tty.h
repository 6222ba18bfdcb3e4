// The operating-system side of the terminal: terminal modes, window size, the stop and resize
// signals, and waiting for input. Nothing else in the terminal layer touches termios, signals
// or poll.
#ifndef PLATFORM_TTY_H_
#define PLATFORM_TTY_H_

#include <string>
#include <string_view>

namespace platform {

bool IsTerminal(int fd);

// The size of the terminal on fd in character cells. Returns false, leaving both untouched,
// when fd is no terminal or the terminal does not say.
bool TerminalSize(int fd, int* columns, int* rows);

// Save, stage, apply, restore of one terminal's modes. While applied, input is raw: no echo,
// no line editing, no signal keys (Ctrl-C arrives as byte 3), no XON/XOFF, no CR/NL
// translation; a read after poll() returns what has arrived. Output processing is left alone.
// The saved modes are also restored by the signal path (SignalCatcher), so only one guard
// may be applied at a time in a process.
class RawModeGuard {
 public:
  RawModeGuard() = default;
  RawModeGuard(const RawModeGuard&) = delete;
  RawModeGuard& operator=(const RawModeGuard&) = delete;
  ~RawModeGuard() { Restore(); }

  // Returns 0, or -1 with *error saying why (errno text included) and nothing changed.
  int Apply(int fd, std::string* error);
  // Puts the saved modes back; does nothing when not applied.
  void Restore();
  // After a stop: takes the terminal's modes as they are now for the ones to restore (the user
  // may have changed them meanwhile) and applies raw input again; if they are still the raw
  // modes applied, changes nothing. Does nothing when not applied; -1 with *error as for
  // Apply, and then nothing is applied.
  int Reapply(std::string* error);
  bool Applied() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Catches, while installed (one catcher per process):
// - the stop signals SIGINT, SIGTERM and SIGHUP: noted, the saved terminal modes restored at
//   once, WaitForInput woken. A second one while the first is still pending restores the
//   modes, writes the release sequence to the output and ends the process at once (_exit)
//   with 128 + the number of the first;
// - SIGWINCH: noted for TakeResize, WaitForInput woken;
// - SIGTSTP: the saved modes restored and the release sequence written, then the process
//   stops by the default action; when it is continued, the handler is back in place and the
//   resumption noted for TakeResume (SIGCONT notes it too), WaitForInput woken;
// - SIGQUIT, SIGABRT and the crash signals SIGSEGV, SIGBUS, SIGFPE and SIGILL: the saved modes
//   restored and the release sequence written, then the signal raised again with the
//   disposition it had before the catcher, so that the process ends as the signal ends it
//   (core dump included). One that was ignored before stays ignored.
// SIGPIPE is ignored: a write to a closed pipe fails with EPIPE instead. Handlers do only what
// is safe in a signal handler (no stdio, no allocation).
class SignalCatcher {
 public:
  SignalCatcher() = default;
  SignalCatcher(const SignalCatcher&) = delete;
  SignalCatcher& operator=(const SignalCatcher&) = delete;
  ~SignalCatcher() { Uninstall(); }

  // output_fd gets release_sequence (at most 63 bytes) when a handler lets go of the terminal.
  // Returns 0, or -1 with *error set and nothing installed.
  int Install(int output_fd, std::string_view release_sequence, std::string* error);
  // Puts the previous handlers back; a pending stop is forgotten.
  void Uninstall();

  // The first stop signal caught (SIGINT, SIGTERM or SIGHUP), or 0.
  int StopSignal() const;
  // True once for each run of window-size changes.
  bool TakeResize();
  // True once for each run of continuations after a stop (or SIGCONT alone).
  bool TakeResume();
  // Stops the process as SIGTSTP does (the terminal given back first, see above); returns
  // when the process is continued. Does nothing when not installed.
  void Suspend();
  // Readable while a caught signal has not been waited for; -1 when not installed.
  int WakeFd() const;

 private:
  bool installed_ = false;
};

enum class WaitResult { kReadable, kTimeout, kSignal, kOtherReadable };

// Waits until fd (skipped when -1) is readable, a caught signal arrives (wake_fd, skipped when
// -1, becomes readable; it is drained), other_fd (skipped when -1) is readable, or timeout_ms
// milliseconds pass (-1: no limit; 0: only look). End of input and hang-up count as readable.
// When several are ready at once, a signal comes first, then fd, then other_fd; other_fd is
// left as it is, for its owner to drain.
WaitResult WaitForInput(int fd, int wake_fd, int timeout_ms, int other_fd = -1);

// Reads at most size bytes of what has arrived on fd. Returns the count, 0 at end of input,
// -1 on an error (errno set).
long ReadInput(int fd, unsigned char* buffer, unsigned long size);

// Writes all of data, waiting out interruptions and a full non-blocking descriptor. Returns
// 0, or -1 on an error (errno set), with part of data possibly written.
int WriteAll(int fd, std::string_view data);

}  // namespace platform

#endif  // PLATFORM_TTY_H_
