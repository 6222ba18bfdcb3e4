#include "platform/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// Shared with the signal handlers, so they live outside any object. Only one guard and one
// catcher exist at a time.
termios g_saved_modes;
termios g_raw_modes;                    // what Apply set
volatile sig_atomic_t g_saved_fd = -1;  // whose modes g_saved_modes holds; -1 none
volatile sig_atomic_t g_stop_signal = 0;
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_resumed = 0;
int g_wake_read = -1;
int g_wake_write = -1;
int g_output_fd = -1;
char g_release[64];
size_t g_release_length = 0;

void OnStopSignal(int signal_number);
void OnResize(int signal_number);
void OnSuspend(int signal_number);
void OnResume(int signal_number);
void OnFatalSignal(int signal_number);

struct Caught {
  int signal_number;
  void (*handler)(int);
};
constexpr Caught kCaught[] = {
    {SIGINT, OnStopSignal},   {SIGTERM, OnStopSignal},  {SIGHUP, OnStopSignal},
    {SIGWINCH, OnResize},     {SIGTSTP, OnSuspend},     {SIGCONT, OnResume},
    {SIGQUIT, OnFatalSignal}, {SIGABRT, OnFatalSignal}, {SIGSEGV, OnFatalSignal},
    {SIGBUS, OnFatalSignal},  {SIGFPE, OnFatalSignal},  {SIGILL, OnFatalSignal},
};
constexpr size_t kCaughtCount = sizeof kCaught / sizeof kCaught[0];
struct sigaction g_previous[kCaughtCount];
struct sigaction g_installed[kCaughtCount];
// A reader of standard output that goes away must not end the program before its captures
// are flushed: writes then fail with EPIPE instead.
struct sigaction g_previous_pipe;

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cflag == b.c_cflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

std::string ErrorText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

void RestoreSavedModes() {
  int fd = g_saved_fd;
  if (fd >= 0) tcsetattr(fd, TCSANOW, &g_saved_modes);
}

void Wake() {
  if (g_wake_write >= 0 && write(g_wake_write, "!", 1) < 0) {
    // The pipe is full: a wake-up is pending anyway.
  }
}

// The terminal as the user had it: modes, colours, cursor.
void LetGoOfTheTerminal() {
  RestoreSavedModes();
  if (g_output_fd >= 0 && write(g_output_fd, g_release, g_release_length) < 0) {
  }
}

size_t IndexOf(int signal_number) {
  size_t i = 0;
  while (i < kCaughtCount && kCaught[i].signal_number != signal_number) ++i;
  return i;
}

void OnStopSignal(int signal_number) {
  int saved_errno = errno;
  if (g_stop_signal != 0) {
    // The program did not get round to the first one: let go of the terminal and end now.
    LetGoOfTheTerminal();
    _exit(128 + g_stop_signal);
  }
  g_stop_signal = signal_number;
  // Back to the user's modes at once, so that a second Ctrl-C is a signal again even if the
  // program is busy and slow to notice this one.
  RestoreSavedModes();
  Wake();
  errno = saved_errno;
}

void NoteAndWake(volatile sig_atomic_t* flag) {
  int saved_errno = errno;
  *flag = 1;
  Wake();
  errno = saved_errno;
}

void OnResize(int) { NoteAndWake(&g_resized); }
void OnResume(int) { NoteAndWake(&g_resumed); }

void OnSuspend(int signal_number) {
  int saved_errno = errno;
  LetGoOfTheTerminal();
  // Stop as if nothing caught the signal: raised under the default action while it is held
  // off, then let through; the process stops inside sigprocmask and goes on from there.
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(signal_number, &stop, nullptr);
  raise(signal_number);
  sigset_t suspend, held;
  sigemptyset(&suspend);
  sigaddset(&suspend, signal_number);
  sigprocmask(SIG_UNBLOCK, &suspend, &held);
  sigprocmask(SIG_SETMASK, &held, nullptr);
  sigaction(signal_number, &g_installed[IndexOf(signal_number)], nullptr);
  errno = saved_errno;
  NoteAndWake(&g_resumed);
}

// The signal comes again, under what it had before, once this handler returns (it is held
// off until then); a fault comes again by itself when the faulting instruction runs again.
void OnFatalSignal(int signal_number) {
  LetGoOfTheTerminal();
  sigaction(signal_number, &g_previous[IndexOf(signal_number)], nullptr);
  raise(signal_number);
}

void DrainWakeUps() {
  char sink[64];
  while (read(g_wake_read, sink, sizeof sink) > 0) {
  }
}

}  // namespace

bool IsTerminal(int fd) { return isatty(fd) == 1; }

bool TerminalSize(int fd, int* columns, int* rows) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return false;
  *columns = size.ws_col;
  *rows = size.ws_row;
  return true;
}

int RawModeGuard::Apply(int fd, std::string* error) {
  if (Applied()) return 0;
  termios saved;
  if (tcgetattr(fd, &saved) != 0) {
    *error = ErrorText("cannot read the terminal modes");
    return -1;
  }
  termios raw = saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  // One byte satisfies a read; reads only follow a poll() that saw input, so none blocks,
  // and a read of 0 bytes still means the terminal has gone.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  g_raw_modes = raw;
  g_saved_fd = -1;
  g_saved_modes = saved;
  g_saved_fd = fd;  // from here on a signal puts the saved modes back
  if (tcsetattr(fd, TCSANOW, &raw) != 0) {
    g_saved_fd = -1;
    *error = ErrorText("cannot set the terminal modes");
    return -1;
  }
  fd_ = fd;
  return 0;
}

