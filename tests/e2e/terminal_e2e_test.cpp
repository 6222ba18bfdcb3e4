// The terminal layer end to end: the probe program runs in a real pseudo-terminal (or with
// plain files for standard input and output), gets keys and signals from outside, and must
// leave the terminal as it found it with the exit status a shell expects.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/terminal_test_screen.h"
#include "tests/patience.h"

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr milliseconds kPatience(patience::kPatienceMs);  // bound on every wait

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A scoped log file for the probe.
struct TempLog {
  std::string path;
  TempLog() {
    char name[] = "/tmp/terminal_probe_XXXXXX";
    int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    close(fd);
    path = name;
  }
  ~TempLog() { unlink(path.c_str()); }
};

void ExecProbe(const std::vector<std::string>& args, const char* lang) {
  // The crash signals are to end the probe as they end a program; no core files.
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  setenv("ASAN_OPTIONS",
         (std::string(sanitizer != nullptr ? sanitizer : "") + ":handle_segv=0:handle_sigbus=0")
             .c_str(),
         1);
  setenv("TERM", "xterm", 1);
  setenv("LANG", lang, 1);
  unsetenv("LC_ALL");
  unsetenv("LC_CTYPE");
  unsetenv("NO_COLOR");
  std::vector<char*> argv;
  static std::string probe = TERMINAL_PROBE;
  argv.push_back(probe.data());
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(127);
}

// Waits for the child to end; its wait status, or -1 when it did not end in time (then it
// is killed).
int WaitForExit(pid_t pid, milliseconds patience = kPatience) {
  auto deadline = Clock::now() + patience;
  while (Clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(milliseconds(5));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

// The probe on the slave side of a pty of the given size, as its controlling terminal.
class ProbeInPty {
 public:
  explicit ProbeInPty(std::vector<std::string> args, const char* lang = "C.UTF-8", int columns = 80,
                      int rows = 25) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    EXPECT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
    EXPECT_EQ(tcgetattr(slave_, &before_), 0);
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
      dup2(slave_, 0);
      dup2(slave_, 1);
      close(master_);
      ExecProbe(args, lang);
    }
  }
  ~ProbeInPty() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
    close(slave_);
  }

  pid_t Pid() const { return pid_; }
  void Type(std::string_view bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void Resize(int columns, int rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &size), 0);
  }
  // Reads output until the screen it draws shows text on some row, or time is up.
  bool AwaitScreen(std::string_view text) {
    auto deadline = Clock::now() + kPatience;
    for (;;) {
      for (int row = 1; row <= kModelRows; ++row)
        if (screen_.RowText(row).find(text) != std::string::npos) return true;
      if (Clock::now() >= deadline || !ReadSome(deadline)) return false;
    }
  }
  // Reads output until it holds text (after the last match), or time is up.
  bool AwaitOutput(std::string_view text) {
    auto deadline = Clock::now() + kPatience;
    for (;;) {
      size_t at = output_.find(text, seen_);
      if (at != std::string::npos) {
        seen_ = at + text.size();
        return true;
      }
      if (Clock::now() >= deadline || !ReadSome(deadline)) return false;
    }
  }
  int Exit() {
    int status = WaitForExit(pid_);
    ended_ = true;
    Drain();
    return status;
  }
  const std::string& Output() const { return output_; }
  // Whether the terminal's modes are the ones it had before the probe ran.
  bool ModesRestored() const {
    termios now{};
    tcgetattr(slave_, &now);
    return now.c_iflag == before_.c_iflag && now.c_lflag == before_.c_lflag &&
           now.c_oflag == before_.c_oflag &&
           std::memcmp(now.c_cc, before_.c_cc, sizeof now.c_cc) == 0;
  }
  // Waits until the modes are the ones it had before the probe ran, or time is up.
  bool AwaitModesRestored() const {
    const auto deadline = Clock::now() + kPatience;
    while (!ModesRestored()) {
      if (Clock::now() >= deadline) return false;
      std::this_thread::sleep_for(milliseconds(5));
    }
    return true;
  }
  bool ModesRaw() const {
    termios now{};
    tcgetattr(slave_, &now);
    return (now.c_lflag & (ECHO | ICANON | ISIG)) == 0;
  }

 private:
  bool ReadSome(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    pollfd fd{master_, POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(std::max<long>(left, 0))) <= 0) return false;
    char buffer[4096];
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    output_.append(buffer, static_cast<size_t>(n));
    screen_.Apply(std::string_view(buffer, static_cast<size_t>(n)));
    return true;
  }
  void Drain() {
    while (ReadSome(Clock::now() + milliseconds(50))) {
    }
  }

  int master_ = -1, slave_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  termios before_{};
  std::string output_;
  size_t seen_ = 0;
  // Larger than any size the tests give the pty, so that nothing drawn falls off it.
  static constexpr int kModelColumns = 120, kModelRows = 40;
  platform::TestScreen screen_{kModelColumns, kModelRows};
};

