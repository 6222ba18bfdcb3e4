// What the renderer draws, as a real terminal shows it: the terminal probe draws a run of
// changing screens of the monitor's kind in a tmux pane and writes down the picture it drew
// last; tmux's own account of its screen (capture-pane -e) must show exactly that picture. Each
// kind of terminal the renderer tells apart is tried: one that erases in the background colour,
// one that is not known to (GNU screen's type), plain ASCII, and monochrome.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/console.h"
#include "platform/terminal_test_screen.h"
#include "tests/e2e/e2e_support.h"

namespace e2e {
namespace {

constexpr auto kPatience = std::chrono::milliseconds(kPatienceMs);

// The picture the probe wrote after "--screens", or nothing while it is not all there yet.
bool ReadPicture(const std::string& log, platform::Picture* picture) {
  std::istringstream lines(log);
  std::string line;
  for (int row = 1; row <= platform::kScreenRows; ++row) {
    if (!std::getline(lines, line) || line.size() != 4 * platform::kScreenColumns) return false;
    for (int column = 1; column <= platform::kScreenColumns; ++column) {
      const std::string cell = line.substr(static_cast<size_t>(column - 1) * 4, 4);
      picture->At(column, row) =
          platform::Cell{static_cast<uint8_t>(std::stoi(cell.substr(0, 2), nullptr, 16)),
                         static_cast<uint8_t>(std::stoi(cell.substr(2), nullptr, 16))};
    }
  }
  return std::getline(lines, line) && line == "END";
}

// tmux's screen, its rows with their attributes as escape sequences, put on a model terminal.
// tmux names only the attributes that change, from one row to the next as well. It leaves out
// the erased cells at the end of a row, whose colours it does not tell: *columns gets how many
// columns of each row it told.
platform::TestScreen Captured(const TmuxSession& session, std::vector<int>* columns) {
  platform::TestScreen screen;
  const std::vector<std::string> rows = session.Screen(true, true);
  columns->assign(platform::kScreenRows, 0);
  for (int row = 1; row <= platform::kScreenRows && row <= static_cast<int>(rows.size()); ++row) {
    const std::string& text = rows[static_cast<size_t>(row - 1)];
    screen.Apply("\x1b[" + std::to_string(row) + "H" + text);
    const std::string glyphs = std::regex_replace(text, std::regex("\x1b\\[[0-9;]*m"), "");
    for (char byte : glyphs) (*columns)[static_cast<size_t>(row - 1)] += (byte & 0xC0) != 0x80;
  }
  return screen;
}

struct Terminal {
  const char* what;
  std::vector<std::string> env;
  bool utf8, mono;
};

TEST(ScreenEndToEnd, TmuxShowsEveryPictureExactly) {
  const Terminal terminals[] = {
      {"erases in colour (xterm)", {"TERM=xterm-256color", "LANG=C.UTF-8"}, true, false},
      {"not known to erase in colour (screen)", {"TERM=screen", "LANG=C.UTF-8"}, true, false},
      {"ASCII", {"TERM=xterm-256color", "LANG=C"}, false, false},
      {"monochrome", {"TERM=xterm-256color", "LANG=C.UTF-8", "NO_COLOR=1"}, true, true},
  };
  for (const Terminal& terminal : terminals) {
    SCOPED_TRACE(terminal.what);
    RunDir dir(RunDir::kNoTables);
    std::vector<std::string> env = terminal.env;
    env.push_back("LC_ALL=");
    TmuxSession session(Quote(TERMINAL_PROBE) + " probe.log --screens 80", dir.path(), env);
    ASSERT_TRUE(session.started());
    platform::Picture picture;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!ReadPicture(ReadFile(dir.File("probe.log")), &picture)) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the probe never drew its screens";
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // tmux may still be taking in the last bytes: its screen must come to the picture.
    std::string mismatch;
    for (;;) {
      std::vector<int> columns;
      const platform::TestScreen screen = Captured(session, &columns);
      mismatch = screen.Errors().empty() ? platform::CellMismatch(screen, picture, terminal.utf8,
                                                                  terminal.mono, &columns)
                                         : "capture not understood: " + screen.Errors().front();
      if (mismatch.empty() || std::chrono::steady_clock::now() >= deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(mismatch, "");
    session.SendKeys("Escape");
    EXPECT_EQ(session.WaitForExit(), 0);
  }
}

}  // namespace
}  // namespace e2e