void RawModeGuard::Restore() {
  if (!Applied()) return;
  while (tcsetattr(fd_, TCSANOW, &g_saved_modes) != 0 && errno == EINTR) {
  }
  g_saved_fd = -1;
  fd_ = -1;
}

int RawModeGuard::Reapply(std::string* error) {
  if (!Applied()) return 0;
  termios now;
  // Still raw (the stop came by SIGSTOP, which nothing catches, or there was none): the
  // modes to give back stay the ones saved first.
  if (tcgetattr(fd_, &now) == 0 && SameModes(now, g_raw_modes)) return 0;
  const int fd = fd_;
  g_saved_fd = -1;
  fd_ = -1;
  return Apply(fd, error);
}

int SignalCatcher::Install(int output_fd, std::string_view release_sequence, std::string* error) {
  if (installed_) return 0;
  if (g_wake_read >= 0) {
    *error = "signals are already caught by another terminal";
    return -1;
  }
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_NONBLOCK | O_CLOEXEC) != 0) {
    *error = ErrorText("cannot make the signal pipe");
    return -1;
  }
  g_wake_read = pipe_fds[0];
  g_wake_write = pipe_fds[1];
  g_output_fd = output_fd;
  g_release_length = std::min(release_sequence.size(), sizeof g_release);
  std::memcpy(g_release, release_sequence.data(), g_release_length);
  g_stop_signal = 0;
  g_resized = 0;
  g_resumed = 0;

  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  for (const Caught& caught : kCaught) sigaddset(&action.sa_mask, caught.signal_number);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < kCaughtCount; ++i) {
    sigaction(kCaught[i].signal_number, nullptr, &g_previous[i]);
    g_installed[i] = action;
    // A signal the program was started to ignore stays ignored.
    if (kCaught[i].handler == OnFatalSignal && g_previous[i].sa_handler == SIG_IGN)
      g_installed[i] = g_previous[i];
    else
      g_installed[i].sa_handler = kCaught[i].handler;
    sigaction(kCaught[i].signal_number, &g_installed[i], nullptr);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &g_previous_pipe);
  installed_ = true;
  return 0;
}

void SignalCatcher::Uninstall() {
  if (!installed_) return;
  for (size_t i = 0; i < kCaughtCount; ++i)
    sigaction(kCaught[i].signal_number, &g_previous[i], nullptr);
  sigaction(SIGPIPE, &g_previous_pipe, nullptr);
  close(g_wake_read);
  close(g_wake_write);
  g_wake_read = g_wake_write = g_output_fd = -1;
  g_stop_signal = 0;
  g_resized = 0;
  g_resumed = 0;
  installed_ = false;
}

int SignalCatcher::StopSignal() const { return installed_ ? g_stop_signal : 0; }

bool SignalCatcher::TakeResize() {
  if (!installed_ || g_resized == 0) return false;
  g_resized = 0;
  return true;
}

bool SignalCatcher::TakeResume() {
  if (!installed_ || g_resumed == 0) return false;
  g_resumed = 0;
  return true;
}

// To the whole process group, as the terminal's suspend key sends it: a shell waits for its
// job (a make, a script that started the monitor) to stop before it takes the terminal back.
void SignalCatcher::Suspend() {
  if (installed_) kill(0, SIGTSTP);
}

int SignalCatcher::WakeFd() const { return installed_ ? g_wake_read : -1; }

WaitResult WaitForInput(int fd, int wake_fd, int timeout_ms, int other_fd) {
  pollfd fds[3];
  nfds_t count = 0;
  auto add = [&](int descriptor) {
    if (descriptor < 0) return -1;
    fds[count] = pollfd{descriptor, POLLIN, 0};
    return static_cast<int>(count++);
  };
  const int input_index = add(fd);
  const int wake_index = add(wake_fd);
  const int other_index = add(other_fd);
  int ready = poll(fds, count, timeout_ms < 0 ? -1 : timeout_ms);
  if (ready < 0) return errno == EINTR ? WaitResult::kSignal : WaitResult::kReadable;
  if (ready == 0) return WaitResult::kTimeout;
  auto is_ready = [&](int index) { return index >= 0 && fds[index].revents != 0; };
  if (is_ready(wake_index)) {
    DrainWakeUps();
    return WaitResult::kSignal;
  }
  if (is_ready(input_index)) return WaitResult::kReadable;
  return is_ready(other_index) ? WaitResult::kOtherReadable : WaitResult::kTimeout;
}

long ReadInput(int fd, unsigned char* buffer, unsigned long size) {
  for (;;) {
    ssize_t count = read(fd, buffer, size);
    if (count >= 0 || errno != EINTR) return static_cast<long>(count);
  }
}

int WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t count = write(fd, data.data(), data.size());
    if (count > 0) {
      data.remove_prefix(static_cast<size_t>(count));
    } else if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd out{fd, POLLOUT, 0};
      poll(&out, 1, -1);
    } else if (count < 0 && errno != EINTR) {
      return -1;
    }
  }
  return 0;
}

}  // namespace platform