bool ExitedWith(int status, int code) {
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == code;
}

constexpr const char* kReleaseSequence = "\x1b[0m\x1b[?25h";

TEST(TerminalEndToEnd, KeysAreDecodedAndEscEnds) {
  TempLog log;
  ProbeInPty probe({log.path});
  ASSERT_TRUE(probe.AwaitOutput("PROBE READY"));
  EXPECT_TRUE(probe.ModesRaw());
  probe.Type("\x1b[A\x1b[15~x\x1bOP\x7f\r\x1b[1;5D");
  ASSERT_TRUE(probe.AwaitScreen("key 11:  75"));  // Left is the eleventh code read
  probe.Type("\x1b");                             // alone: ESC after the timeout
  int status = probe.Exit();
  EXPECT_TRUE(ExitedWith(status, 0)) << status;
  EXPECT_EQ(ReadFile(log.path), "0\n72\n0\n63\n120\n0\n59\n8\n13\n0\n75\n27\n");
  EXPECT_TRUE(probe.ModesRestored());
  EXPECT_NE(probe.Output().find("\u2554\u2550\u2550"), std::string::npos);  // UTF-8 frame
}

TEST(TerminalEndToEnd, AsciiFrameWithoutUtf8Locale) {
  TempLog log;
  ProbeInPty probe({log.path}, "C");
  ASSERT_TRUE(probe.AwaitOutput("+=========="));
  probe.Type("\x1b");
  EXPECT_TRUE(ExitedWith(probe.Exit(), 0));
  EXPECT_EQ(probe.Output().find("\xe2"), std::string::npos);
}

// Ctrl-C and the stop signals end the probe through exit(): the log written before is
// flushed, the terminal modes are back, colours reset and the cursor shown.
TEST(TerminalEndToEnd, StopsRestoreTheTerminal) {
  struct Case {
    const char* name;
    int signal_number;  // 0: type Ctrl-C
    int status;
  };
  const Case cases[] = {{"ctrl-c", 0, 130},
                        {"SIGINT", SIGINT, 130},
                        {"SIGTERM", SIGTERM, 143},
                        {"SIGHUP", SIGHUP, 129}};
  for (const Case& c : cases) {
    TempLog log;
    ProbeInPty probe({log.path});
    ASSERT_TRUE(probe.AwaitOutput("PROBE READY")) << c.name;
    probe.Type("a");
    ASSERT_TRUE(probe.AwaitScreen("key 1:  97")) << c.name;
    if (c.signal_number == 0) {
      probe.Type("\x03");
    } else {
      kill(probe.Pid(), c.signal_number);
    }
    int status = probe.Exit();
    EXPECT_TRUE(ExitedWith(status, c.status)) << c.name << " status " << status;
    EXPECT_EQ(ReadFile(log.path), "97\n") << c.name;
    EXPECT_TRUE(probe.ModesRestored()) << c.name;
    EXPECT_NE(probe.Output().rfind("\x1b[0m"), std::string::npos) << c.name;
    // The cursor is back on, on a line of its own below the picture (the pty adds the CR).
    EXPECT_TRUE(probe.Output().ends_with("\x1b[?25h\r\r\n")) << c.name;
  }
}

