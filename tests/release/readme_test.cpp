// Every command in the README's command blocks (```sh), run as the guide describes it, with the
// outcome it describes: in a scratch directory that holds the sample tables and the sample
// capture under the names the guide uses (70040907.KSS, 70040907.LOG), with each serial device
// the guide names absent or played by the TNC simulator, and every installation going into a
// scratch DESTDIR. A command that the table below does not know fails the test, and so does an
// entry of the table that the README no longer shows.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/tncsim_support.h"
#include "tests/release/release_support.h"

namespace release {
namespace {

namespace fs = std::filesystem;
using e2e::Quote;

const std::string kReadme = kSourceDir + "/README.md";

struct Command {
  std::string text;  // without its comment
  int line = 0;      // in the README
};

void PrintTo(const Command& command, std::ostream* out) {
  *out << "README line " << command.line << ": " << command.text;
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A comment starts at a '#' after a blank.
std::string WithoutComment(const std::string& line) {
  const size_t hash = line.find(" #");
  return Trimmed(hash == std::string::npos ? line : line.substr(0, hash));
}

// The info strings a fence may carry: commands, or text that is shown as it is.
bool IsCommandFence(const std::string& info) { return info == "sh"; }
bool IsKnownFence(const std::string& info) { return info == "sh" || info == "text"; }

struct Readme {
  std::vector<Command> commands;
  std::vector<std::string> fence_errors;
};

Readme ReadReadme() {
  Readme readme;
  std::istringstream text(e2e::ReadFile(kReadme));
  std::string line;
  bool in_block = false, commands = false;
  for (int number = 1; std::getline(text, line); ++number) {
    if (line.rfind("```", 0) == 0) {
      const std::string info = Trimmed(line.substr(3));
      if (!in_block && !IsKnownFence(info))
        readme.fence_errors.push_back("line " + std::to_string(number) + ": ```" + info);
      commands = !in_block && IsCommandFence(info);
      in_block = !in_block;
      continue;
    }
    if (!commands || WithoutComment(line).empty()) continue;
    if (line.back() == '\\')
      readme.fence_errors.push_back("line " + std::to_string(number) + ": continued");
    readme.commands.push_back({WithoutComment(line), number});
  }
  if (in_block) readme.fence_errors.push_back("a block is not closed");
  return readme;
}

// A run of one command: the scratch directory and what the commands find on their way.
class Guide {
 public:
  Guide() {
    // The sample capture under the names of the guide, as a run on 5 January 2017 at 09:07
    // names it.
    e2e::RunCommand(Quote(MAKE_CAPTURES_BINARY) + " " + Quote(dir_.path()));
    fs::rename(dir_.File("DEMO.KSS"), dir_.File("70040907.KSS"));
    fs::rename(dir_.File("DEMO.LOG"), dir_.File("70040907.LOG"));
    fs::remove(dir_.File("STATION.KSS"));
  }

  const std::string& dir() const { return dir_.path(); }
  std::string File(const std::string& name) const { return dir_.File(name); }

  std::vector<std::string> Environment() const {
    const char* path = std::getenv("PATH");
    return {"PATH=" + kBuildDir + "/bin:" + (path != nullptr ? path : "/usr/bin:/bin"),
            "MANPATH=" + kBuildDir + "/share/man", "LANG=C.UTF-8"};
  }
  // For RunCommand: the same, as shell assignments in front of a command.
  std::string Assignments() const {
    std::string assignments = "cd " + Quote(dir()) + " && ";
    for (const std::string& entry : Environment()) assignments += "export " + Quote(entry) + "; ";
    return assignments;
  }

  // The files of the directory whose names end in extension.
  std::vector<std::string> FilesEndingIn(const std::string& extension) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir())) {
      const std::string name = entry.path().filename().string();
      if (name.size() > extension.size() &&
          name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
        names.push_back(name);
    }
    return names;
  }

 private:
  e2e::RunDir dir_;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Joined(const std::vector<std::string>& lines, const std::string& between) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : between) + line;
  return text;
}

