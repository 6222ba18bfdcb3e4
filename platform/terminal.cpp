#include "platform/terminal.h"

#include <time.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/renderer.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCtrlC = 3;
constexpr int kCtrlZ = 26;
// Colours back to the user's and the cursor on: all the signal path has time to write.
constexpr std::string_view kReleaseSequence = "\x1b[0m\x1b[?25h";

// The backend holding the terminal, so that exit() from anywhere gives the terminal back.
TerminalBackend* g_active = nullptr;

// Cells are two bytes without padding, so the whole screen compares as one block.
static_assert(sizeof(Cell) == 2);
bool SamePicture(const Picture& a, const Picture& b) {
  return a.cursor_column == b.cursor_column && a.cursor_row == b.cursor_row &&
         a.cursor_visible == b.cursor_visible &&
         std::memcmp(a.cells.data(), b.cells.data(), sizeof a.cells) == 0;
}

void ReleaseAtExit() {
  if (g_active != nullptr) g_active->Close();
}

// The monotonic clock to the last timer tick: good enough for the refresh interval, and cheap
// enough to read after every write of text.
Clock::time_point CoarseNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return Clock::time_point(std::chrono::duration_cast<Clock::duration>(
      std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec)));
}

RenderStyle StyleOf(const TerminalCaps& caps) {
  return RenderStyle{caps.utf8, caps.video_mode == kMonoTextMode, caps.erase_paints_background};
}

}  // namespace

TerminalOptions TerminalOptionsFromEnvironment() {
  TerminalOptions options;
  options.caps = DecideTerminalCaps(TerminalEnvironmentFromProcess());
  return options;
}

TerminalBackend::TerminalBackend(const TerminalOptions& options)
    : options_(options), decoder_(options.caps.utf8) {}

void TerminalBackend::TakeOver() {
  if (taken_over_ || closed_) return;
  taken_over_ = true;
  output_is_terminal_ = IsTerminal(options_.output_fd);
  std::string error;
  if (signals_.Install(options_.output_fd, kReleaseSequence, &error) != 0) error_ = error;
  if (IsTerminal(options_.input_fd) && raw_mode_.Apply(options_.input_fd, &error) != 0)
    error_ = error;
  static bool release_registered = false;
  if (!release_registered) {
    std::atexit(ReleaseAtExit);
    release_registered = true;
  }
  g_active = this;
  CheckSize();
  Redraw();
}

void TerminalBackend::Close() {
  if (closed_) return;
  closed_ = true;
  if (!taken_over_) return;
  RenderStyle style = StyleOf(options_.caps);
  if (too_small_) {
    // An 80-column picture would be garbled here; its text stays readable as plain lines.
    RenderPlainText(latest_, style, &pending_output_);
    pending_output_ += kReleaseSequence;
  } else if (!below_picture_ && IsBlankInStartColours(latest_, style)) {
    // The screen was cleared at the end: the terminal's own colours, not grey on black.
    RenderDefaultClear(&pending_output_);
  } else {
    RenderPicture(shown_ ? &*shown_ : nullptr, latest_, style, &pending_output_, &drawn_);
    RenderRelease(latest_, &pending_output_);
    if (below_picture_) pending_output_ += "\r\n";
  }
  Flush();
  raw_mode_.Restore();
  signals_.Uninstall();
  if (g_active == this) g_active = nullptr;
}

void TerminalBackend::Service() {
  TakeOver();
  if (suspend_requested_) {
    suspend_requested_ = false;
    // The shell's prompt goes on a line of its own below the picture, not over it; the
    // whole picture is drawn again on the way back.
    pending_output_ += "\x1b[" + std::to_string(too_small_ ? rows_ : kScreenRows) + ";1H\r\n";
    Flush();
    drawn_ = TerminalState{};
    signals_.Suspend();  // returns once the shell has continued the program
  }
  if (signals_.TakeResume()) Resume();
  CheckStop();
  if (signals_.TakeResize()) {
    CheckSize();
    Redraw();
    Flush();
  }
}

void TerminalBackend::CheckStop() {
  if (!taken_over_ || closed_) return;
  if (int signal_number = signals_.StopSignal(); signal_number != 0) Stop(signal_number);
  if (ctrl_c_seen_) Stop(SIGINT);
}

void TerminalBackend::CloseBelowPicture() {
  if (!taken_over_ || closed_) return;
  below_picture_ = true;
  latest_.cursor_column = 1;
  latest_.cursor_row = kScreenRows;
  Close();
}

void TerminalBackend::Stop(int signal_number) {
  // An interrupted run keeps its last screen readable, with the shell's prompt below it.
  CloseBelowPicture();
  std::exit(128 + signal_number);
}

void TerminalBackend::Resume() {
  std::string error;
  if (raw_mode_.Reapply(&error) != 0 && error_.empty()) error_ = error;
  // Whatever the shell wrote meanwhile is on the terminal now: the whole picture again.
  CheckSize();
  Redraw();
  Flush();
}

void TerminalBackend::CheckSize() {
  columns_ = kScreenColumns;
  rows_ = kScreenRows;
  // Output that is no terminal (a file, /dev/null) is an 80 x 25 screen; it is never asked.
  if (output_is_terminal_ && !TerminalSize(options_.output_fd, &columns_, &rows_)) {
    columns_ = kScreenColumns;
    rows_ = kScreenRows;
  }
  too_small_ = columns_ < kScreenColumns || rows_ < kScreenRows;
}

