// The console backend for a real terminal: draws the cell picture with ANSI sequences and
// reads the keyboard in raw mode. It takes the terminal over lazily, at the first Present or
// keyboard call, so a run that only prints text never changes the terminal modes, and gives it
// back on every way out: destruction, Close(), exit(), Ctrl-C and the stop signals.
//
// Stopping: Ctrl-C (byte 3 from the keyboard), SIGINT, SIGTERM and SIGHUP are noted and acted
// on at the next call of Present, ReadKey, KeyWaiting, WaitForKey or CheckStop: the terminal is
// given back and the process ends through std::exit(128 + signal number) (130 for Ctrl-C), so
// open stdio files are flushed and closed.
//
// Ctrl-Z from a terminal keyboard, and SIGTSTP, give the terminal back (modes, colours, cursor)
// and stop the process; when the shell continues it, raw mode is taken again and the whole
// picture redrawn. SIGQUIT, SIGABRT and the crash signals give the terminal back before the
// signal ends the process (see SignalCatcher).
//
// Standard input that is no terminal is read as keys through the same decoder; its end reads
// as ESC for ever. Standard output that is no terminal is drawn on as an 80 x 25 terminal.
#ifndef PLATFORM_TERMINAL_H_
#define PLATFORM_TERMINAL_H_

#include <chrono>
#include <deque>
#include <optional>
#include <string>

#include "platform/console.h"
#include "platform/key_decoder.h"
#include "platform/renderer.h"
#include "platform/terminal_caps.h"
#include "platform/tty.h"

namespace platform {

struct TerminalOptions {
  TerminalCaps caps;
  int input_fd = 0;
  int output_fd = 1;
  // How long an ESC may wait for the rest of a key's sequence before it counts as ESC alone.
  int escape_timeout_ms = 50;
  // While text is written without a look at the keyboard, the screen is shown this often.
  int refresh_interval_ms = 100;
};

// Capabilities from the process environment, on standard input and output.
TerminalOptions TerminalOptionsFromEnvironment();

class TerminalBackend : public ConsoleBackend {
 public:
  explicit TerminalBackend(const TerminalOptions& options);
  TerminalBackend(const TerminalBackend&) = delete;
  TerminalBackend& operator=(const TerminalBackend&) = delete;
  ~TerminalBackend() override { Close(); }

  // Gives the terminal back: draws the last picture presented, resets colours, shows the
  // cursor where the picture has it and restores the terminal modes and signal handlers. A
  // picture that is blank in the starting colours all over is not drawn: the terminal is
  // cleared in its own colours and the cursor left at the top left.
  // Does nothing if the terminal was never taken over; afterwards Present does nothing and
  // the keyboard reads as ended (ESC).
  void Close();
  // Gives the terminal back as Close() does, but with the cursor on a fresh line below the
  // picture, so that what is written next (a message, the shell's prompt) stands on a line of
  // its own under the last screen. Does nothing if the terminal was never taken over.
  void CloseBelowPicture();

  // What went wrong with the terminal, errno text included; empty when nothing did. The
  // backend carries on as well as it can (without raw mode, say) after such a failure.
  const std::string& Error() const { return error_; }

  int VideoMode() const override { return options_.caps.video_mode; }
  // Writes what changed since the last picture, in one write.
  void Present(const Picture& picture) override;
  // Rings the terminal bell with the next write.
  void Beep() override;
  int ReadKey() override;
  bool KeyWaiting() override;
  bool WaitForKey(int timeout_ms) override;
  Wake WaitForKeyOrReadable(int fd, int timeout_ms) override;
  void CheckStop() override;
  // Presents the picture if nothing was presented for the refresh interval.
  void Refresh(const Picture& picture) override;

 private:
  using TimePoint = std::chrono::steady_clock::time_point;

  void TakeOver();
  // What every foreground entry does first: take over, act on a stop, redraw after a resize.
  void Service();
  [[noreturn]] void Stop(int signal_number);
  // After a stop: raw mode again and the whole picture.
  void Resume();
  void CheckSize();
  void Redraw();
  void Flush();
  // Waits until a key is ready, other_fd (skipped when -1) is readable, or the deadline
  // passes (none: no limit).
  Wake AwaitKey(std::optional<TimePoint> deadline, int other_fd = -1);
  bool KeyReady() const { return !keys_.empty() || input_ended_; }
  int WaitBudgetMs(TimePoint now, std::optional<TimePoint> deadline) const;
  void ReadAvailableInput();
  void CollectKeys();

  TerminalOptions options_;
  bool taken_over_ = false;
  bool closed_ = false;
  bool below_picture_ = false;
  bool output_is_terminal_ = false;
  std::string error_;

  RawModeGuard raw_mode_;
  SignalCatcher signals_;

  Picture latest_;                // the last picture presented
  std::optional<Picture> shown_;  // what the terminal shows; nullopt: unknown
  TerminalState drawn_;           // where the renderer's bytes left the cursor and colours
  bool too_small_ = false;
  int columns_ = kScreenColumns;
  int rows_ = kScreenRows;
  std::string pending_output_;

  KeyDecoder decoder_;
  std::deque<int> keys_;
  bool input_ended_ = false;
  bool ctrl_c_seen_ = false;
  bool suspend_requested_ = false;  // Ctrl-Z typed
  TimePoint escape_deadline_{};
  TimePoint last_present_{};  // on the coarse clock
  unsigned writes_since_present_ = 0;
};

}  // namespace platform

#endif  // PLATFORM_TERMINAL_H_