// The words after "make TARGET".
std::string MakeArguments(const std::string& command) {
  std::istringstream words(command);
  std::string make, target, rest;
  words >> make >> target;
  std::getline(words, rest);
  return Trimmed(rest);
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

bool WaitForFile(const std::string& path, int timeout_ms = e2e::kPatienceMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!fs::exists(path)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// ---- make targets ---------------------------------------------------------------------------

// The time texts of the sample capture's three telemetry frames, a minute apart from
// 5 January 2017, 09:07:00 UTC.
const char* const kTelemetryTimes[] = {"Thu Jan 05 09:07:00 2017", "Thu Jan 05 09:08:00 2017",
                                       "Thu Jan 05 09:09:00 2017"};

// A replay waits at its first telemetry frame.
bool ReachesFirstPause(const e2e::TmuxSession& session) {
  return WaitForWindowText(session, kTelemetryTimes[0]) &&
         WaitForWindowText(session, "<Press a key>");
}

// The end of a replay: its message, a key, exit status 0.
void EndsAfterReplay(e2e::TmuxSession& session) {
  ASSERT_TRUE(WaitForWindowText(session, "Replay ended.")) << session.ScreenText();
  session.SendKeys("Enter");
  EXPECT_EQ(session.WaitForExit(), 0);
}

// make demo: the simulator's frames on the monitor's screen, a capture written.
void MakeDemo(Guide& guide, const std::string& command) {
  const std::string demo_dir = guide.File("demo");
  const auto recipe = RecipeBeyondBuild(
      "demo", MakeArguments(command) + " BUILD=" + Quote(kBuildDir) + " DEMO_DIR=" + demo_dir);
  ASSERT_FALSE(recipe.empty());
  e2e::TmuxSession session(Joined(recipe, " && "), kSourceDir, guide.Environment());
  ASSERT_TRUE(session.PassTableViewer()) << session.ScreenText();
  ASSERT_TRUE(WaitForWindowText(session, "Waiting for the next frame.")) << session.ScreenText();
  session.SendKeys("Escape");
  ASSERT_TRUE(WaitForWindowText(session, "Take the TNC out of KISS mode (Y/N)?"));
  session.SendKeys("n");
  EXPECT_EQ(session.WaitForExit(), 0);
  bool captured = false;
  for (const auto& entry : fs::directory_iterator(demo_dir))
    captured = captured || (entry.path().extension() == ".KSS" && fs::file_size(entry) > 0);
  EXPECT_TRUE(captured);
}

// make replay: the sample capture replayed, pausing at its first telemetry frame.
void MakeReplay(Guide& guide, const std::string& command) {
  const auto recipe =
      RecipeBeyondBuild("replay", MakeArguments(command) + " BUILD=" + Quote(kBuildDir) +
                                      " DEMO_DIR=" + guide.File("demo"));
  ASSERT_FALSE(recipe.empty());
  e2e::TmuxSession session(Joined(recipe, " && "), kSourceDir, guide.Environment());
  ASSERT_TRUE(session.PassTableViewer()) << session.ScreenText();
  ASSERT_TRUE(ReachesFirstPause(session)) << session.ScreenText();
  session.SendKeys("Escape");
  EndsAfterReplay(session);
}

// make check runs this test: what it runs beyond the build is ctest in both trees, the second
// built with the sanitizers, and the fuzzers; and CI runs make check.
void MakeCheck(Guide&, const std::string& command) {
  const auto recipe = RecipeBeyondBuild("check", MakeArguments(command));
  const std::string text = Joined(recipe, "\n");
  EXPECT_NE(text.find("cd build && ctest"), std::string::npos) << text;
  EXPECT_NE(text.find("-DSTATMON_SANITIZE=ON"), std::string::npos) << text;
  EXPECT_NE(text.find("cd build-asan && "), std::string::npos) << text;
  EXPECT_NE(text.find("make fuzz"), std::string::npos) << text;
  EXPECT_NE(e2e::ReadFile(kSourceDir + "/.ci/run").find("\nmake check\n"), std::string::npos);
}

// Installs with this tree's build; the guide's own PREFIX (under HOME, which is the scratch
// directory's) is kept, the default one goes below a scratch DESTDIR. The root of the
// installation.
std::string Install(Guide& guide, const std::string& arguments) {
  const std::string home = guide.File("home");
  fs::create_directories(home);
  const bool own_prefix = arguments.find("PREFIX=") != std::string::npos;
  const std::string destdir = guide.File("dest");
  const std::string all =
      arguments + " BUILD=" + Quote(kBuildDir) + (own_prefix ? "" : " DESTDIR=" + Quote(destdir));
  const auto recipe = RecipeBeyondBuild("install", all, "export HOME=" + Quote(home) + "; ");
  EXPECT_EQ(RunRecipe(recipe), 0) << Joined(recipe, "\n");
  return own_prefix ? home + "/.local" : destdir + "/usr/local";
}

void MakeInstall(Guide& guide, const std::string& command) {
  EXPECT_EQ(TreeBelow(Install(guide, MakeArguments(command))), InstalledTree());
}

// make uninstall after make install: nothing of the installation left.
void MakeUninstall(Guide& guide, const std::string& command) {
  const std::string root = Install(guide, "");
  ASSERT_EQ(TreeBelow(root), InstalledTree());
  const auto recipe = RecipeBeyondBuild(
      "uninstall", MakeArguments(command) + " DESTDIR=" + Quote(guide.File("dest")));
  EXPECT_EQ(RunRecipe(recipe), 0);
  EXPECT_EQ(TreeBelow(root),
            (std::vector<std::string>{"bin/", "share/", "share/man/", "share/man/man1/"}));
}

// ---- the monitor ----------------------------------------------------------------------------

// The tables that an installation brings, copied into an empty working directory.
void CopyInstalledTables(Guide& guide, const std::string& command) {
  const std::string root = Install(guide, "");
  const std::string station = guide.File("station");
  fs::create_directories(station);
  const e2e::Result copy = e2e::RunCommand("cd " + Quote(station) + " && " +
                                           Replaced(command, "/usr/local", Quote(root)));
  EXPECT_EQ(copy.status, 0);
  for (const char* table : {"CHANNELS.DAT", "EQUATION.DAT", "LIMITS.DAT"})
    EXPECT_EQ(e2e::ReadFile(station + "/" + table), e2e::ReadFile(kSourceDir + "/samples/" + table))
        << table;
}

void Help(Guide& guide, const std::string& command) {
  const e2e::Result help = e2e::RunCommand(guide.Assignments() + command);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("STATMON " STATMON_VERSION " - station monitor", 0), 0u);
  EXPECT_NE(help.out.find("-Rrate"), std::string::npos);
}

struct LiveCommand {
  std::string device;  // the value of STATMON_COMn in the command
  int port = 1;        // n
};

LiveCommand DeviceOf(const std::string& command) {
  LiveCommand live;
  std::smatch match;
  if (std::regex_search(command, match, std::regex("STATMON_COM([1-4])=([^ ]+)"))) {
    live.port = std::stoi(match[1]);
    live.device = match[2];
  }
  return live;
}

// A device that is not there: named with the system's reason, a key, the end with exit status
// 1, no capture.
void AbsentDevice(Guide& guide, const std::string& command) {
  const LiveCommand live = DeviceOf(command);
  ASSERT_FALSE(live.device.empty());
  std::string run = command, device = live.device;
  if (fs::exists(device)) {  // this machine has it: one that is certainly missing instead
    device = guide.File("NO-SUCH-DEVICE");
    run = Replaced(command, live.device, device);
  }
  e2e::TmuxSession session(run, guide.dir(), guide.Environment());
  ASSERT_TRUE(session.PassTableViewer()) << session.ScreenText();
  EXPECT_TRUE(WaitForWindowText(session, "Serial port COM" + std::to_string(live.port) +
                                             ": cannot open " + device +
                                             ": No such file or directory."))
      << session.ScreenText();
  session.SendKeys("Enter");
  EXPECT_EQ(session.WaitForExit(), 1);
  EXPECT_TRUE(guide.FilesEndingIn(".KSS").size() == 1 && guide.FilesEndingIn(".LOG").size() == 1)
      << "a capture was made";  // the sample capture's two files alone
}

// The monitor against the simulator in place of the device the command names (a pty, or the
// simulator's TCP port in place of the command's; in KISS mode from the start for -K, which
// sends no set-up strings): frames shown, ESC, y, the capture.
void LiveOnSimulator(Guide& guide, const std::string& command) {
  const LiveCommand live = DeviceOf(command);
  ASSERT_FALSE(live.device.empty());
  const bool tcp = live.device.rfind("tcp:", 0) == 0;
  std::vector<std::string> arguments = {"-b", "115200", "-i", "100"};
  if (tcp) arguments.insert(arguments.end(), {"-p", "0"});
  if (command.find(" -K") != std::string::npos) arguments.push_back("-k");
  e2e::Simulator simulator(arguments);
  ASSERT_FALSE(simulator.line().empty());
  const std::string device = tcp ? live.device.substr(0, live.device.rfind(':')) +
                                       simulator.line().substr(simulator.line().rfind(':'))
                                 : simulator.line();
  e2e::TmuxSession session(Replaced(command, live.device, device), guide.dir(),
                           guide.Environment());
  ASSERT_TRUE(session.PassTableViewer()) << session.ScreenText();
  ASSERT_TRUE(WaitForWindowText(session, "Waiting for the next frame.")) << session.ScreenText();
  const bool recorded = command.find("-WRECORDED.CSV") != std::string::npos;
  if (recorded) {
    EXPECT_TRUE(WaitForFile(guide.File("RECORDED.CSV")));
  }
  session.SendKeys("Escape");
  ASSERT_TRUE(WaitForWindowText(session, "Take the TNC out of KISS mode (Y/N)?"));
  session.SendKeys("y");
  EXPECT_EQ(session.WaitForExit(), 0);
  const bool text_log = command.find("-OT") != std::string::npos;
  // The sample capture's file of that kind, and the one this run made.
  const std::vector<std::string> captures = guide.FilesEndingIn(text_log ? ".LOG" : ".KSS");
  ASSERT_EQ(captures.size(), 2u);
  const std::string made = captures[0].rfind("70040907", 0) == 0 ? captures[1] : captures[0];
  const std::string bytes = e2e::ReadFile(guide.File(made));
  EXPECT_NE(bytes.find(text_log ? "] 00 00 00 03 " : std::string("\xC0\x00\x00\x00\x00\x03", 6)),
            std::string::npos)
      << made;
}

// The three telemetry frames of the sample capture, Enter at each pause, then the files that
// the capture's recorded data and downloads give.
void ReplayToTheEnd(Guide& guide, const std::string& command) {
  e2e::TmuxSession session(command, guide.dir(), guide.Environment());
  ASSERT_TRUE(session.PassTableViewer()) << session.ScreenText();
  for (const char* time : kTelemetryTimes) {
    ASSERT_TRUE(WaitForWindowText(session, time)) << time << "\n" << session.ScreenText();
    ASSERT_TRUE(WaitForWindowText(session, "<Press a key>"));
    session.SendKeys("Enter");
  }
  EndsAfterReplay(session);
  // Both downloads come after the second telemetry frame: the channel list of CHANNELS.DAT.
  EXPECT_EQ(e2e::ReadFile(guide.File("NEWCHANS.DAT")), "3\r\n0\r\n1\r\n4\r\n20\r\n22\r\n40\r\n");
  if (command.find("-WRECORDED.CSV") == std::string::npos) return;
  // Three records of set 3, a minute apart up to half a minute after the first frame.
  const std::vector<std::string> lines = Lines(e2e::ReadFile(guide.File("RECORDED.CSV")));
  const char* const starts[] = {"Thu Jan 05 09:05:30 2017,1483607130,3,",
                                "Thu Jan 05 09:06:30 2017,1483607190,3,",
                                "Thu Jan 05 09:07:30 2017,1483607250,3,"};
  ASSERT_EQ(lines.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(lines[i].rfind(starts[i], 0), 0u) << lines[i];
}

// ESC at the first pause ends the replay before the second frame.
void ReplayStoppedAtFirstPause(Guide& guide, const std::string& command) {
  e2e::TmuxSession session(command, guide.dir(), guide.Environment());
  ASSERT_TRUE(session.PassTableViewer()) << session.ScreenText();
  ASSERT_TRUE(ReachesFirstPause(session)) << session.ScreenText();
  session.SendKeys("Escape");
  ASSERT_TRUE(WaitForWindowText(session, "Replay ended."));
  EXPECT_EQ(WindowText(session).find(kTelemetryTimes[1]), std::string::npos);
  EndsAfterReplay(session);
}

// The guide's absolute path stands for the scratch directory's, which starts with "/" too.
void ReplayByAbsolutePath(Guide& guide, const std::string& command) {
  ReplayStoppedAtFirstPause(guide, Replaced(command, "/tmp/caps", guide.dir()));
}

// In monochrome nothing is drawn on the blue background of the colour scheme.
void Monochrome(Guide& guide, const std::string& command) {
  e2e::TmuxSession session(command, guide.dir(), guide.Environment());
  ASSERT_TRUE(session.PassTableViewer()) << session.ScreenText();
  ASSERT_TRUE(ReachesFirstPause(session)) << session.ScreenText();
  EXPECT_EQ(Joined(session.Screen(true), "\n").find("\x1b[44m"), std::string::npos);
  session.SendKeys("Escape");
  EndsAfterReplay(session);
}

// Without pauses to the end; one dump line per telemetry frame, in the separator asked for.
// Channels 0 and 1 of the first frame are inside their limits of 11.5 to 14.5 V at the middle
// raw byte 208 of that range: 208 x 0.0625 = 13.
void Dump(Guide& guide, const std::string& command) {
  e2e::TmuxSession session(command, guide.dir(), guide.Environment());
  ASSERT_TRUE(session.PassTableViewer()) << session.ScreenText();
  EndsAfterReplay(session);
  const bool named = command.find("-LTELEMETRY.CSV") != std::string::npos;
  const std::vector<std::string> dumps = guide.FilesEndingIn(".CSV");
  ASSERT_EQ(dumps.size(), 1u);
  if (named) {
    EXPECT_EQ(dumps[0], "TELEMETRY.CSV");
  }
  const std::string s = command.find("\"-S;\"") != std::string::npos ? ";" : ",";
  const std::vector<std::string> lines = Lines(e2e::ReadFile(guide.File(dumps[0])));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].rfind(std::string(kTelemetryTimes[0]) + s + "1483607220" + s + "0" + s + "13" +
                               s + "1" + s + "13" + s,
                           0),
            0u)
      << lines[0];
  EXPECT_EQ(lines[1].rfind(std::string(kTelemetryTimes[1]) + s + "1483607280" + s, 0), 0u);
  EXPECT_EQ(lines[2].rfind(std::string(kTelemetryTimes[2]) + s + "1483607340" + s, 0), 0u);
}

