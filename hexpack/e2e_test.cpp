// The built program, run as a user would: exit codes, standard output and the files it leaves.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "hexpack/test_support.h"

namespace hexpack {
namespace {

using testing::Bytes;
using testing::IsRaw;
using testing::Pty;
using testing::ReadFile;
using testing::ScopedTempDir;
using testing::WriteFile;

// Each test sets up files in a temporary directory, runs the built program there as a child
// process, and compares its exit code, its standard output and the files it leaves. Start forks
// and executes the program with output sent to stdout.txt, and Finish waits for it, then reads and
// removes that file. RunProgram joins the two, while the signal tests call them separately so that
// they can act on the running program. Expected texts are put together from the banner and the
// opening messages, and expected files are given as bytes.
constexpr const char* kProgram = HEXPACK_BINARY;
constexpr std::string_view kBanner = "\n\n **** .LOG to .KSS conversion utility ****\n\n";
constexpr std::string_view kOpened = " Opening input file x.log\nOpening output file x.kss\n";

// Adds 28 bytes to the content: 26 of timestamp and the two of the line end. The byte counts
// expected in the tests rest on this.
std::string Line(std::string_view content) {
  return "[Mon Jan 05 09:07:00 1970]" + std::string(content) + "\r\n";
}

// Where standard input comes from: /dev/null, a descriptor, or a terminal that is the
// program's controlling terminal.
struct Stdin {
  // Left at -1 with no terminal, this selects /dev/null; a terminal takes precedence over a
  // descriptor.
  int fd = -1;
  const Pty* terminal = nullptr;
};

// `user`, when not 0, is the user the program runs as; the caller must be root.
pid_t Start(const ScopedTempDir& dir, const std::vector<std::string>& args, Stdin in = {},
            uid_t user = 0) {
  // fork copies unflushed stdio buffers, so they are emptied first and the child holds no pending
  // test output.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid != 0) return pid;
  // From here on relative names, a relative kProgram included, are looked up in the test's
  // directory. Each setup failure has its own code from 120 to 123, apart from the program's 0 and
  // 253 to 255, and _exit keeps the child from running the test process's exit handlers.
  if (chdir(dir.path().c_str()) != 0) _exit(120);
  int input = in.fd;
  if (in.terminal != nullptr) {
    // A new session has no controlling terminal, so the terminal opened next, without O_NOCTTY,
    // can become it. The open must therefore follow setsid.
    setsid();
    input = open(in.terminal->SlavePath().c_str(), O_RDWR);
  } else if (input < 0) {
    input = open("/dev/null", O_RDONLY);
  }
  // Opened before the change of user, who may have no right to create files in this directory; the
  // descriptor stays usable afterwards.
  const int output = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (input < 0 || output < 0 || dup2(input, 0) < 0 || dup2(output, 1) < 0) _exit(121);
  // The user id goes last: once root is given up, the groups can no longer be changed. The same
  // number serves as user and group.
  if (user != 0 && (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0)) {
    _exit(123);
  }
  std::vector<char*> argv = {const_cast<char*>(kProgram)};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execv(kProgram, argv.data());
  _exit(122);
}

struct Outcome {
  int exit_code = -1;  // -1 when ended by a signal
  // Stays 0 after a normal exit, so exactly one of the two fields tells how the program ended.
  int signal = 0;
  std::string out;
};

// Output is read only after waitpid, when the program can write no more. Removing stdout.txt keeps
// it out of what Contents lists. The wait has no time limit.
Outcome Finish(const ScopedTempDir& dir, pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  Outcome outcome;
  if (WIFEXITED(status)) outcome.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  outcome.out = ReadFile(dir / "stdout.txt");
  std::filesystem::remove(dir / "stdout.txt");
  return outcome;
}

Outcome RunProgram(const ScopedTempDir& dir, const std::vector<std::string>& args, Stdin in = {},
                   uid_t user = 0) {
  return Finish(dir, Start(dir, args, in, user));
}

// Every name below a directory, with the bytes of each file ("(directory)" for a directory).
std::map<std::string, std::string> Contents(const std::filesystem::path& dir) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    // Names relative to the directory let a test write down its expected map without knowing the
    // temporary path.
    const std::filesystem::path name = std::filesystem::relative(entry.path(), dir);
    contents[name] = entry.is_directory() ? "(directory)" : ReadFile(entry.path());
  }
  return contents;
}

