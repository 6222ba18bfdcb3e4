// The manual pages: free of formatter warnings, every section, every option and exit status
// of the programs as they are, and the version that the programs' help texts give.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/release/release_support.h"

namespace release {
namespace {

const std::string kPages = kBuildDir + "/share/man/man1/";
const std::string kBin = kBuildDir + "/bin/";
const char* const kProgramNames[] = {"statmon", "hexpack", "tncsim", "statapply", "statfeed"};

// The page as man shows it on an 80-column terminal, plain text.
std::string Rendered(const std::string& name) {
  return e2e::RunCommand("MANWIDTH=80 man -E UTF-8 -l " + e2e::Quote(kPages + name + ".1") +
                         " 2>/dev/null")
      .out;
}

// The lines of a section of the rendered page, up to the next section heading.
std::vector<std::string> Section(const std::string& page, const std::string& heading) {
  std::vector<std::string> lines;
  std::istringstream text(page);
  bool inside = false;
  for (std::string line; std::getline(text, line);) {
    const bool is_heading = !line.empty() && line[0] != ' ';
    if (is_heading)
      inside = line == heading;
    else if (inside)
      lines.push_back(line);
  }
  return lines;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& candidate : lines)
    if (candidate == line || candidate.rfind(line + " ", 0) == 0) return true;
  return false;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The text with every run of blanks and line ends made one blank, as a justified paragraph
// reads.
std::string Words(const std::string& text) {
  std::istringstream in(text);
  std::string words;
  for (std::string word; in >> word;) words += (words.empty() ? "" : " ") + word;
  return words;
}

TEST(ManPages, FormatWithoutAWarningInEitherEncoding) {
  for (const char* name : kProgramNames) {
    for (const char* encoding : {"UTF-8", "ascii"}) {
      const e2e::Result lint =
          e2e::RunCommand("MANWIDTH=80 man --warnings -E " + std::string(encoding) + " -l " +
                          e2e::Quote(kPages + name + ".1") + " 2>&1 >/dev/null");
      EXPECT_EQ(lint.status, 0) << name << " " << encoding;
      EXPECT_EQ(lint.out, "") << name << " " << encoding;
    }
  }
}

TEST(ManPages, HaveTheSectionsOfAManualPageInOrder) {
  const std::vector<std::string> headings = {"NAME",        "SYNOPSIS", "DESCRIPTION",
                                             "OPTIONS",     "FILES",    "ENVIRONMENT",
                                             "EXIT STATUS", "EXAMPLES", "SEE ALSO"};
  for (const char* name : kProgramNames) {
    const std::string page = Rendered(name);
    size_t at = 0;
    for (const std::string& heading : headings) {
      const size_t found = page.find("\n" + heading + "\n", at);
      EXPECT_NE(found, std::string::npos) << name << ": " << heading;
      if (found != std::string::npos) at = found + 1;
    }
  }
}

TEST(ManPages, StatmonNamesEveryOptionOfItsHelp) {
  // As the help text shows each option, and as the page's list names it.
  const std::vector<std::string> options = {"-Bname", "-Cxxn",  "-Ename", "-K",     "-L[name]",
                                            "-L+",    "-L-",    "-M",     "-OK",    "-OT",
                                            "-OD",    "-Rrate", "-Sc",    "-Wname", "-H, -?"};
  const std::string help = e2e::RunCommand(e2e::Quote(kBin + "statmon") + " -H").out;
  const std::vector<std::string> listed = Section(Rendered("statmon"), "OPTIONS");
  for (const std::string& option : options) {
    EXPECT_NE(help.find(option + " "), std::string::npos) << option;
    EXPECT_TRUE(HasLine(listed, "       " + option)) << option << "\n" << Joined(listed);
  }
}

TEST(ManPages, TncsimNamesEveryOptionOfItsHelp) {
  struct Case {
    const char* help;  // as -h shows it
    const char* page;  // as the page's list names it
  };
  const Case cases[] = {{"-b RATE", "-b rate"},
                        {"-i MS", "-i ms"},
                        {"-t SECONDS", "-t seconds"},
                        {"-p PORT", "-p port"},
                        {"-f CAPTURE", "-f capture"},
                        {"-o FILE", "-o file"},
                        {"-k", "-k"},
                        {"-v", "-v"},
                        {"-h", "-h"}};
  const std::string help = e2e::RunCommand(e2e::Quote(kBin + "tncsim") + " -h").out;
  const std::vector<std::string> listed = Section(Rendered("tncsim"), "OPTIONS");
  for (const Case& c : cases) {
    EXPECT_NE(help.find(std::string("  ") + c.help + " "), std::string::npos) << c.help;
    EXPECT_TRUE(HasLine(listed, std::string("       ") + c.page)) << c.page;
  }
}

// A capture goes once per entry into KISS mode (the simulator's end-to-end test sends it
// twice over two entries and nothing between): the page, its example and -h say so.
TEST(ManPages, TncsimSaysACaptureGoesOncePerEntryIntoKissMode) {
  const std::string page = Words(Rendered("tncsim"));
  EXPECT_EQ(page.find("again and again"), std::string::npos);
  EXPECT_NE(page.find("-f capture Send this binary KISS capture's bytes instead of the station's "
                      "frames: once, from its start, at each entry into KISS mode"),
            std::string::npos);
  EXPECT_NE(page.find("a capture sent over TCP, once each time the TNC enters KISS mode"),
            std::string::npos);
  const std::string help = Words(e2e::RunCommand(e2e::Quote(kBin + "tncsim") + " -h").out);
  EXPECT_NE(help.find("frames: once, from its start, at each entry into KISS mode"),
            std::string::npos);
}

TEST(ManPages, StatapplyNamesEveryOptionOfItsHelp) {
  const std::string help = e2e::RunCommand(e2e::Quote(kBin + "statapply") + " -h").out;
  const std::vector<std::string> listed = Section(Rendered("statapply"), "OPTIONS");
  for (const auto& [shown, named] :
       {std::pair<const char*, const char*>{"-E NAME", "-E name"}, {"-h", "-h"}}) {
    EXPECT_NE(help.find(std::string("  ") + shown + " "), std::string::npos) << shown;
    EXPECT_TRUE(HasLine(listed, std::string("       ") + named)) << named;
  }
}

TEST(ManPages, HexpackShowsItsUsageTextExactly) {
  const std::string usage =
      "Error: need log file to convert!\n"
      "Syntax is:\n\n"
      "HEXPACK logfile.log\n\n"
      "This will convert the data in logfile.log and produce a KISS file\n"
      "   which will be named logfile.kss.\n\n";
  EXPECT_EQ(e2e::RunCommand(e2e::Quote(kBin + "hexpack")).out,
            "\n\n **** .LOG to .KSS conversion utility ****\n\n" + usage);
  // The page's example block, indented by the page's margin.
  std::string indented;
  std::istringstream lines(usage.substr(0, usage.size() - 2));
  for (std::string line; std::getline(lines, line);)
    indented += line.empty() ? "\n" : "       " + line + "\n";
  EXPECT_NE(Joined(Section(Rendered("hexpack"), "OPTIONS")).find(indented), std::string::npos);
}

// A pty whose far end this process holds locked, as a program that has the device does.
class HeldPty {
 public:
  HeldPty() : master_(posix_openpt(O_RDWR | O_NOCTTY)) {
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    path_ = ptsname(master_);
    slave_ = open(path_.c_str(), O_RDWR | O_NOCTTY);
    if (slave_ < 0 || flock(slave_, LOCK_EX | LOCK_NB) != 0) path_.clear();
  }
  ~HeldPty() {
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  const std::string& path() const { return path_; }  // empty when it could not be had

 private:
  int master_;
  int slave_ = -1;
  std::string path_;
};

// statmon ended by a stop signal (0: Ctrl-C typed) while it waits for a key after a replay.
int StatusAfterSignal(int signal_number) {
  e2e::RunDir dir;
  e2e::WriteFile(dir.File("EMPTY.KSS"), "");
  e2e::TmuxSession session(e2e::StatmonNoted("EMPTY.KSS"), dir.path(), {"LANG=C.UTF-8"});
  if (!session.PassTableViewer() || !WaitForWindowText(session, "Replay ended.")) return -1;
  if (signal_number == 0)
    session.SendKeys("C-c");
  else
    kill(std::stoi(e2e::ReadFile(dir.File("pid"))), signal_number);
  return session.WaitForExit();
}

// statfeed following a capture, ended by a stop signal once it has written the capture's
// point (BATT A VOLTS of the sample tables at raw 208).
int FeederStatusAfterSignal(int signal_number) {
  e2e::RunDir dir;
  e2e::Bytes frame = {0x00, 0x00, 0x00, 0x03, 0x02};
  e2e::PutLittleEndian(frame, e2e::k0907);
  e2e::Append(frame, e2e::Bytes{0x00, 0xD0});
  e2e::Bytes capture = {0xC0, 0x00};
  e2e::Append(capture, frame);
  capture.push_back(0xC0);
  e2e::WriteFile(dir.File("ONE.KSS"), std::string(capture.begin(), capture.end()));
  const std::string script =
      "cd " + e2e::Quote(dir.path()) + " && { " + e2e::Quote(kBin + "statfeed") +
      " --follow --out line=ONE.LP ONE.KSS 2>/dev/null & feeder=$!; tries=0; "
      "while [ ! -s ONE.LP ] && [ $tries -lt 6000 ]; do sleep 0.02; tries=$((tries + 1)); done; "
      "kill -" + std::to_string(signal_number) + " $feeder; wait $feeder; echo $?; }";
  const e2e::Result run = e2e::RunCommand(script);
  return run.out.empty() ? -1 : std::stoi(run.out);
}

// The statuses the page lists, and a run of the program that ends with each.
TEST(ManPages, ListEveryExitStatusThatTheProgramsGive) {
  e2e::RunDir empty(e2e::RunDir::kNoTables);
  const std::string in_empty = "cd " + e2e::Quote(empty.path()) + " && ";
  e2e::WriteFile(empty.File("A.LOG"), "[Thu Jan 05 09:07:00 2017] 00 00 00 03 01 41\r\n");
  e2e::WriteFile(empty.File("B.kss"), "");
  // With the tables, port 1 missing, and no terminal: every key prompt reads ESC.
  e2e::RunDir tables;
  e2e::WriteFile(tables.File("EMPTY.KSS"), "");
  const HeldPty held;
  ASSERT_FALSE(held.path().empty());
  const std::string in_tables = "cd " + e2e::Quote(tables.path()) +
                                " && STATMON_COM1=" + e2e::Quote(tables.File("NO-DEVICE")) + " ";
  struct Case {
    const char* program;
    std::string arguments;
    int status;
    bool with_tables;
  };
  const Case cases[] = {
      {"statmon", "-H", 0, false},                          // help
      {"statmon", "EMPTY.KSS", 0, true},                    // replayed
      {"statmon", "-L-", 1, true},                          // no device
      {"statmon", "-L- -COM2", 2, true},                    // the device held
      {"statmon", "-OD -LNODIR/D.CSV EMPTY.KSS", 3, true},  // no dump file
      {"statmon", "-OD", 4, true},                          // live, no dump
      {"statmon", "NONE.KSS", 5, true},                     // no capture
      {"statmon", "", 255, false},                          // no CHANNELS.DAT
      {"hexpack", "A.LOG", 0, false},                       // converted
      {"hexpack", "", 255, false},                          // no argument
      {"hexpack", "-h", 255, false},                        // taken for an option
      {"hexpack", "NONE.LOG", 254, false},                  // missing input
      {"hexpack", "B.kss", 253, false},                     // would overwrite input
      {"tncsim", "-h", 0, false},                           // help
      {"tncsim", "-f NONE.KSS", 1, false},                  // capture missing
      {"tncsim", "-x", 2, false},                           // wrong option
      {"statapply", "-h", 0, false},                        // help
      {"statapply", "", 1, false},                          // no download here
      {"statapply", "-x", 2, false},                        // wrong option
      {"statfeed", "--help", 0, false},                     // help
      {"statfeed", "EMPTY.KSS", 0, true},                   // fed
      {"statfeed", "--state NEW.STATE --out line=FULL.LP EMPTY.KSS", 1, true},  // not ours
      {"statfeed", "--bogus", 2, false},                    // wrong option
      {"statfeed", "B.kss", 3, false},                      // no tables
      {"statfeed", "NONE.KSS", 4, true},                    // no capture
      {"statfeed", "--state BAD.STATE EMPTY.KSS", 5, true},  // no state file
      {"statfeed", "--tnc 1", 6, true},                     // no device
  };
  e2e::WriteFile(tables.File("FULL.LP"), "another export\n");
  e2e::WriteFile(tables.File("BAD.STATE"), "{not json");
  std::map<std::string, std::vector<int>> statuses;
  auto seen = [&](const std::string& program, int status) {
    std::vector<int>& listed = statuses[program];
    if (std::find(listed.begin(), listed.end(), status) == listed.end()) listed.push_back(status);
  };
  for (const Case& c : cases) {
    const std::string where =
        c.with_tables ? in_tables + "STATMON_COM2=" + e2e::Quote(held.path()) + " " : in_empty;
    const e2e::Result run =
        e2e::RunCommand(where + e2e::Quote(kBin + c.program) + " " + c.arguments + " 2>/dev/null");
    EXPECT_EQ(run.status, c.status) << c.program << " " << c.arguments;
    seen(c.program, c.status);
  }
  struct Stop {
    int signal_number;  // 0: Ctrl-C
    int status;
  };
  for (const Stop& stop : {Stop{SIGHUP, 129}, Stop{0, 130}, Stop{SIGTERM, 143}}) {
    EXPECT_EQ(StatusAfterSignal(stop.signal_number), stop.status) << stop.signal_number;
    seen("statmon", stop.status);
  }
  for (const Stop& stop : {Stop{SIGINT, 130}, Stop{SIGTERM, 143}}) {
    EXPECT_EQ(FeederStatusAfterSignal(stop.signal_number), stop.status) << stop.signal_number;
    seen("statfeed", stop.status);
  }
  // The page lists the monitor's in ascending order.
  std::sort(statuses["statmon"].begin(), statuses["statmon"].end());
  const std::regex item("^       ([0-9]+)( .*)?$");
  for (const char* name : kProgramNames) {
    std::vector<int> listed;
    for (const std::string& line : Section(Rendered(name), "EXIT STATUS")) {
      std::smatch match;
      if (std::regex_match(line, match, item)) listed.push_back(std::stoi(match[1]));
    }
    EXPECT_EQ(listed, statuses[name]) << name;
  }
}

TEST(ManPages, StatmonNamesTheVariablesItReads) {
  const std::string environment = Joined(Section(Rendered("statmon"), "ENVIRONMENT"));
  for (const char* variable :
       {"STATMON_COM1", "STATMON_COM2", "STATMON_COM3", "STATMON_COM4", "NO_COLOR", "TERM", "LANG"})
    EXPECT_NE(environment.find(variable), std::string::npos) << variable;
}

// One version, the build's, in every help text, page and the README.
TEST(Version, StandsInTheHelpTextsThePagesAndTheReadme) {
  const std::string version = STATMON_VERSION;
  ASSERT_TRUE(std::regex_match(version, std::regex("[0-9]+\\.[0-9]+\\.[0-9]+")));
  const std::string statmon = e2e::RunCommand(e2e::Quote(kBin + "statmon") + " -H").out;
  EXPECT_EQ(statmon.substr(0, statmon.find('\n')),
            "STATMON " + version + " - station monitor for the packet-radio telemetry link");
  EXPECT_NE(
      e2e::RunCommand(e2e::Quote(kBin + "tncsim") + " -h").out.find("tncsim " + version + " plays"),
      std::string::npos);
  EXPECT_EQ(e2e::RunCommand(e2e::Quote(kBin + "statapply") + " -h")
                .out.find("statapply " + version + " applies"),
            0u);
  for (const char* name : kProgramNames) {
    const std::string source = e2e::ReadFile(kPages + name + ".1");
    const std::string title = source.substr(0, source.find('\n'));
    EXPECT_NE(title.find("\"" + std::string(name) + " " + version + "\""), std::string::npos)
        << title;
  }
  EXPECT_NE(e2e::ReadFile(kSourceDir + "/README.md").find("Version " + version + ","),
            std::string::npos);
}

}  // namespace
}  // namespace release