// A replay stores the sample capture's two downloads, which carry channels 0, 22 and 40 and
// the list of the sample tables as they are; statapply puts them in place of their lines, and
// the next replay's dump is the same, line for line.
void ApplyDownloads(Guide& guide, const std::string& command) {
  const std::string replay = guide.Assignments() + "statmon -OD -L";
  ASSERT_EQ(e2e::RunCommand(replay + "BEFORE.CSV 70040907.KSS </dev/null").status, 0);
  const e2e::Result applied = e2e::RunCommand(guide.Assignments() + command);
  EXPECT_EQ(applied.status, 0);
  EXPECT_EQ(applied.out,
            "EQUATION.DAT: from NEWEQUAT.DAT, channels replaced: 0 22 40; added: none; the table "
            "before is EQUATION.BAK\n"
            "CHANNELS.DAT: from NEWCHANS.DAT, set 3, channels 0 1 4 20 22 40; the table before "
            "is CHANNELS.BAK\n");
  const std::string sample = e2e::ReadFile(std::string(SAMPLES_DIR) + "/EQUATION.DAT");
  EXPECT_EQ(e2e::ReadFile(guide.File("EQUATION.BAK")), sample);
  const std::string now = e2e::ReadFile(guide.File("EQUATION.DAT"));
  EXPECT_NE(now.find("\n0 BATT A VOLTS:  0 0.0625 0 V     \r\n 1 BATT B VOLTS:"), std::string::npos)
      << now;
  EXPECT_NE(now.find("\n22 PANEL TEMP:    -60 0.6 -4e-04 C     \r\n23 ENCLOSURE TEMP:"),
            std::string::npos)
      << now;
  EXPECT_NE(now.find("255 CAL VERSION: 12 "), std::string::npos);
  ASSERT_EQ(e2e::RunCommand(replay + "AFTER.CSV 70040907.KSS </dev/null").status, 0);
  EXPECT_EQ(e2e::ReadFile(guide.File("AFTER.CSV")), e2e::ReadFile(guide.File("BEFORE.CSV")));
}

