// The real statmon replaying the sample captures in tmux: text frames on the two text lines,
// a pause after each telemetry frame, ESC ending the replay at a pause.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_support.h"

namespace e2e {
namespace {

const std::string kStatmon = STATMON_BINARY;
const std::string kMakeCaptures = MAKE_CAPTURES_BINARY;
const std::string kPrompt = "<Press a key>";

// 1-based screen column of text in row, counting characters (the frame is drawn in UTF-8);
// 0 if it is not there.
int ColumnOf(const std::string& row, const std::string& text) {
  const size_t at = row.find(text);
  if (at == std::string::npos) return 0;
  int column = 1;
  for (size_t i = 0; i < at; ++i)
    if ((static_cast<unsigned char>(row[i]) & 0xC0) != 0x80) ++column;
  return column;
}

class Replay : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ASSERT_EQ(RunCommand(Quote(kMakeCaptures) + " " + Quote(dir_)).status, 0);
  }

  // Waits until row (1-based) of the screen holds text; the screen as it then stands.
  std::vector<std::string> WaitForRow(const TmuxSession& session, int row,
                                      const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    std::vector<std::string> rows;
    while (session.WaitForText(text, kPatienceMs)) {
      rows = session.Screen();
      if (static_cast<int>(rows.size()) >= row && ColumnOf(rows[row - 1], text) > 0) break;
      if (std::chrono::steady_clock::now() > deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return rows;
  }
  RunDir run_dir_;
  const std::string& dir_ = run_dir_.path();
};

TEST_P(Replay, TextFramesOnRows23And24PausesOnTelemetryAndEscEnds) {
  TmuxSession session(Quote(kStatmon) + " " + GetParam(), dir_, {"LANG=C.UTF-8"});
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.PassTableViewer()) << session.ScreenText();

  // The first telemetry frame: both text lines on show, the prompt at the status line.
  std::vector<std::string> rows = WaitForRow(session, 22, kPrompt);
  ASSERT_GE(rows.size(), 25u) << session.ScreenText();
  EXPECT_EQ(ColumnOf(rows[21], kPrompt), 2) << session.ScreenText();
  EXPECT_EQ(ColumnOf(rows[22], "Bulletin:STATMON sample capture"), 2) << rows[22];
  EXPECT_EQ(ColumnOf(rows[23], "Notice:"), 2) << rows[23];
  EXPECT_EQ(ColumnOf(rows[23], "Replayed from DEMO"), 11) << rows[23];

  // Any key but ESC goes on to the next telemetry frame.
  session.SendKeys("Enter");
  rows = WaitForRow(session, 23, "travel escaped");
  ASSERT_GE(rows.size(), 25u) << session.ScreenText();
  EXPECT_TRUE(session.WaitForText(kPrompt)) << session.ScreenText();
  EXPECT_EQ(ColumnOf(rows[23], "Replayed from DEMO"), 11) << rows[23];

  // ESC at the pause ends the replay there: the later text frames never show.
  session.SendKeys("Escape");
  ASSERT_TRUE(session.WaitForText("Replay ended.")) << session.ScreenText();
  rows = session.Screen();
  EXPECT_EQ(ColumnOf(rows[21], "Replay ended."), 2) << rows[21];
  EXPECT_EQ(ColumnOf(rows[21], kPrompt), 16) << rows[21];
  const std::string screen = session.ScreenText();
  EXPECT_EQ(screen.find("Short"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("End of the sample capture"), std::string::npos) << screen;

  session.SendKeys("Enter");
  EXPECT_EQ(session.WaitForExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(BinaryAndText, Replay, ::testing::Values("DEMO.KSS", "demo.log"));

// Without pauses the dump mode runs through to the end of the capture and leaves the dump file.
TEST(ReplayDump, RunsThroughWithoutPausesAndLeavesTheDumpFile) {
  RunDir run_dir;
  const std::string& dir = run_dir.path();
  ASSERT_EQ(RunCommand(Quote(kMakeCaptures) + " " + Quote(dir)).status, 0);
  TmuxSession session(Quote(kStatmon) + " -OD -LREPLAY.CSV DEMO.KSS", dir, {"LANG=C.UTF-8"});
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.PassTableViewer()) << session.ScreenText();
  ASSERT_TRUE(session.WaitForText("Replay ended.")) << session.ScreenText();
  EXPECT_NE(session.ScreenText().find("End of the sample capture"), std::string::npos)
      << session.ScreenText();
  session.SendKeys("Enter");
  EXPECT_EQ(session.WaitForExit(), 0);
  EXPECT_EQ(RunCommand("test -f " + Quote(dir + "/REPLAY.CSV")).status, 0);
}

}  // namespace
}  // namespace e2e