TEST(HexpackProgram, ConvertsALog) {
  ScopedTempDir dir;
  const std::string log = Line("00 00 00 03 01 41 42") + Line("00 00 00 03 02 c0 DB") + Line("");
  WriteFile(dir / "x.log", log);
  const Outcome run = RunProgram(dir, {"x.log"});
  EXPECT_EQ(run.exit_code, 0);
  // The number is the count of input bytes: two lines of 20 + 28 and an empty one of 28 make 124.
  EXPECT_EQ(run.out, std::string(kBanner) + std::string(kOpened) + "\r124\n");
  // Each line becomes a frame of C0, 00, its bytes and C0. In the second, c0 turns into DB DC and
  // DB into DB DD; the empty line still gives C0 00 C0.
  EXPECT_EQ(ReadFile(dir / "x.kss"), Bytes("C0 00 00 00 00 03 01 41 42 C0 "
                                           "C0 00 00 00 00 03 02 DB DC DB DD C0 C0 00 C0"));
  EXPECT_EQ(ReadFile(dir / "x.log"), log);
}

// An absolute path starts with "/" as an option does, and it is the log all the same.
TEST(HexpackProgram, ConvertsALogNamedByItsAbsolutePath) {
  ScopedTempDir dir;
  WriteFile(dir / "x.log", Line("41"));
  const std::string log = (dir / "x.log").string();
  const Outcome run = RunProgram(dir, {log});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, std::string(kBanner) + " Opening input file " + log +
                         "\nOpening output file " + (dir / "x.kss").string() + "\n\r30\n");
  EXPECT_EQ(ReadFile(dir / "x.kss"), Bytes("C0 00 41 C0"));
}

TEST(HexpackProgram, FailsWithItsExitCodes) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string out_tail;
  };
  // 255 stands for wrong usage, 254 for an input that cannot be opened and 253 for a failing
  // output. Usage is checked first: two names give 255 although y.log does not exist.
  const std::vector<Case> cases = {
      {{}, 255, "   which will be named logfile.kss.\n\n"},
      {{"x.log", "y.log"}, 255, "   which will be named logfile.kss.\n\n"},
      {{"-h"}, 255, "   which will be named logfile.kss.\n\n"},
      {{"missing.log"},
       254,
       " Opening input file missing.log\nError: Could not open file!\n"
       "missing.log: No such file or directory\n"},
      {{"x.log"},
       253,
       "Opening output file x.kss\nError: Could not open file!\nx.kss: Is a directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out_tail);
    ScopedTempDir dir;
    WriteFile(dir / "x.log", Line("41"));
    // Present in every case, but only the run with x.log alone gets as far as opening it.
    std::filesystem::create_directory(dir / "x.kss");  // cannot be opened as the output
    const Outcome run = RunProgram(dir, c.args);
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_TRUE(run.out.starts_with(kBanner)) << run.out;
    EXPECT_TRUE(run.out.ends_with(c.out_tail)) << run.out;
  }
}

TEST(HexpackProgram, NeverOverwritesItsInput) {
  ScopedTempDir dir;
  const std::string capture = Bytes("C0 00 41 C0");
  WriteFile(dir / "x.KSS", capture);
  WriteFile(dir / "y.log", Line("42"));
  // The two inputs collide with their outputs in different ways: x.KSS by a name that differs only
  // in case, y.log through a link that leads back to it.
  std::filesystem::create_symlink("y.log", dir / "y.kss");
  for (const char* input : {"x.KSS", "y.log"}) {
    SCOPED_TRACE(input);
    const Outcome run = RunProgram(dir, {input});
    EXPECT_EQ(run.exit_code, 253);
    EXPECT_TRUE(run.out.ends_with("Error: Output file would overwrite the input file!\n"));
  }
  EXPECT_EQ(ReadFile(dir / "x.KSS"), capture);
  EXPECT_EQ(ReadFile(dir / "y.log"), Line("42"));
  // The refusal has to come before the output is created, or an empty x.kss would be left behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "x.kss"));
}

constexpr std::string_view kOpenFailed = "Error: Could not open file!\n";
constexpr std::string_view kWouldOverwrite = "Error: Output file would overwrite the input file!\n";