// ---- hexpack, tncsim, man -------------------------------------------------------------------

// The log's 23 lines as 23 frames; the first is the capture's first bulletin.
void Hexpack(Guide& guide, const std::string& command) {
  const e2e::Result run = e2e::RunCommand(guide.Assignments() + command);
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find(" Opening input file 70040907.LOG\nOpening output file 70040907.kss\n"),
            std::string::npos)
      << run.out;
  const std::string capture = e2e::ReadFile(guide.File("70040907.kss"));
  EXPECT_EQ(std::count(capture.begin(), capture.end(), '\xC0'), 2 * 23);
  const std::string first = std::string("\xC0\x00\x00\x00\x00\x03\x01", 7) +
                            "STATMON sample capture: bulletins, telemetry, configuration\xC0";
  EXPECT_EQ(capture.substr(0, first.size()), first);
}

// The words of the command after "tncsim", a file name made absolute (the simulator runs in
// the test's directory) and the guide's TCP port replaced by a free one.
std::vector<std::string> SimulatorArguments(const Guide& guide, const std::string& command) {
  std::istringstream words(command);
  std::vector<std::string> arguments;
  std::string word;
  words >> word;
  while (words >> word) {
    if (word == "8001") word = "0";
    if (word.find(".KSS") != std::string::npos) word = guide.File(word);
    arguments.push_back(word);
  }
  return arguments;
}

