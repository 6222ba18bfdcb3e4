#include "hexpack/keyboard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "hexpack/test_support.h"

namespace hexpack {
namespace {

using testing::IsRaw;
using testing::Pty;

TEST(HoldsLoneEsc, TellsEscFromEscapeSequences) {
  struct Case {
    std::string keys;
    bool esc;
  };
  const Case cases[] = {
      {"", false},
      {"\x1b", true},
      {"q", false},
      {"ab\x1b", true},
      {"a\033b", true},  // ESC, then a key
      {"\x1b\x1b", true},
      // Arrow, function and edit keys of xterm, VT220 and the Linux console.
      {"\x1b[A", false},
      {"\x1bOP", false},
      {"\x1b[1;5C", false},
      {"\x1b[15~", false},
      {"\x1b[[A", false},
      {"\x1b[A\x1b[B", false},
      {"\x1b[Aq\x1b", true},
      {"\x1b\x1b[A", true},
      // Cut short: the rest of the sequence never came.
      {"\x1b[", false},
      {"\x1b[1;", false},
      {"\x1bO", false},
  };
  for (const Case& c : cases) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(c.keys.data());
    EXPECT_EQ(HoldsLoneEsc(std::span(bytes, c.keys.size())), c.esc)
        << ::testing::PrintToString(c.keys);
  }
}

// In a child process, so that the terminal can be its controlling terminal; a failed check
// ends the child with the line number as exit code.
#define CHILD_CHECK(condition)                                                     \
  do {                                                                             \
    if (!(condition)) {                                                            \
      std::fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #condition); \
      return __LINE__ % 250 + 1;                                                   \
    }                                                                              \
  } while (0)

// Runs `body` in a child that leads a new session whose controlling terminal is the pty's
// slave, opened as `fd`. Returns the wait status.
int InSession(const Pty& pty, const std::function<int(int fd)>& body) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    const int fd = open(pty.SlavePath().c_str(), O_RDWR);
    _exit(fd < 0 ? 255 : body(fd));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

bool Exited0(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

bool Pending(int fd) {
  pollfd request{fd, POLLIN, 0};
  return poll(&request, 1, 0) == 1;
}

termios Settings(int fd) {
  termios settings{};
  tcgetattr(fd, &settings);
  return settings;
}

bool SameMode(const termios& a, const termios& b) {
  return a.c_lflag == b.c_lflag && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

// Puts the caller into a process group of its own and makes that the terminal's foreground.
void TakeForeground(int fd) {
  setpgid(0, 0);
  signal(SIGTTOU, SIG_IGN);  // asking from the background would stop us
  tcsetpgrp(fd, getpgrp());
  signal(SIGTTOU, SIG_DFL);
}

TEST(TerminalKeys, IsRawWhileItLivesAndRestoresTheTerminal) {
  Pty pty;
  const int status = InSession(pty, [](int fd) {
    const termios before = Settings(fd);
    CHILD_CHECK((before.c_lflag & ICANON) != 0);
    {
      TerminalKeys keys(fd, std::chrono::milliseconds(0));
      CHILD_CHECK(keys.active());
      CHILD_CHECK(IsRaw(Settings(fd)));
    }
    CHILD_CHECK(SameMode(Settings(fd), before));
    return 0;
  });
  EXPECT_TRUE(Exited0(status));
}

TEST(TerminalKeys, ReadsAllWaitingKeysAndFindsEsc) {
  Pty pty;
  const int status = InSession(pty, [&pty](int fd) {
    TerminalKeys keys(fd, std::chrono::milliseconds(0));
    CHILD_CHECK(!keys.EscPressed());
    struct Case {
      const char* typed;
      bool esc;
    };
    const Case cases[] = {
        {"\x1b", true}, {"q", false}, {"\x1b[A", false}, {"ab\x1b", true}, {"\x1b[B\x1bOQ", false}};
    for (const Case& c : cases) {
      CHILD_CHECK(pty.Type(c.typed));
      CHILD_CHECK(keys.EscPressed() == c.esc);
      CHILD_CHECK(!Pending(fd));  // other keys are read and dropped
    }
    return 0;
  });
  EXPECT_TRUE(Exited0(status));
}

// The terminal may hand over an arrow key's ESC before the rest of its sequence.
TEST(TerminalKeys, WaitsForTheRestOfAnEscapeSequence) {
  Pty pty;
  const int status = InSession(pty, [&pty](int fd) {
    TerminalKeys keys(fd, std::chrono::milliseconds(0), std::chrono::seconds(20));
    CHILD_CHECK(pty.Type("\x1b"));
    std::thread rest([&pty, fd] {
      int waiting = 1;
      while (ioctl(fd, TIOCINQ, &waiting) == 0 && waiting > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      // Written, not typed: the check under way takes it at once, and waiting for it to be
      // readable would wait in vain. Should it not arrive, the check ends with ESC.
      (void)!write(pty.master(), "[A", 2);
    });
    const auto start = std::chrono::steady_clock::now();
    const bool esc = keys.EscPressed();
    rest.join();
    CHILD_CHECK(!esc);
    CHILD_CHECK(std::chrono::steady_clock::now() - start < std::chrono::seconds(20));
    CHILD_CHECK(!Pending(fd));
    return 0;
  });
  EXPECT_TRUE(Exited0(status));
}

// Should the terminal be in line mode after all, a check must not wait for a whole line.
TEST(TerminalKeys, NeverWaitsForALine) {
  Pty pty;
  const int status = InSession(pty, [&pty](int fd) {
    TerminalKeys keys(fd, std::chrono::milliseconds(0));
    termios line_mode = Settings(fd);
    line_mode.c_lflag |= ICANON;
    tcsetattr(fd, TCSANOW, &line_mode);
    CHILD_CHECK(write(pty.master(), "\x1b", 1) == 1);
    alarm(30);  // a read that waits for the line ends the child here
    CHILD_CHECK(!keys.EscPressed());
    return 0;
  });
  EXPECT_TRUE(Exited0(status)) << status;
}

TEST(TerminalKeys, LooksAtTheKeysNoMoreOftenThanAsked) {
  Pty pty;
  const int status = InSession(pty, [&pty](int fd) {
    TerminalKeys keys(fd, std::chrono::hours(1));
    CHILD_CHECK(pty.Type("\x1b"));
    CHILD_CHECK(keys.EscPressed());  // the first check is always due
    CHILD_CHECK(pty.Type("\x1b"));
    CHILD_CHECK(!keys.EscPressed());
    CHILD_CHECK(Pending(fd));
    return 0;
  });
  EXPECT_TRUE(Exited0(status));
}

class TerminalKeysSignal : public ::testing::TestWithParam<int> {};

TEST_P(TerminalKeysSignal, RestoresTheTerminalAndEndsAsTheSignalWould) {
  const int signal_number = GetParam();
  Pty pty;
  const termios before = pty.Settings();
  const int status = InSession(pty, [signal_number](int fd) {
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    TerminalKeys keys(fd, std::chrono::milliseconds(0));
    CHILD_CHECK(IsRaw(Settings(fd)));
    raise(signal_number);
    return 0;
  });
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
  EXPECT_TRUE(SameMode(pty.Settings(), before));
}

INSTANTIATE_TEST_SUITE_P(EndingSignals, TerminalKeysSignal,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE));

TEST(TerminalKeys, LeavesIgnoredSignalsIgnored) {
  Pty pty;
  const int status = InSession(pty, [](int fd) {
    signal(SIGHUP, SIG_IGN);
    TerminalKeys keys(fd, std::chrono::milliseconds(0));
    raise(SIGHUP);
    CHILD_CHECK(IsRaw(Settings(fd)));
    return 0;
  });
  EXPECT_TRUE(Exited0(status));
}

// Ctrl-Z gives the shell its terminal back as it was; on continuing raw mode comes back.
TEST(TerminalKeys, RestoresTheTerminalWhileStopped) {
  Pty pty;
  const int status = InSession(pty, [](int fd) {
    const termios before = Settings(fd);
    const pid_t job = fork();
    if (job == 0) {
      TakeForeground(fd);
      TerminalKeys keys(fd, std::chrono::milliseconds(0));
      CHILD_CHECK(keys.active());
      raise(SIGTSTP);
      CHILD_CHECK(IsRaw(Settings(fd)));
      _exit(0);
    }
    int job_status = 0;
    waitpid(job, &job_status, WUNTRACED);
    CHILD_CHECK(WIFSTOPPED(job_status));
    CHILD_CHECK(SameMode(Settings(fd), before));
    kill(job, SIGCONT);
    waitpid(job, &job_status, 0);
    CHILD_CHECK(Exited0(job_status));
    return 0;
  });
  EXPECT_TRUE(Exited0(status));
}

// A job in the background must not touch the terminal: that would stop it.
TEST(TerminalKeys, StaysOffTheTerminalInTheBackground) {
  Pty pty;
  const int status = InSession(pty, [&pty](int fd) {
    const termios before = Settings(fd);
    const pid_t job = fork();
    if (job == 0) {
      setpgid(0, 0);
      TerminalKeys keys(fd, std::chrono::milliseconds(0));
      CHILD_CHECK(!keys.active());
      CHILD_CHECK(!keys.EscPressed());
      _exit(0);
    }
    int job_status = 0;
    waitpid(job, &job_status, WUNTRACED);
    if (WIFSTOPPED(job_status)) kill(job, SIGKILL);
    CHILD_CHECK(Exited0(job_status));
    CHILD_CHECK(SameMode(Settings(fd), before));

    // Started in the foreground, then put in the background: keys wait until it is back.
    const pid_t moved = fork();
    if (moved == 0) {
      const pid_t shell_group = getpgrp();
      TakeForeground(fd);
      TerminalKeys keys(fd, std::chrono::milliseconds(0));
      CHILD_CHECK(keys.active());
      signal(SIGTTOU, SIG_IGN);
      tcsetpgrp(fd, shell_group);
      CHILD_CHECK(pty.Type("\x1b"));
      CHILD_CHECK(!keys.EscPressed());
      CHILD_CHECK(Pending(fd));
      _exit(0);
    }
    waitpid(moved, &job_status, WUNTRACED);
    if (WIFSTOPPED(job_status)) kill(moved, SIGKILL);
    CHILD_CHECK(Exited0(job_status));
    return 0;
  });
  EXPECT_TRUE(Exited0(status));
}

}  // namespace
}  // namespace hexpack