TEST(HexpackProgram, RefusesADirectoryOrItsOwnOutputAndKeepsTheInput) {
  struct Case {
    std::string input;
    bool directory;  // else a log file of that name
    int exit_code;
    std::string out_after_banner;
  };
  const std::string open_failed(kOpenFailed);
  const std::string would_overwrite(kWouldOverwrite);
  // A directory must be refused while opening the input, so no line about the output file follows;
  // the two .kss names get that far and fail there.
  const std::vector<Case> cases = {
      {"d.log", true, 254, " Opening input file d.log\n" + open_failed + "d.log: Is a directory\n"},
      {"d", true, 254, " Opening input file d\n" + open_failed + "d: Is a directory\n"},
      {"x.kss", false, 253,
       " Opening input file x.kss\nOpening output file x.kss\n" + would_overwrite},
      {"x.KSS", false, 253,
       " Opening input file x.KSS\nOpening output file x.kss\n" + would_overwrite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    ScopedTempDir dir;
    std::map<std::string, std::string> contents;
    if (c.directory) {
      std::filesystem::create_directory(dir / c.input);
      // A file inside the directory lets the final comparison show that its contents survived too.
      WriteFile(dir / c.input / "x.log", Line("41"));
      contents = {{c.input, "(directory)"}, {c.input + "/x.log", Line("41")}};
    } else {
      WriteFile(dir / c.input, Line("41"));
      contents = {{c.input, Line("41")}};
    }
    const Outcome run = RunProgram(dir, {c.input});
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_EQ(run.out, std::string(kBanner) + c.out_after_banner);
    // Comparing the whole tree also proves that no output file was added.
    EXPECT_EQ(Contents(dir.path()), contents);
  }
}

// Root reads a file whatever its mode, so as root the program runs as an unprivileged user,
// and the test is skipped only when that user cannot run it.
TEST(HexpackProgram, RefusesAnUnreadableInputAndKeepsIt) {
  constexpr uid_t kNobody = 65534;
  const uid_t user = geteuid() == 0 ? kNobody : 0;
  ScopedTempDir dir;
  // Only the file's mode may stand in the way, not the directory's.
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  // A run without arguments should end with 255 for wrong usage. Another code, such as 122 when
  // execv is refused or 123 when the user cannot be changed, means the test could prove nothing.
  if (user != 0 && RunProgram(dir, {}, {}, user).exit_code != 255) {
    GTEST_SKIP() << "the program cannot be run as user " << user << " here";
  }
  WriteFile(dir / "x.log", Line("41"));
  ASSERT_EQ(chmod((dir / "x.log").c_str(), 0), 0);
  // A process that is not root may still hold a privilege that overrides file modes.
  if (user == 0 && access((dir / "x.log").c_str(), R_OK) == 0) {
    GTEST_SKIP() << "this user reads files of mode 000";
  }
  const Outcome run = RunProgram(dir, {"x.log"}, {}, user);
  EXPECT_EQ(run.exit_code, 254);
  EXPECT_EQ(run.out, std::string(kBanner) + " Opening input file x.log\n" +
                         std::string(kOpenFailed) + "x.log: Permission denied\n");
  struct stat status {};
  // The mode is checked before the chmod below, which is needed only so that Contents can read the
  // file.
  ASSERT_EQ(stat((dir / "x.log").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0u);
  ASSERT_EQ(chmod((dir / "x.log").c_str(), 0600), 0);
  EXPECT_EQ(Contents(dir.path()), (std::map<std::string, std::string>{{"x.log", Line("41")}}));
}

// The error shows at the close for a short log and at a write for a long one.
TEST(HexpackProgram, ReportsAFullDisk) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  // Each line yields 17 bytes of output, so the runs produce 17 and 680,000 bytes: few enough to
  // wait in a buffer until the close, and far too many for that.
  for (const size_t lines : {1, 40000}) {
    SCOPED_TRACE(lines);
    ScopedTempDir dir;
    std::string log;
    for (size_t i = 0; i < lines; ++i) log += Line("00 00 00 03 01 41 42 43 44 45 46 47 48 49");
    WriteFile(dir / "x.log", log);
    // Every write to /dev/full fails with ENOSPC, and the link makes it the program's output file.
    std::filesystem::create_symlink("/dev/full", dir / "x.kss");
    const Outcome run = RunProgram(dir, {"x.log"});
    EXPECT_EQ(run.exit_code, 253);
    EXPECT_TRUE(
        run.out.ends_with("\nError: Could not write output file x.kss: No space left on device\n"))
        << run.out.substr(run.out.size() - std::min<size_t>(run.out.size(), 200));
  }
}

TEST(HexpackProgram, DoesNotReadStandardInputThatIsNoTerminal) {
  ScopedTempDir dir;
  // The log is 1233 bytes long, more than two blocks of 512, so the run passes points between
  // blocks where keys are checked.
  const std::string log = Line("41 " + std::string(1200, ' ') + "42");
  WriteFile(dir / "x.log", log);
  int keys[2];
  ASSERT_EQ(pipe(keys), 0);
  ASSERT_EQ(write(keys[1], "\x1b\x1b", 2), 2);
  // With the writing end closed, the read at the end of the test cannot block: had the program
  // taken the bytes, it would return 0.
  close(keys[1]);
  const Outcome run = RunProgram(dir, {"x.log"}, {.fd = keys[0]});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(ReadFile(dir / "x.kss"), Bytes("C0 00 41 42 C0"));
  char left[3] = {};
  // Three bytes are asked for and two expected: both ESCs are still there, and 42 in the output
  // shows that they did not stop the run.
  EXPECT_EQ(read(keys[0], left, sizeof left), 2);
  close(keys[0]);
}

// The ESC waits in the terminal before the program starts, so the first check between blocks
// finds it: only the first block is converted.
TEST(HexpackProgram, StopsOnEscFromTheTerminalAndRestoresIt) {
  ScopedTempDir dir;
  // 1 + 507 + 4 characters put the end of the first 512-byte block right behind 4142, so 4344 and
  // the next line belong to the part that must not be converted.
  WriteFile(dir / "x.log", "]" + std::string(507, ' ') + "4142" + "4344\r\n" + Line("45"));
  Pty pty;
  const termios before = pty.Settings();
  termios typing = before;
  // In canonical mode the terminal would hold the ESC back as part of an unfinished line.
  typing.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  tcsetattr(pty.slave(), TCSANOW, &typing);
  ASSERT_TRUE(pty.Type("\x1b"));
  // TCSANOW leaves waiting input alone; TCSAFLUSH would discard the ESC just typed.
  tcsetattr(pty.slave(), TCSANOW, &before);

  const Outcome run = RunProgram(dir, {"x.log"}, {.terminal = &pty});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, std::string(kBanner) + std::string(kOpened) + "\r512\n");
  // The frame is closed although the stop came in the middle of its line.
  EXPECT_EQ(ReadFile(dir / "x.kss"), Bytes("C0 00 41 42 C0"));
  const termios after = pty.Settings();
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
}