// The line it prints, a TNC in command mode on it, the end on SIGTERM with status 0.
void Simulator(Guide& guide, const std::string& command) {
  const std::vector<std::string> arguments = SimulatorArguments(guide, command);
  const bool tcp = std::find(arguments.begin(), arguments.end(), "-p") != arguments.end();
  const bool record = std::find(arguments.begin(), arguments.end(), "-o") != arguments.end();
  e2e::Simulator simulator(arguments);
  EXPECT_TRUE(std::regex_match(simulator.line(),
                               std::regex(tcp ? "tcp:127\\.0\\.0\\.1:[0-9]+" : "/dev/pts/[0-9]+")))
      << simulator.line();
  e2e::PeerEnd peer(simulator.line());
  ASSERT_TRUE(peer.open());
  peer.Send("\r");
  EXPECT_NE(peer.ReadUntil("cmd:").find("cmd:"), std::string::npos);
  if (record) {
    peer.Send("KISS ON\rRESTART\r");
    peer.ReadUntil("\xC0");  // the first frame opens
    peer.ReadUntil("\xC0");  // and closes
  }
  EXPECT_EQ(simulator.Stop(SIGTERM), 0);
  if (record) {
    EXPECT_EQ(e2e::ReadFile(guide.File("SENT.KSS")).substr(0, 2), std::string("\xC0\x00", 2));
  }
}