// Quit, abort and the crash signals give the terminal back from the handler, then end the
// probe by the signal itself; stdio is not flushed there, so the buffered log stays empty.
TEST(TerminalEndToEnd, FatalSignalsRestoreTheTerminalAndEndByTheSignal) {
  for (int signal_number : {SIGQUIT, SIGABRT, SIGSEGV, SIGBUS}) {
    SCOPED_TRACE(strsignal(signal_number));
    TempLog log;
    ProbeInPty probe({log.path});
    ASSERT_TRUE(probe.AwaitOutput("PROBE READY"));
    probe.Type("a");
    ASSERT_TRUE(probe.AwaitScreen("key 1:  97"));
    EXPECT_TRUE(probe.ModesRaw());
    kill(probe.Pid(), signal_number);
    const int status = probe.Exit();
    EXPECT_TRUE(status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
    EXPECT_TRUE(probe.ModesRestored());
    EXPECT_TRUE(probe.Output().ends_with(kReleaseSequence));
    EXPECT_EQ(ReadFile(log.path), "");
  }
}

// A program too busy to notice a signal is ended by the second one at once, without exit()
// (so its buffered log stays unwritten), and the terminal is still given back.
TEST(TerminalEndToEnd, SecondSignalEndsABusyProgram) {
  TempLog log;
  ProbeInPty probe({log.path, "--busy"});
  ASSERT_TRUE(probe.AwaitOutput("PROBE READY"));
  probe.Type("a");
  ASSERT_TRUE(probe.AwaitScreen("key 1:  97"));
  kill(probe.Pid(), SIGTERM);
  EXPECT_TRUE(probe.AwaitModesRestored()) << "given back at the first signal";
  EXPECT_EQ(waitpid(probe.Pid(), nullptr, WNOHANG), 0) << "and still running";
  kill(probe.Pid(), SIGTERM);
  int status = probe.Exit();
  EXPECT_TRUE(ExitedWith(status, 143)) << status;
  EXPECT_EQ(ReadFile(log.path), "");
  EXPECT_TRUE(probe.ModesRestored());
  std::string output = probe.Output();
  EXPECT_EQ(output.substr(output.size() - std::strlen(kReleaseSequence)), kReleaseSequence);
}

// Too small a terminal shows a message instead of the picture; the picture comes back when
// the terminal is large enough again.
TEST(TerminalEndToEnd, ResizeRedraws) {
  TempLog log;
  ProbeInPty probe({log.path});
  ASSERT_TRUE(probe.AwaitOutput("PROBE READY"));
  probe.Resize(70, 20);
  ASSERT_TRUE(
      probe.AwaitOutput("STATMON needs a terminal of at least 80 x 25; this one is 70 x 20"));
  probe.Resize(100, 30);
  ASSERT_TRUE(probe.AwaitScreen("PROBE READY"));
  probe.Type("\x1b");
  EXPECT_TRUE(ExitedWith(probe.Exit(), 0));
  EXPECT_TRUE(probe.ModesRestored());
}

TEST(TerminalEndToEnd, StartsSmallAndExitsReadably) {
  TempLog log;
  ProbeInPty probe({log.path}, "C.UTF-8", 60, 20);
  ASSERT_TRUE(probe.AwaitOutput("this one is 60 x 20"));
  probe.Type("q\x1b");
  EXPECT_TRUE(ExitedWith(probe.Exit(), 0));
  // At exit the picture's text is written as plain lines, so a last message stays readable.
  EXPECT_NE(probe.Output().find("key 2:  27"), std::string::npos);
  EXPECT_TRUE(probe.ModesRestored());
}

// A program that only prints never changes the terminal.
TEST(TerminalEndToEnd, PrintingOnlyLeavesTheTerminalAlone) {
  ProbeInPty probe({"--help"});
  EXPECT_TRUE(ExitedWith(probe.Exit(), 0));
  EXPECT_NE(probe.Output().find("terminal_probe LOG"), std::string::npos);
  EXPECT_EQ(probe.Output().find('\x1b'), std::string::npos);
  EXPECT_TRUE(probe.ModesRestored());
}

// An idle program waits in poll(): it uses next to no processor time.
TEST(TerminalEndToEnd, IdleProgramDoesNotSpin) {
  TempLog log;
  ProbeInPty probe({log.path});
  ASSERT_TRUE(probe.AwaitOutput("PROBE READY"));
  auto cpu_ticks = [&] {
    std::string stat = ReadFile("/proc/" + std::to_string(probe.Pid()) + "/stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i == 14) utime = std::atol(field.c_str());
      if (i == 15) stime = std::atol(field.c_str());
    }
    return utime + stime;
  };
  long before = cpu_ticks();
  std::this_thread::sleep_for(milliseconds(1000));
  long used = cpu_ticks() - before;
  EXPECT_LE(used, 2) << "clock ticks in one idle second";  // a spinning loop uses ~100
  probe.Type("\x1b");
  EXPECT_TRUE(ExitedWith(probe.Exit(), 0));
}

// Plain files for standard input and output: keys are read from the file, its end reads as
// ESC, and the picture is written as for an 80 x 25 terminal.
TEST(TerminalEndToEnd, ScriptedRunsEndByThemselves) {
  struct Case {
    const char* name;
    std::string input;  // empty: /dev/null
    std::string log;
  };
  const Case cases[] = {
      {"dev null", "", "27\n"},
      {"keys then end", "ab\x1b[B", "97\n98\n0\n80\n27\n"},
  };
  for (const Case& c : cases) {
    TempLog log, input, output;
    { std::ofstream(input.path, std::ios::binary) << c.input; }
    pid_t pid = fork();
    if (pid == 0) {
      int in = open(c.input.empty() ? "/dev/null" : input.path.c_str(), O_RDONLY);
      int out = open(output.path.c_str(), O_WRONLY | O_TRUNC);
      dup2(in, 0);
      dup2(out, 1);
      ExecProbe({log.path}, "C.UTF-8");
    }
    int status = WaitForExit(pid);
    EXPECT_TRUE(ExitedWith(status, 0)) << c.name << " status " << status;
    EXPECT_EQ(ReadFile(log.path), c.log) << c.name;
    std::string drawn = ReadFile(output.path);
    // Cleared first, from a reset of the colours (to the blue it erases in, for xterm).
    EXPECT_EQ(drawn.rfind("\x1b[0;", 0), 0u) << c.name;
    EXPECT_NE(drawn.find("PROBE READY"), std::string::npos) << c.name;
    EXPECT_LT(drawn.find("\x1b[r\x1b[2J"), drawn.find("PROBE READY")) << c.name;
    EXPECT_EQ(drawn.substr(drawn.size() - 6), "\x1b[?25h") << c.name;
  }
}

}  // namespace