// Opening a FIFO without a reader fails at once when not blocking; -1 after 10 s.
int OpenWriterOnceRead(const std::filesystem::path& fifo) {
  for (int i = 0; i < 10000; ++i) {
    const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    // Success proves that the program has the log open for reading. The caller must close the
    // descriptor.
    if (fd >= 0) return fd;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return -1;
}

// Polls for about 10 s. A signal sent before the program has changed the terminal would leave
// nothing to restore, and the test would prove nothing.
bool WaitUntilRaw(const Pty& pty) {
  for (int i = 0; i < 10000; ++i) {
    if (IsRaw(pty.Settings())) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// The program waits for input from a FIFO with its terminal in raw mode when the signal comes.
class HexpackSignal : public ::testing::TestWithParam<int> {};

TEST_P(HexpackSignal, RestoresTheTerminal) {
  ScopedTempDir dir;
  ASSERT_EQ(mkfifo((dir / "x.log").c_str(), 0600), 0);
  Pty pty;
  const termios before = pty.Settings();
  const pid_t pid = Start(dir, {"x.log"}, {.terminal = &pty});
  const int writer = OpenWriterOnceRead(dir / "x.log");
  // These checks do not abort the test, so the child is still signalled and waited for when one
  // fails.
  EXPECT_GE(writer, 0);
  EXPECT_TRUE(WaitUntilRaw(pty));
  kill(pid, GetParam());
  const Outcome run = Finish(dir, pid);
  // Held open until the program has ended: with a writer present and nothing written, its read
  // blocks instead of reporting the end of the input.
  if (writer >= 0) close(writer);
  // The program must die of the signal itself; restoring the terminal and then exiting with a code
  // would fail here.
  EXPECT_EQ(run.signal, GetParam());
  EXPECT_EQ(pty.Settings().c_lflag, before.c_lflag);
}

// Each of these ends a process by default. With one that does not, Finish could wait forever.
INSTANTIATE_TEST_SUITE_P(Signals, HexpackSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP));

}  // namespace
}  // namespace hexpack
