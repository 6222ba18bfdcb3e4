#include "platform/tty.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/patience.h"

namespace platform {
namespace {

// A pseudo-terminal pair, closed at the end of the test however it ends.
struct Pty {
  int master = -1, slave = -1;
  Pty() {
    EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0) << std::strerror(errno);
  }
  ~Pty() {
    close(master);
    close(slave);
  }
  termios Modes() const {
    termios modes{};
    EXPECT_EQ(tcgetattr(slave, &modes), 0);
    return modes;
  }
};

struct Pipe {
  int read_end = -1, write_end = -1;
  Pipe() {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    read_end = fds[0];
    write_end = fds[1];
  }
  ~Pipe() {
    close(read_end);
    if (write_end >= 0) close(write_end);
  }
};

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cflag == b.c_cflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

TEST(TtyTest, RawModeIsAppliedAndRestored) {
  Pty pty;
  termios before = pty.Modes();
  {
    RawModeGuard guard;
    std::string error;
    ASSERT_EQ(guard.Apply(pty.slave, &error), 0) << error;
    termios raw = pty.Modes();
    EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(raw.c_iflag & (ICRNL | IXON), 0u);
    EXPECT_EQ(raw.c_oflag, before.c_oflag);  // output processing untouched
    EXPECT_EQ(raw.c_cc[VMIN], 1);
    EXPECT_EQ(raw.c_cc[VTIME], 0);
  }
  EXPECT_TRUE(SameModes(pty.Modes(), before));
}

// After a stop that gave the terminal back, the modes found are the ones to give back at the
// end; after one that did not (SIGSTOP), the raw modes found are not taken for the user's.
TEST(TtyTest, ReapplyTakesTheModesFoundUnlessTheyAreStillRaw) {
  for (const bool given_back : {true, false}) {
    SCOPED_TRACE(given_back ? "given back" : "still raw");
    Pty pty;
    termios user = pty.Modes();
    RawModeGuard guard;
    std::string error;
    ASSERT_EQ(guard.Apply(pty.slave, &error), 0) << error;
    if (given_back) {
      user.c_lflag &= ~static_cast<tcflag_t>(ECHOE);  // the user's stty meanwhile
      ASSERT_EQ(tcsetattr(pty.slave, TCSANOW, &user), 0);
    }
    ASSERT_EQ(guard.Reapply(&error), 0) << error;
    EXPECT_EQ(pty.Modes().c_lflag & (ECHO | ICANON), 0u) << "raw";
    guard.Restore();
    EXPECT_TRUE(SameModes(pty.Modes(), user));
  }
}

TEST(TtyTest, RawModeOnANonTerminalFailsWithTheReason) {
  Pipe pipe;
  RawModeGuard guard;
  std::string error;
  EXPECT_EQ(guard.Apply(pipe.read_end, &error), -1);
  EXPECT_NE(error.find(std::strerror(ENOTTY)), std::string::npos) << error;
  EXPECT_FALSE(guard.Applied());
}

TEST(TtyTest, TerminalSize) {
  Pty pty;
  winsize size{};
  size.ws_col = 100;
  size.ws_row = 40;
  ASSERT_EQ(ioctl(pty.master, TIOCSWINSZ, &size), 0);
  int columns = 0, rows = 0;
  EXPECT_TRUE(TerminalSize(pty.slave, &columns, &rows));
  EXPECT_EQ(columns, 100);
  EXPECT_EQ(rows, 40);
  Pipe pipe;
  columns = rows = -5;
  EXPECT_FALSE(TerminalSize(pipe.read_end, &columns, &rows));
  EXPECT_EQ(columns, -5);
  EXPECT_EQ(rows, -5);
}

// A stop signal is noted, puts the terminal modes back at once and wakes a waiter; the
// handlers go away with the catcher.
TEST(TtyTest, StopSignalIsNotedAndRestoresModes) {
  Pty pty;
  termios before = pty.Modes();
  RawModeGuard guard;
  std::string error;
  ASSERT_EQ(guard.Apply(pty.slave, &error), 0) << error;
  {
    SignalCatcher catcher;
    ASSERT_EQ(catcher.Install(-1, "", &error), 0) << error;
    EXPECT_EQ(catcher.StopSignal(), 0);
    EXPECT_EQ(WaitForInput(-1, catcher.WakeFd(), 0), WaitResult::kTimeout);
    raise(SIGTERM);
    EXPECT_EQ(catcher.StopSignal(), SIGTERM);
    EXPECT_TRUE(SameModes(pty.Modes(), before));
    EXPECT_EQ(WaitForInput(-1, catcher.WakeFd(), -1), WaitResult::kSignal);
    EXPECT_EQ(WaitForInput(-1, catcher.WakeFd(), 0), WaitResult::kTimeout);  // drained
  }
  struct sigaction now {};
  sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

TEST(TtyTest, ResizeIsReportedOnce) {
  SignalCatcher catcher;
  std::string error;
  ASSERT_EQ(catcher.Install(-1, "", &error), 0) << error;
  EXPECT_FALSE(catcher.TakeResize());
  raise(SIGWINCH);
  raise(SIGWINCH);
  EXPECT_EQ(WaitForInput(-1, catcher.WakeFd(), -1), WaitResult::kSignal);
  EXPECT_TRUE(catcher.TakeResize());
  EXPECT_FALSE(catcher.TakeResize());
  EXPECT_EQ(catcher.StopSignal(), 0);
}

TEST(TtyTest, AClosedPipeFailsTheWriteInsteadOfEndingTheProgram) {
  struct sigaction before {};
  sigaction(SIGPIPE, nullptr, &before);
  {
    SignalCatcher catcher;
    std::string error;
    ASSERT_EQ(catcher.Install(-1, "", &error), 0) << error;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    EXPECT_EQ(WriteAll(fds[1], "gone"), -1);
    EXPECT_EQ(errno, EPIPE);
    close(fds[1]);
  }
  struct sigaction after {};
  sigaction(SIGPIPE, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

TEST(TtyTest, OneCatcherAtATime) {
  SignalCatcher first, second;
  std::string error;
  ASSERT_EQ(first.Install(-1, "", &error), 0);
  EXPECT_EQ(second.Install(-1, "", &error), -1);
  EXPECT_FALSE(error.empty());
}

std::string ReadAll(Pipe& pipe) {
  close(pipe.write_end);
  pipe.write_end = -1;
  std::string bytes;
  char buffer[64];
  for (ssize_t n; (n = read(pipe.read_end, buffer, sizeof buffer)) > 0;)
    bytes.append(buffer, static_cast<size_t>(n));
  return bytes;
}

// In a child: raw modes on the pty and a catcher that releases with "RELEASE" to out. Ends
// the child with 2 if either cannot be had.
void TakeTheTerminal(Pty& pty, Pipe& out, RawModeGuard& guard, SignalCatcher& catcher) {
  std::string error;
  if (guard.Apply(pty.slave, &error) != 0 || catcher.Install(out.write_end, "RELEASE", &error) != 0)
    _exit(2);
}

void OwnHandler(int signal_number) { _exit(40 + signal_number); }

// The terminal is given back first; then the signal does what it would have done without the
// catcher: the default action, a handler installed before, or nothing if it was ignored.
TEST(TtyTest, FatalSignalsGiveTheTerminalBackThenActAsBefore) {
  enum Before { kDefault, kOwnHandler, kIgnored };
  struct Case {
    int signal_number;
    Before before;
  };
  const Case cases[] = {{SIGQUIT, kDefault}, {SIGABRT, kDefault},    {SIGSEGV, kDefault},
                        {SIGBUS, kDefault},  {SIGFPE, kDefault},     {SIGILL, kDefault},
                        {SIGSEGV, kIgnored}, {SIGABRT, kOwnHandler}, {SIGQUIT, kIgnored}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << strsignal(c.signal_number) << " " << c.before);
    Pty pty;
    Pipe out;
    const termios before = pty.Modes();
    const pid_t pid = fork();
    if (pid == 0) {
      const rlimit no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      struct sigaction previous {};
      sigemptyset(&previous.sa_mask);
      previous.sa_handler = c.before == kDefault   ? SIG_DFL
                            : c.before == kIgnored ? SIG_IGN
                                                   : OwnHandler;
      sigaction(c.signal_number, &previous, nullptr);
      RawModeGuard guard;
      SignalCatcher catcher;
      TakeTheTerminal(pty, out, guard, catcher);
      raise(c.signal_number);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    const std::string released = ReadAll(out);
    switch (c.before) {
      case kDefault:
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal_number) << status;
        break;
      case kOwnHandler:
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 40 + c.signal_number) << status;
        break;
      case kIgnored:
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        break;
    }
    if (c.before == kIgnored) {
      // Nothing happened: the program goes on with the terminal as it had it.
      EXPECT_EQ(released, "");
      EXPECT_EQ(pty.Modes().c_lflag & ICANON, 0u);
    } else {
      EXPECT_EQ(released, "RELEASE");
      EXPECT_TRUE(SameModes(pty.Modes(), before));
    }
  }
}

// The state letter of /proc/PID/stat: 'T' for stopped.
char ProcessState(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() ? stat[paren + 2] : '?';
}

// A stop gives the terminal back and stops the process; a continue takes the terminal again.
// The child has a process group of its own, which the stop signal stops (its parent, this
// test, is in another group of the same session). Suspend() stops the whole group, as the
// suspend key does: a partner process in it (a script that started the program) stops too.
TEST(TtyTest, SuspendGivesTheTerminalBackStopsAndIsNotedWhenContinued) {
  for (const bool from_outside : {false, true}) {
    SCOPED_TRACE(from_outside ? "kill -TSTP" : "Suspend()");
    Pty pty;
    Pipe out, ready;
    const termios before = pty.Modes();
    const pid_t pid = fork();
    if (pid == 0) {
      setpgid(0, 0);
      RawModeGuard guard;
      SignalCatcher catcher;
      TakeTheTerminal(pty, out, guard, catcher);
      if (from_outside) {
        (void)!write(ready.write_end, "r", 1);
        while (WaitForInput(-1, catcher.WakeFd(), -1) != WaitResult::kSignal) {
        }
      } else {
        Pipe partner_ready;
        const pid_t partner = fork();
        if (partner == 0) {  // stops as an uncaught stop signal stops a process
          signal(SIGTSTP, SIG_DFL);
          close(out.write_end);
          (void)!write(partner_ready.write_end, "p", 1);
          for (;;) pause();
        }
        char byte;
        (void)!read(partner_ready.read_end, &byte, 1);
        (void)!write(ready.write_end, &partner, sizeof partner);
        catcher.Suspend();
        kill(partner, SIGKILL);
      }
      const bool noted_once = catcher.TakeResume() && !catcher.TakeResume();
      std::string error;
      _exit(noted_once && guard.Reapply(&error) == 0 ? 0 : 1);
    }
    pid_t partner = -1;
    if (from_outside) {
      char byte;
      ASSERT_EQ(read(ready.read_end, &byte, 1), 1);
      kill(pid, SIGTSTP);
    } else {
      ASSERT_EQ(read(ready.read_end, &partner, sizeof partner),
                static_cast<ssize_t>(sizeof partner));
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
    EXPECT_TRUE(WIFSTOPPED(status) && WSTOPSIG(status) == SIGTSTP) << status;
    if (partner > 0) {
      const auto deadline =
          std::chrono::steady_clock::now() + std::chrono::milliseconds(patience::kPatienceMs);
      while (ProcessState(partner) != 'T' && std::chrono::steady_clock::now() < deadline)
        usleep(10000);
      EXPECT_EQ(ProcessState(partner), 'T') << "the partner stopped too";
    }
    EXPECT_TRUE(SameModes(pty.Modes(), before)) << "given back while stopped";
    kill(pid, SIGCONT);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(ReadAll(out), "RELEASE");
    EXPECT_EQ(pty.Modes().c_lflag & (ICANON | ECHO), 0u) << "raw again";
  }
}

TEST(TtyTest, InputWaitReadAndEnd) {
  Pipe pipe;
  EXPECT_EQ(WaitForInput(pipe.read_end, -1, 0), WaitResult::kTimeout);
  ASSERT_EQ(WriteAll(pipe.write_end, "key"), 0);
  EXPECT_EQ(WaitForInput(pipe.read_end, -1, -1), WaitResult::kReadable);
  unsigned char buffer[16];
  EXPECT_EQ(ReadInput(pipe.read_end, buffer, sizeof buffer), 3);
  EXPECT_EQ(std::memcmp(buffer, "key", 3), 0);
  close(pipe.write_end);
  pipe.write_end = -1;
  EXPECT_EQ(WaitForInput(pipe.read_end, -1, -1), WaitResult::kReadable);
  EXPECT_EQ(ReadInput(pipe.read_end, buffer, sizeof buffer), 0);
}

// A second descriptor to watch: reported when it alone is ready, after the input and the
// signal wake-up when they are ready too, and never read.
TEST(TtyTest, InputWaitOnAnotherDescriptor) {
  Pipe input, wake, other;
  EXPECT_EQ(WaitForInput(input.read_end, -1, 0, other.read_end), WaitResult::kTimeout);
  ASSERT_EQ(WriteAll(other.write_end, "o"), 0);
  EXPECT_EQ(WaitForInput(input.read_end, -1, -1, other.read_end), WaitResult::kOtherReadable);
  EXPECT_EQ(WaitForInput(-1, -1, -1, other.read_end), WaitResult::kOtherReadable);
  ASSERT_EQ(WriteAll(input.write_end, "i"), 0);
  EXPECT_EQ(WaitForInput(input.read_end, -1, -1, other.read_end), WaitResult::kReadable);
  ASSERT_EQ(WriteAll(wake.write_end, "w"), 0);
  EXPECT_EQ(WaitForInput(input.read_end, wake.read_end, -1, other.read_end), WaitResult::kSignal);
  unsigned char buffer[4];
  EXPECT_EQ(ReadInput(other.read_end, buffer, sizeof buffer), 1) << "left for its owner";
}

}  // namespace
}  // namespace platform
