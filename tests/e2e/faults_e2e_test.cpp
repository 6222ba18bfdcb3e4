// The real statmon against faults: each table missing, empty, garbage, a directory or one
// endless line; captures that are directories or unreadable; dumps and recorded data on a
// full device and in a read-only directory; stop, quit and crash signals at a replay's pause;
// Ctrl-Z and SIGTSTP to the shell and back. Each test checks what the user sees and that
// nothing written before the fault is lost.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/terminal_test_screen.h"
#include "tests/e2e/e2e_support.h"

namespace e2e {
namespace {

const std::string kStatmon = STATMON_BINARY;
const std::string kEnded = "Replay ended.";

// Whether text stood on the screen at any moment of a run's output (drawn as on an 80 x 25
// terminal), or was written as plain text.
bool EverShown(const std::string& output, const std::string& text) {
  if (output.find(text) != std::string::npos) return true;
  platform::TestScreen screen;
  for (size_t start = 0; start < output.size();) {
    size_t next = output.find('\x1b', start + 1);
    if (next == std::string::npos) next = output.size();
    screen.Apply(std::string_view(output).substr(start, next - start));
    for (int row = 1; row <= 25; ++row)
      if (screen.RowText(row).find(text) != std::string::npos) return true;
    start = next;
  }
  return false;
}

// statmon with args in dir and no terminal: the picture goes to standard output and every key
// it waits for is ESC, the end of its standard input.
Result RunScripted(const RunDir& dir, const std::string& args, const std::string& as = "") {
  return RunCommand("cd " + Quote(dir.path()) + " && TERM=xterm LANG=C.UTF-8 " + as +
                    Quote(kStatmon) + " " + args);
}

// Every name in a directory with the bytes of each file ("(directory)" for a directory).
std::map<std::string, std::string> Contents(const std::string& dir) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    contents[entry.path().filename()] =
        entry.is_directory() ? "(directory)" : ReadFile(entry.path().string());
  }
  return contents;
}

// ---- Tables --------------------------------------------------------------------------------

enum TableFault { kMissing, kEmpty, kGarbage, kDirectory, kEndlessLine };

// Bytes without a digit, sign, point or blank: no number can be read from them.
std::string Garbage() {
  std::string bytes;
  for (int i = 0; i < 4096; ++i) {
    const int v = (i * 37) % 161;  // 0-31 control bytes, then 127-255
    bytes.push_back(static_cast<char>(v < 32 ? v : v + 95));
  }
  return bytes;
}

// One line of 100 000 characters, no line end: channel 7, named SEVEN, 1 + 2x + 0x^2, unit V,
// then the rest of the line.
std::string EndlessLine() {
  std::string line = "7 SEVEN:         1 2 0 V ";
  line.resize(100000, 'x');
  return line;
}

void Spoil(const RunDir& dir, const std::string& file, TableFault fault) {
  const std::string path = dir.File(file);
  std::filesystem::remove(path);
  switch (fault) {
    case kMissing:
      break;
    case kEmpty:
      WriteFile(path, "");
      break;
    case kGarbage:
      WriteFile(path, Garbage());
      break;
    case kDirectory:
      std::filesystem::create_directory(path);
      break;
    case kEndlessLine:
      WriteFile(path, EndlessLine());
      break;
  }
}

// A start without the channel list or the equations ends with 255 and its message; any other
// table fault, and a limits file whatever its fault, lets the run go on to the end of the
// replay. The loading window's summary tells what the equations file gave.
TEST(StartWithBadTables, EachTableMissingEmptyGarbageADirectoryOrOneEndlessLine) {
  struct Case {
    const char* file;
    TableFault fault;
    int status;
    std::string shown;
  };
  const std::string none = "0 channel lines; calibration version -1";
  const Case cases[] = {
      {"CHANNELS.DAT", kMissing, 255,
       "Cannot open the channel list CHANNELS.DAT: No such file or directory"},
      {"CHANNELS.DAT", kEmpty, 0, kEnded},
      {"CHANNELS.DAT", kGarbage, 0, kEnded},
      {"CHANNELS.DAT", kDirectory, 255,
       "Cannot read the channel list CHANNELS.DAT: Is a directory"},
      {"CHANNELS.DAT", kEndlessLine, 0, kEnded},
      {"EQUATION.DAT", kMissing, 255,
       "Cannot open the equations file EQUATION.DAT: No such file or directory"},
      {"EQUATION.DAT", kEmpty, 0, none},
      {"EQUATION.DAT", kGarbage, 0, none},
      {"EQUATION.DAT", kDirectory, 255,
       "Cannot read the equations file EQUATION.DAT: Is a directory"},
      {"EQUATION.DAT", kEndlessLine, 0, "1 channel lines; calibration version -1"},
      {"LIMITS.DAT", kMissing, 0, kEnded},
      {"LIMITS.DAT", kEmpty, 0, kEnded},
      {"LIMITS.DAT", kGarbage, 0, kEnded},
      {"LIMITS.DAT", kDirectory, 0, kEnded},
      {"LIMITS.DAT", kEndlessLine, 0, kEnded},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.file << " fault " << c.fault);
    RunDir dir;
    WriteFile(dir.File("EMPTY.KSS"), "");
    Spoil(dir, c.file, c.fault);
    const auto before = Contents(dir.path());
    const Result run = RunScripted(dir, "EMPTY.KSS");
    EXPECT_EQ(run.status, c.status);
    EXPECT_TRUE(EverShown(run.out, c.shown)) << c.shown;
    EXPECT_EQ(EverShown(run.out, kEnded), c.status == 0);
    EXPECT_EQ(Contents(dir.path()), before) << "tables only read, nothing made";
  }
  // The endless line's channel, as the loading window shows it.
  RunDir dir;
  WriteFile(dir.File("EMPTY.KSS"), "");
  Spoil(dir, "EQUATION.DAT", kEndlessLine);
  EXPECT_TRUE(EverShown(RunScripted(dir, "EMPTY.KSS").out, " 7 SEVEN"));
}

