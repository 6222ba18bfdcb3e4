// The real statmon binary: help, exit statuses, the screen in a real terminal.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/e2e/e2e_support.h"

namespace e2e {
namespace {

const std::string kStatmon = STATMON_BINARY;

TEST(StatmonCommandLine, HelpAndBadOptionsPrintToStandardOutputAndEndWithZero) {
  struct Case {
    std::string args;
    int unknown_messages;
  };
  const Case cases[] = {{"-H", 0}, {"/h", 0}, {"-?", 0}, {"-X -Y", 2}, {"- -Cxx3", 1}};
  for (const Case& c : cases) {
    Result run = RunCommand(kStatmon + " " + c.args);
    EXPECT_EQ(run.status, 0) << c.args;
    EXPECT_NE(run.out.find("Usage: STATMON"), std::string::npos) << c.args;
    int count = 0;
    for (size_t at = run.out.find("Unrecognised option."); at != std::string::npos;
         at = run.out.find("Unrecognised option.", at + 1))
      ++count;
    EXPECT_EQ(count, c.unknown_messages) << c.args;
    // Help leaves the terminal alone: no escape sequence reaches standard output.
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << c.args;
  }
}

TEST(StatmonCommandLine, BadSeparatorAndOverlongNamesAskForHelp) {
  for (const char* refused : {"-S", "-Sab"}) {
    Result separator = RunCommand(kStatmon + " " + refused);
    EXPECT_EQ(separator.status, 0) << refused;
    EXPECT_EQ(separator.out.rfind("The field separator after -S must be one character.\n", 0), 0u)
        << refused;
    EXPECT_NE(separator.out.find("Usage: STATMON"), std::string::npos) << refused;
  }
  Result name = RunCommand(kStatmon + " " + std::string(80, 'N'));
  EXPECT_EQ(name.status, 0);
  EXPECT_NE(name.out.find("at most 79 characters"), std::string::npos);
}

// A capture named by its absolute path, which starts with "/" as an option may, is replayed;
// so is a name after "--" that starts with "-".
TEST(StatmonCommandLine, AbsolutePathsAndNamesAfterTheEndOfTheOptionsAreReplayed) {
  RunDir dir;
  WriteFile(dir.File("EMPTY.KSS"), "");
  WriteFile(dir.File("-X.KSS"), "");
  for (const std::string& args : {Quote(dir.File("EMPTY.KSS")), std::string("-- -x.kss")}) {
    Result run = RunCommand("cd " + Quote(dir.path()) + " && " + kStatmon + " " + args);
    EXPECT_EQ(run.status, 0) << args;
    EXPECT_EQ(run.out.find("Unrecognised option."), std::string::npos) << args;
    EXPECT_NE(run.out.find("Replay ended."), std::string::npos) << args;
  }
}

// Each run mode that could not start ends with its own status: no dump in live reception 4,
// no capture to replay 5, no device 1; the message stood on the screen.
TEST(StatmonScripted, ARunModeThatCannotStartEndsWithItsStatus) {
  struct Case {
    std::string args;
    int status;
    std::string shown;
  };
  RunDir dir;
  const Case cases[] = {
      {"-OD", 4, "Live reception writes no decoded dump"},
      {"NONE.KSS", 5, "Cannot open capture file NONE.KSS"},
      {"-L-", 1, "Serial port COM1: cannot open"},
  };
  for (const Case& c : cases) {
    Result run =
        RunCommand("cd " + Quote(dir.path()) + " && STATMON_COM1=" + Quote(dir.File("NO-DEVICE")) +
                   " " + kStatmon + " " + c.args);
    EXPECT_EQ(run.status, c.status) << c.args;
    EXPECT_NE(run.out.find(c.shown), std::string::npos) << c.args;
  }
}

// With no terminal on either side the run draws as on an 80 x 25 screen and the end of
// standard input answers every key prompt with ESC.
TEST(StatmonScripted, RunWithoutATerminalEndsByItself) {
  RunDir dir;
  WriteFile(dir.File("EMPTY.KSS"), "");
  Result run = RunCommand("cd " + Quote(dir.path()) + " && " + kStatmon + " EMPTY.KSS");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("Replay ended."), std::string::npos);
  EXPECT_NE(run.out.find("STATMON Station Monitor"), std::string::npos);
  // The title screen goes out first, while the tables load.
  size_t title = run.out.find("Ground station for the packet-radio telemetry link");
  EXPECT_NE(title, std::string::npos);
  EXPECT_LT(title, run.out.find("Replay ended."));
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

class StatmonScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(run_dir_.path().empty());
    WriteFile(run_dir_.File("EMPTY.KSS"), "");  // an empty capture replays nothing
  }
  RunDir run_dir_;
  const std::string& dir_ = run_dir_.path();
};

// Replaying an empty capture shows the main window and ends on a key.
TEST_F(StatmonScreen, MainWindowInColourEndsOnAKeyAndClears) {
  TmuxSession session(Quote(kStatmon) + " empty.kss", dir_);
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.PassTableViewer()) << session.ScreenText();
  ASSERT_TRUE(session.WaitForText("Replay ended.")) << session.ScreenText();
  std::vector<std::string> rows = session.Screen();
  ASSERT_GE(rows.size(), 25u);
  EXPECT_EQ(rows[0].find("╔"), 0u) << rows[0];
  EXPECT_NE(rows[0].find("STATMON Station Monitor"), std::string::npos);
  EXPECT_EQ(rows[24].find("╚"), 0u) << rows[24];
  EXPECT_NE(rows[24].find("╝"), std::string::npos);
  // Cyan frame on a blue background: the first thing drawn.
  std::string colours = session.Screen(true)[0];
  EXPECT_EQ(colours.find("\x1b[36m\x1b[44m"), 0u) << colours;
  for (int i = 0; i < 5 && session.WaitForExit(300) < 0; ++i) session.SendKeys("Enter");
  EXPECT_EQ(session.WaitForExit(), 0);
  EXPECT_EQ(session.ScreenText().find("STATMON Station Monitor"), std::string::npos);
  // Cleared in the terminal's own colours, which may be light: not one cell painted in any
  // colour, and the cursor at the top left for the shell's prompt.
  for (const std::string& row : session.Screen(true))
    EXPECT_EQ(row.find("\x1b["), std::string::npos) << row;
  EXPECT_EQ(session.Cursor(), std::make_pair(0, 0));
}

TEST_F(StatmonScreen, NoColorGivesTheMonochromeScheme) {
  TmuxSession session(Quote(kStatmon) + " EMPTY.KSS", dir_, {"NO_COLOR=1"});
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.PassTableViewer()) << session.ScreenText();
  ASSERT_TRUE(session.WaitForText("Replay ended.")) << session.ScreenText();
  std::string screen;
  for (const std::string& row : session.Screen(true)) screen += row;
  for (const char* colour : {"[34m", "[44m", ";44m", ";34m", "[36m", ";36m", "[32m", "[92m"})
    EXPECT_EQ(screen.find(colour), std::string::npos) << colour;
  EXPECT_NE(screen.find("[7m"), std::string::npos);  // the title, black on light grey
}

}  // namespace
}  // namespace e2e