// Starting in KISS mode, it sends the capture from its first byte: the TNC's reply in front
// of the first frame.
void SimulatorSendingACapture(Guide& guide, const std::string& command) {
  e2e::Simulator simulator(SimulatorArguments(guide, command));
  e2e::PeerEnd peer(simulator.line());
  ASSERT_TRUE(peer.open());
  EXPECT_EQ(peer.ReadBytes(15), std::string("cmd:KISS ON\r\n\xC0\x00", 15));
  EXPECT_EQ(simulator.Stop(SIGTERM), 0);
}

void SimulatorHelp(Guide& guide, const std::string& command) {
  const e2e::Result help = e2e::RunCommand(guide.Assignments() + command);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: tncsim [-b RATE]", 0), 0u) << help.out;
}

void ManualPage(Guide& guide, const std::string& command) {
  const e2e::Result page = e2e::RunCommand(guide.Assignments() + "MANWIDTH=80 " + command);
  EXPECT_EQ(page.status, 0);
  EXPECT_NE(page.out.find("statmon - station monitor for a packet-radio telemetry link"),
            std::string::npos)
      << page.out;
}

// ---- statfeed -------------------------------------------------------------------------------

// The sample capture's first telemetry frame has BATT A VOLTS at raw 208: 208 / 16 = 13 V,
// inside its limits of 11.5 to 14.5; the bulletin in front of it is stamped just before it.
const char kFirstReading[] =
    "telemetry,ch=0,channel=BATT\\ A\\ VOLTS,unit=V value=13,raw=208i,limit=\"normal\" "
    "1483607220000000000\n";