// ---- Captures and output files ---------------------------------------------------------------

// A replay with a recorded-data frame (set 3, the sample channel list's set: channels 0 1 4
// 20 22 40) and then a telemetry frame.
const Bytes kRecord = Stamped(k0907 + 30, {3, 200, 208, 100, 100, 100, 200});
// By hand from the sample tables: 200 * 0.0625; 208 * 0.0625; -16 + 100 * 0.125;
// -40 + 100 * 0.5; (0.6 - 0.0004 * 100) * 100 - 60 in singles; 900 + 200 * 0.5.
const std::string kRecordLine =
    "Thu Jan 05 09:07:30 2017,1483607250,3,12.5,13,-3.5,10,-3.9999976,1000\r\n";
const Bytes kSecondRecord = Stamped(k0907 + 90, {3, 0, 0, 0, 0, 0, 0});

std::string ReplayLog() {
  return LogLine(Frame(8, kRecord)) + LogLine(Frame(2, Stamped(k0907, {0, 200})));
}

struct OutputFault {
  const char* what;
  std::string args;
  void (*prepare)(const RunDir& dir);
  std::string shown;
  int status;  // 3: no dump file, 5: no capture to replay; 0 when the replay went through
};

void RunOutputFaults(const std::vector<OutputFault>& cases, const std::string& as) {
  for (const OutputFault& c : cases) {
    SCOPED_TRACE(c.what);
    RunDir dir;
    WriteFile(dir.File("R.LOG"), ReplayLog());
    c.prepare(dir);
    const auto before = Contents(dir.path());
    const Result run = RunScripted(dir, c.args, as);
    EXPECT_EQ(run.status, c.status);
    EXPECT_TRUE(EverShown(run.out, c.shown)) << c.shown;
    EXPECT_TRUE(EverShown(run.out, kEnded));
    EXPECT_EQ(Contents(dir.path()), before) << "nothing made, nothing lost";
  }
}

void Nothing(const RunDir&) {}

// As root, since root reads and writes whatever the modes say.
TEST(ReplayFaults, ADirectoryForACaptureAndAFullDeviceForTheDumpOrRecordedData) {
  const std::vector<OutputFault> cases = {
      {"capture a directory", "D.KSS",
       [](const RunDir& dir) { std::filesystem::create_directory(dir.File("D.KSS")); },
       "Cannot read capture file D.KSS: Is a directory", 5},
      {"text log a directory", "d.log",
       [](const RunDir& dir) { std::filesystem::create_directory(dir.File("d.log")); },
       "Cannot read capture file D.LOG: Is a directory", 5},
      {"dump on a full device", "-OD -L/dev/full R.LOG", Nothing,
       "Log (No space left on device): /DEV/FULL", 0},
      {"recorded data on a full device", "-W/dev/full R.LOG", Nothing,
       "Write (No space left on device): /DEV/FULL", 0},
  };
  RunOutputFaults(cases, "");
}

void ReadOnly(const RunDir& dir) { chmod(dir.path().c_str(), 0555); }

TEST(ReplayFaults, AnUnreadableCaptureAndAReadOnlyDirectoryForTheDumpOrRecordedData) {
  if (geteuid() == 0 && !NobodyCanRunStatmon())
    GTEST_SKIP() << "statmon cannot be run as user 65534 here";
  const std::vector<OutputFault> cases = {
      {"capture unreadable", "U.KSS",
       [](const RunDir& dir) {
         WriteFile(dir.File("U.KSS"), "");
         chmod(dir.File("U.KSS").c_str(), 0);
         chmod(dir.path().c_str(), 0755);
       },
       "Cannot open capture file U.KSS: Permission denied", 5},
      {"dump in a read-only directory", "-OD -LD.CSV R.LOG", ReadOnly,
       "Cannot create log file D.CSV: Permission denied", 3},
      {"recorded data in a read-only directory", "-WREC.CSV R.LOG", ReadOnly,
       "Cannot open recorded-data file REC.CSV: Permission denied", 0},
  };
  RunOutputFaults(cases, geteuid() == 0 ? kAsNobody : "");
}

// ---- Signals at a replay's pause --------------------------------------------------------------

