#include "hexpack/keyboard.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace hexpack {
namespace {

constexpr uint8_t kEsc = 27;
constexpr auto kStdinPollInterval = std::chrono::milliseconds(10);

constexpr std::array<int, 7> kHandledSignals = {SIGINT,  SIGTERM, SIGHUP, SIGQUIT,
                                                SIGPIPE, SIGTSTP, SIGCONT};

// What the signal handlers need. There is one terminal, so this is program-wide.
struct TerminalState {
  int fd = -1;
  termios saved{};
  termios raw{};
  std::array<struct sigaction, kHandledSignals.size()> old_actions{};
  std::array<bool, kHandledSignals.size()> installed{};
};
TerminalState g_terminal;
bool g_active = false;

bool InForeground(int fd) { return tcgetpgrp(fd) == getpgrp(); }

void Install(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // Reset to the default on entry, so that the handler can raise the signal again.
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  sigaction(signal_number, &action, nullptr);
}

// Restores the terminal, then lets the signal do what it would have done: end or stop.
void RestoreAndRaise(int signal_number) {
  const int saved_errno = errno;
  tcsetattr(g_terminal.fd, TCSANOW, &g_terminal.saved);
  raise(signal_number);  // default action (SA_RESETHAND), taken when the handler returns
  errno = saved_errno;
}

constexpr size_t kStopIndex = 5;
static_assert(kHandledSignals[kStopIndex] == SIGTSTP);

void OnContinue(int) {
  const int saved_errno = errno;
  if (g_terminal.installed[kStopIndex]) Install(SIGTSTP, RestoreAndRaise);
  Install(SIGCONT, OnContinue);
  // Changing the settings from the background would stop the program again (SIGTTOU).
  if (InForeground(g_terminal.fd)) tcsetattr(g_terminal.fd, TCSANOW, &g_terminal.raw);
  errno = saved_errno;
}

// Signals the caller ignores stay ignored.
void InstallHandlers() {
  for (size_t i = 0; i < kHandledSignals.size(); ++i) {
    struct sigaction& old = g_terminal.old_actions[i];
    sigaction(kHandledSignals[i], nullptr, &old);
    g_terminal.installed[i] = old.sa_handler == SIG_DFL;
    if (g_terminal.installed[i]) {
      Install(kHandledSignals[i], kHandledSignals[i] == SIGCONT ? OnContinue : RestoreAndRaise);
    }
  }
}

void RemoveHandlers() {
  for (size_t i = 0; i < kHandledSignals.size(); ++i) {
    if (g_terminal.installed[i]) sigaction(kHandledSignals[i], &g_terminal.old_actions[i], nullptr);
  }
}

sigset_t HandledSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal_number : kHandledSignals) sigaddset(&set, signal_number);
  return set;
}

termios RawSettings(termios settings) {
  settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  settings.c_cc[VMIN] = 0;  // a read returns at once, with what is waiting
  settings.c_cc[VTIME] = 0;
  return settings;
}

bool WaitReadable(int fd, int timeout_ms) {
  pollfd request{fd, POLLIN, 0};
  return poll(&request, 1, timeout_ms) > 0 && (request.revents & POLLIN) != 0;
}

// Asks first: should the terminal be back in line mode (a stop that the system refused),
// a plain read would wait for a whole line.
size_t ReadSome(int fd, std::span<uint8_t> dest) {
  if (dest.empty() || !WaitReadable(fd, 0)) return 0;
  const ssize_t got = read(fd, dest.data(), dest.size());
  return got > 0 ? static_cast<size_t>(got) : 0;
}

}  // namespace

bool HoldsLoneEsc(std::span<const uint8_t> keys) {
  size_t i = 0;
  while (i < keys.size()) {
    if (keys[i] != kEsc) {
      ++i;
    } else if (i + 1 == keys.size() || (keys[i + 1] != '[' && keys[i + 1] != 'O')) {
      return true;
    } else if (keys[i + 1] == 'O') {
      i += 3;  // ESC O and one final byte
    } else {
      // ESC [, parameter and intermediate bytes, then a final byte from @ to ~.
      i += 2;
      while (i < keys.size() && (keys[i] < 0x40 || keys[i] > 0x7E)) ++i;
      ++i;
    }
  }
  return false;
}

TerminalKeys::TerminalKeys(int fd, std::chrono::milliseconds poll_interval,
                           std::chrono::milliseconds sequence_wait)
    : fd_(fd),
      poll_interval_(poll_interval),
      sequence_wait_(sequence_wait),
      last_poll_(std::chrono::steady_clock::now() - poll_interval) {
  // A program started in the background would be stopped by changing the settings.
  if (g_active || !isatty(fd) || !InForeground(fd) || tcgetattr(fd, &g_terminal.saved) != 0) {
    return;
  }
  g_terminal.fd = fd;
  g_terminal.raw = RawSettings(g_terminal.saved);
  InstallHandlers();
  if (tcsetattr(fd, TCSANOW, &g_terminal.raw) != 0) {
    RemoveHandlers();
    return;
  }
  active_ = g_active = true;
}

TerminalKeys::~TerminalKeys() {
  if (!active_) return;
  // Held off, so that no handler can set raw mode again after it has been undone.
  const sigset_t handled = HandledSignalSet();
  sigset_t before;
  sigprocmask(SIG_BLOCK, &handled, &before);
  RemoveHandlers();
  tcsetattr(fd_, TCSANOW, &g_terminal.saved);
  g_active = false;
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

bool TerminalKeys::EscPressed() {
  // Reading the terminal from the background would stop the program (SIGTTIN).
  if (!active_ || !PollDue() || !InForeground(fd_)) return false;
  std::array<uint8_t, 64> keys;
  bool esc = false;
  for (;;) {
    const size_t got = ReadWaiting(keys);
    esc = esc || HoldsLoneEsc(std::span(keys.data(), got));
    if (got < keys.size()) return esc;
  }
}

bool TerminalKeys::PollDue() {
  const auto now = std::chrono::steady_clock::now();
  if (now - last_poll_ < poll_interval_) return false;
  last_poll_ = now;
  return true;
}

size_t TerminalKeys::ReadWaiting(std::span<uint8_t> dest) {
  size_t got = ReadSome(fd_, dest);
  // An ESC at the end may begin an arrow key's sequence whose rest is still on its way.
  if (got > 0 && got < dest.size() && dest[got - 1] == kEsc &&
      WaitReadable(fd_, static_cast<int>(sequence_wait_.count()))) {
    got += ReadSome(fd_, dest.subspan(got));
  }
  return got;
}

std::unique_ptr<KeySource> OpenStdinKeys() {
  if (!isatty(STDIN_FILENO)) return std::make_unique<NoKeys>();
  return std::make_unique<TerminalKeys>(STDIN_FILENO, kStdinPollInterval);
}

}  // namespace hexpack