void TerminalBackend::Redraw() {
  if (too_small_) {
    RenderSizeMessage(columns_, rows_, &pending_output_);
    shown_.reset();
    drawn_ = TerminalState{};
  } else {
    RenderPicture(nullptr, latest_, StyleOf(options_.caps), &pending_output_, &drawn_);
    shown_ = latest_;
  }
}

void TerminalBackend::Flush() {
  if (pending_output_.empty()) return;
  if (WriteAll(options_.output_fd, pending_output_) != 0 && error_.empty())
    error_ = std::string("cannot write to the terminal: ") + std::strerror(errno);
  pending_output_.clear();
}

void TerminalBackend::Present(const Picture& picture) {
  if (closed_) return;
  latest_ = picture;
  Service();
  // Most presents come before a look at the keyboard, with nothing drawn since the last.
  if (!too_small_ && !(shown_ && SamePicture(*shown_, latest_))) {
    RenderPicture(shown_ ? &*shown_ : nullptr, latest_, StyleOf(options_.caps), &pending_output_,
                  &drawn_);
    shown_ = latest_;
  }
  Flush();
  last_present_ = CoarseNow();
  writes_since_present_ = 0;
}

void TerminalBackend::Refresh(const Picture& picture) {
  // The clock is read at the first write after a picture and at every 16th after it: text
  // comes in far shorter pieces than the interval, and a write costs less than the clock.
  if (!taken_over_ || writes_since_present_++ % 16 != 0) return;
  const auto interval = std::chrono::milliseconds(options_.refresh_interval_ms);
  if (CoarseNow() - last_present_ >= interval) Present(picture);
}

void TerminalBackend::Beep() {
  if (!closed_) pending_output_.push_back('\a');
}

int TerminalBackend::ReadKey() {
  if (closed_ || AwaitKey(std::nullopt) != Wake::kKey || keys_.empty()) return kEscape;
  int key = keys_.front();
  keys_.pop_front();
  return key;
}

bool TerminalBackend::KeyWaiting() { return closed_ || AwaitKey(Clock::now()) == Wake::kKey; }

bool TerminalBackend::WaitForKey(int timeout_ms) {
  if (closed_) return true;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms > 0 ? timeout_ms : 0);
  return AwaitKey(deadline) == Wake::kKey;
}

Wake TerminalBackend::WaitForKeyOrReadable(int fd, int timeout_ms) {
  if (closed_) return Wake::kKey;
  std::optional<TimePoint> deadline;
  if (timeout_ms >= 0) deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  return AwaitKey(deadline, fd);
}

Wake TerminalBackend::AwaitKey(std::optional<TimePoint> deadline, int other_fd) {
  bool looked = false;
  for (;;) {
    Service();
    Flush();
    if (KeyReady()) return Wake::kKey;
    TimePoint now = Clock::now();
    if (decoder_.Pending() && now >= escape_deadline_) {
      decoder_.Timeout();
      CollectKeys();
      continue;
    }
    // Look at the input at least once, even when the deadline has passed already.
    if (looked && deadline && now >= *deadline) return Wake::kTimeout;
    looked = true;
    int input_fd = input_ended_ ? -1 : options_.input_fd;
    const WaitResult woke =
        WaitForInput(input_fd, signals_.WakeFd(), WaitBudgetMs(now, deadline), other_fd);
    // The terminal showed the latest picture all through the wait: the interval of the
    // refresh counts from the waking, so the first write after it is not a picture of its own.
    if (writes_since_present_ == 0) last_present_ = CoarseNow();
    switch (woke) {
      case WaitResult::kReadable:
        ReadAvailableInput();
        break;
      case WaitResult::kOtherReadable:
        return Wake::kDescriptor;
      default:  // a signal (acted on above) or the time is up (checked above)
        break;
    }
  }
}

int TerminalBackend::WaitBudgetMs(TimePoint now, std::optional<TimePoint> deadline) const {
  std::optional<TimePoint> until = deadline;
  if (decoder_.Pending() && (!until || escape_deadline_ < *until)) until = escape_deadline_;
  if (!until) return -1;
  if (*until <= now) return 0;
  // Rounded up: waking a little early would only mean another round through poll().
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(*until - now).count();
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

void TerminalBackend::ReadAvailableInput() {
  unsigned char buffer[256];
  long count = ReadInput(options_.input_fd, buffer, sizeof buffer);
  if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
  if (count <= 0) {
    // End of input (or a terminal that has gone): a held ESC counts, then ESC for ever.
    input_ended_ = true;
    decoder_.Timeout();
    CollectKeys();
    return;
  }
  for (long i = 0; i < count; ++i) decoder_.Feed(buffer[i]);
  CollectKeys();
  if (decoder_.Pending())
    escape_deadline_ = Clock::now() + std::chrono::milliseconds(options_.escape_timeout_ms);
}

void TerminalBackend::CollectKeys() {
  while (decoder_.HasKey()) {
    int key = decoder_.TakeKey();
    if (key == kCtrlC) {
      ctrl_c_seen_ = true;
      continue;
    }
    // As the terminal's suspend key would, had raw mode not made it a byte; input that is no
    // terminal has no shell to go back to, and there it stays a key.
    if (key == kCtrlZ && raw_mode_.Applied()) {
      suspend_requested_ = true;
      continue;
    }
    keys_.push_back(key);
  }
}

}  // namespace platform