// The signal comes at the pause after the first telemetry frame: the program ends by that
// signal without the key the pause waits for, the recorded data written before it is whole,
// the terminal is as it was. 0 stands for Ctrl-C typed.
class ReplayStop : public ::testing::TestWithParam<int> {};

TEST_P(ReplayStop, EndsByTheSignalAloneWithTheRecordedDataWholeAndTheTerminalRestored) {
  const int signal_number = GetParam();
  RunDir dir;
  WriteFile(dir.File("R.LOG"),
            ReplayLog() + LogLine(Frame(8, kSecondRecord)) + LogLine(Frame(2, Stamped(k0907, {}))));
  // A crash signal is to end the program as it would without the sanitizer's report.
  TmuxSession session(StatmonNoted("-WREC.CSV R.LOG"), dir.path(),
                      {"LANG=C.UTF-8", "ASAN_OPTIONS=handle_segv=0:handle_sigbus=0"});
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.PassTableViewer()) << session.ScreenText();
  ASSERT_TRUE(session.WaitForText("<Press a key>")) << session.ScreenText();

  if (signal_number == 0)
    session.SendKeys("C-c");
  else
    ASSERT_EQ(kill(std::stoi(ReadFile(dir.File("pid"))), signal_number), 0);
  EXPECT_EQ(session.WaitForExit(), 128 + (signal_number == 0 ? SIGINT : signal_number));

  EXPECT_EQ(ReadFile(dir.File("REC.CSV")), kRecordLine);
  const std::string stty = ReadFile(dir.File("stty"));
  EXPECT_NE(stty.find(" icanon "), std::string::npos) << stty;
  EXPECT_NE(stty.find(" echo "), std::string::npos) << stty;
}

INSTANTIATE_TEST_SUITE_P(Signals, ReplayStop,
                         ::testing::Values(SIGTERM, SIGHUP, 0, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS));

// ---- To the shell and back -----------------------------------------------------------------

// Whether the process has ended (or is a zombie) within the patience limit.
bool Ended(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
  while (std::chrono::steady_clock::now() < deadline) {
    if (kill(pid, 0) != 0) return true;
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t paren = stat.rfind(')');
    if (paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'Z') return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// In an interactive shell with job control: Ctrl-Z (or SIGTSTP from elsewhere) stops the
// program with the shell's terminal cooked again; fg takes the screen back, redrawn whole,
// and keys work again.
TEST(Suspend, CtrlZOrSigtstpGivesTheShellASaneTerminalAndFgTakesTheScreenBack) {
  for (const bool typed : {true, false}) {
    SCOPED_TRACE(typed ? "Ctrl-Z" : "SIGTSTP");
    RunDir dir;
    WriteFile(dir.File("EMPTY.KSS"), "");
    TmuxSession session("bash --norc --noprofile -i", dir.path(), {"LANG=C.UTF-8", "PS1=$ "});
    ASSERT_TRUE(session.started());
    session.SendKeys(Quote("sh -c 'echo $$ > pid; exec " + kStatmon + " EMPTY.KSS'") + " Enter");
    ASSERT_TRUE(session.PassTableViewer()) << session.ScreenText();
    ASSERT_TRUE(session.WaitForText(kEnded)) << session.ScreenText();

    if (typed)
      session.SendKeys("C-z");
    else
      ASSERT_EQ(kill(std::stoi(ReadFile(dir.File("pid"))), SIGTSTP), 0);
    ASSERT_TRUE(session.WaitForText("Stopped")) << session.ScreenText();
    session.SendKeys(Quote("stty -a") + " Enter");
    ASSERT_TRUE(session.WaitForText("icanon")) << session.ScreenText();
    const std::string cooked = session.ScreenText();
    EXPECT_NE(cooked.find(" icanon "), std::string::npos) << cooked;
    EXPECT_NE(cooked.find(" echo "), std::string::npos) << cooked;
    EXPECT_EQ(cooked.find("-icanon"), std::string::npos) << cooked;

    session.SendKeys("fg Enter");
    ASSERT_TRUE(session.WaitForText("STATMON Station Monitor")) << session.ScreenText();
    ASSERT_TRUE(session.WaitForText(kEnded)) << session.ScreenText();
    const std::vector<std::string> rows = session.Screen();
    ASSERT_GE(rows.size(), 25u);
    EXPECT_EQ(rows[0].find("\u2554"), 0u) << rows[0];
    EXPECT_EQ(rows[24].find("\u255a"), 0u) << rows[24];
    EXPECT_EQ(session.ScreenText().find("icanon"), std::string::npos) << "redrawn whole";

    session.SendKeys("Enter");  // the key the end of the replay waits for
    // What is typed before the program has put the terminal back is the program's to drop.
    ASSERT_TRUE(Ended(std::stoi(ReadFile(dir.File("pid"))))) << session.ScreenText();
    session.SendKeys(Quote("echo status:$?") + " Enter");
    EXPECT_TRUE(session.WaitForText("status:0")) << session.ScreenText();
  }
}

}  // namespace
}  // namespace e2e