void FeedToStandardOutput(Guide& guide, const std::string& command) {
  const e2e::Result run = e2e::RunCommand(guide.Assignments() + command + " 2>/dev/null");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find(kFirstReading), std::string::npos) << run.out;
  EXPECT_EQ(run.out.rfind("bulletin,line=upper text=\"STATMON sample capture: bulletins, "
                          "telemetry, configuration\" 14836072199999999",
                          0),
            0u)
      << run.out;
}

// The CSV row of that frame (channels 0 and 1 at 13 V), and the same reading as JSON.
void FeedToFiles(Guide& guide, const std::string& command) {
  const e2e::Result run = e2e::RunCommand(guide.Assignments() + command + " 2>/dev/null");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  const std::vector<std::string> rows = Lines(e2e::ReadFile(guide.File("TELEMETRY.CSV")));
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[0].rfind("time,stamp,BATT A VOLTS (V),BATT B VOLTS (V),", 0), 0u) << rows[0];
  EXPECT_EQ(rows[1].rfind("2017-01-05 09:07:00,1483607220,13,13,", 0), 0u) << rows[1];
  EXPECT_NE(e2e::ReadFile(guide.File("TELEMETRY.JSONL"))
                .find("{\"measurement\":\"telemetry\",\"time\":\"2017-01-05T09:07:00Z\","
                      "\"stamp\":1483607220,\"ch\":0,\"channel\":\"BATT A VOLTS\",\"unit\":\"V\","
                      "\"value\":13,\"raw\":208,\"limit\":\"normal\"}\n"),
            std::string::npos);
}

void FeederManualPage(Guide& guide, const std::string& command) {
  const e2e::Result page = e2e::RunCommand(guide.Assignments() + "MANWIDTH=80 " + command);
  EXPECT_EQ(page.status, 0);
  EXPECT_NE(page.out.find("feed the station monitor's telemetry to files and InfluxDB"),
            std::string::npos)
      << page.out;
}

// The events of the sample capture: a line each in the events file, in the events file's form,
// and as many limit_event points beside the telemetry.
void StatfeedEvents(Guide& guide, const std::string& command) {
  const e2e::Result run = e2e::RunCommand(guide.Assignments() + command);
  EXPECT_EQ(run.status, 0) << run.out;
  const std::string events = e2e::ReadFile(guide.File("events.log"));
  const std::regex line(
      "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z  [0-9]+ [^=]+ = [^ ]+( [^ ]+)?  "
      "(NORMAL (below high|above low)|ABOVE high|FAR ABOVE high|BELOW low|FAR BELOW low) "
      "limit [-0-9.e+]+ \\(was (normal|above|far above|below|far below)\\)");
  int lines = 0;
  std::istringstream in(events);
  for (std::string text; std::getline(in, text); ++lines)
    EXPECT_TRUE(std::regex_match(text, line)) << text;
  EXPECT_GT(lines, 0);
  const std::string points = e2e::ReadFile(guide.File("points.lp"));
  int limit_events = 0;
  for (size_t at = points.find("\nlimit_event,"); at != std::string::npos;
       at = points.find("\nlimit_event,", at + 1))
    ++limit_events;
  EXPECT_EQ(limit_events, lines);
}

// ---- what the README shows ------------------------------------------------------------------

using Runner = void (*)(Guide&, const std::string&);

struct Known {
  const char* command;
  Runner run;
};

const Known kKnown[] = {
    {"make demo", MakeDemo},
    {"make check", MakeCheck},
    {"make replay", MakeReplay},
    {"make install", MakeInstall},
    {"make install PREFIX=$HOME/.local", MakeInstall},
    {"make uninstall", MakeUninstall},
    {"man statmon", ManualPage},
    {"cp /usr/local/share/statmon/*.DAT .", CopyInstalledTables},
    {"STATMON_COM1=/dev/ttyUSB0 statmon -R9600", AbsentDevice},
    {"STATMON_COM1=/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A9K2PQ7R-if00-port0 statmon",
     AbsentDevice},
    {"STATMON_COM2=/dev/ttyS1 statmon -COM2 -OT", LiveOnSimulator},
    {"STATMON_COM1=tcp:localhost:8001 statmon -WRECORDED.CSV", LiveOnSimulator},
    {"STATMON_COM1=tcp:localhost:8001 statmon -K", LiveOnSimulator},
    {"STATMON_COM1=/dev/pts/7 statmon", LiveOnSimulator},
    {"statmon -H", Help},
    {"statmon 70040907.KSS", ReplayStoppedAtFirstPause},
    {"statmon /tmp/caps/70040907.KSS", ReplayByAbsolutePath},
    {"statmon 70040907.LOG", ReplayToTheEnd},
    {"statmon -WRECORDED.CSV 70040907.KSS", ReplayToTheEnd},
    {"statmon -OD 70040907.KSS", Dump},
    {"statmon -OD -LTELEMETRY.CSV \"-S;\" 70040907.KSS", Dump},
    {"hexpack 70040907.LOG", Hexpack},
    {"statmon -M 70040907.KSS", Monochrome},
    {"NO_COLOR=1 statmon 70040907.KSS", Monochrome},
    {"tncsim", Simulator},
    {"tncsim -b 19200 -i 500", Simulator},
    {"tncsim -p 8001 -t 600", Simulator},
    {"tncsim -o SENT.KSS", Simulator},
    {"tncsim -f 70040907.KSS -k", SimulatorSendingACapture},
    {"tncsim -h", SimulatorHelp},
    {"statapply", ApplyDownloads},
    {"statfeed 70040907.KSS", FeedToStandardOutput},
    {"statfeed --out csv=TELEMETRY.CSV --out jsonl=TELEMETRY.JSONL 70040907.KSS", FeedToFiles},
    {"man statfeed", FeederManualPage},
    {"statfeed --events events.log --out line=points.lp 70040907.KSS", StatfeedEvents},
};

const Known* Find(const std::string& command) {
  for (const Known& known : kKnown)
    if (command == known.command) return &known;
  return nullptr;
}

TEST(Readme, EveryFenceSaysWhetherItHoldsCommandsOrText) {
  const Readme readme = ReadReadme();
  EXPECT_TRUE(readme.fence_errors.empty()) << Joined(readme.fence_errors, "\n");
  EXPECT_GT(readme.commands.size(), 10u);
}

TEST(Readme, ShowsOnlyCommandsThisTestRunsAndEveryOneOfThem) {
  const Readme readme = ReadReadme();
  for (const Command& command : readme.commands)
    EXPECT_NE(Find(command.text), nullptr)
        << "README line " << command.line << ": no test runs \"" << command.text << "\"";
  for (const Known& known : kKnown) {
    const bool shown = std::any_of(readme.commands.begin(), readme.commands.end(),
                                   [&](const Command& c) { return c.text == known.command; });
    EXPECT_TRUE(shown) << "the README no longer shows \"" << known.command << "\"";
  }
}

class ReadmeCommand : public ::testing::TestWithParam<Command> {};

TEST_P(ReadmeCommand, DoesWhatTheGuideSays) {
  const Known* known = Find(GetParam().text);
  ASSERT_NE(known, nullptr) << "no test runs \"" << GetParam().text << "\"";
  Guide guide;
  ASSERT_TRUE(fs::exists(guide.File("70040907.KSS")));
  known->run(guide, GetParam().text);
}

// Named by the command alone, so that a test keeps its name when the README's lines move.
std::string TestName(const ::testing::TestParamInfo<Command>& info) {
  std::string name;
  for (char c : info.param.text) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Guide, ReadmeCommand, ::testing::ValuesIn(ReadReadme().commands),
                         TestName);

}  // namespace
}  // namespace release
