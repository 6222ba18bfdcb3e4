/*
 * Checks the shared screen routines by calling them on a fresh TestMonitor and reading back the
 * cells, attributes and cursor of its console. Positions passed to the routines count from the
 * current window, while Row, Text and At count from the whole screen, so inside a frame at (1, 1)
 * the two differ by one. Tests that care about stray writes first fill the screen with dots. Keys
 * are queued on the backend before KeyPrompt runs, since it waits for one.
 */
#include "statmon/screen.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/texts.h"
#include "statmon/test_support.h"

namespace statmon {
namespace {

using testing::TestMonitor;

// Code page 437 bytes for the double horizontal and vertical bars; the corners are written out as
// C9, BB, C8 and BC where they are expected.
constexpr char kH = '\xCD', kV = '\xBA';

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { DescrambleTextBlock(); }
  // Fills the whole screen with a marker so that stray writes show.
  void FillScreen(TestMonitor& m) {
    m.console.SetAttribute(0x07);
    // Stops at 1999 of the 2000 cells, so the cursor comes to rest on (80, 25) without a write
    // there that could scroll the markers up.
    for (int i = 0; i < 80 * 25 - 1; ++i) m.console.PutChar('.');
  }
};

TEST_F(ScreenTest, MainFrameDrawsEveryEdgeWithoutScrolling) {
  for (int scheme : {kMonochromeScheme, kColourScheme}) {
    TestMonitor m;
    m.ctx.active_scheme = scheme;
    FillScreen(m);
    OpenFramedWindow(m.ctx, 1, 1, 80, 25, "0123456789");
    // The high half of an attribute is the background and the low half the foreground: 0x13 is
    // cyan on blue, 0x30 black on cyan.
    const uint8_t border = scheme == kColourScheme ? 0x13 : 0x07;
    const uint8_t title = scheme == kColourScheme ? 0x30 : 0x70;
    const uint8_t inside = scheme == kColourScheme ? 0x1A : 0x07;

    // The corner and 33 bars fill columns 1 to 34, the ten title characters 35 to 44, then 35 bars
    // and the corner reach column 80. The odd bar falls to the right of the title.
    EXPECT_EQ(m.Row(1), "\xC9" + std::string(33, kH) + "0123456789" + std::string(35, kH) + "\xBB");
    EXPECT_EQ(m.Row(25), "\xC8" + std::string(78, kH) + "\xBC");
    for (int row = 2; row <= 24; ++row) {
      EXPECT_EQ(m.Row(row), kV + std::string(78, ' ') + kV) << row;
      EXPECT_EQ(m.console.At(1, row).attr, border);
      EXPECT_EQ(m.console.At(80, row).attr, border);
    }
    EXPECT_EQ(m.console.At(34, 1).attr, border);
    EXPECT_EQ(m.console.At(35, 1).attr, title);
    EXPECT_EQ(m.console.At(44, 1).attr, title);
    EXPECT_EQ(m.console.At(45, 1).attr, border);
    EXPECT_EQ(m.console.At(80, 25).attr, border);
    EXPECT_EQ(m.console.At(2, 2).attr, inside);
    EXPECT_EQ(m.console.At(79, 24).attr, inside);
    // The inside is the window now, cursor at its first cell, normal on background current.
    EXPECT_EQ(m.console.Attribute(), inside);
    EXPECT_EQ(m.console.WhereX(), 1);
    EXPECT_EQ(m.console.WhereY(), 1);
    m.console.Write("x");
    EXPECT_EQ(m.console.At(2, 2).ch, 'x');
  }
}

TEST_F(ScreenTest, LoadingFrameLeavesTheRestOfTheScreenAlone) {
  TestMonitor m;
  FillScreen(m);
  OpenFramedWindow(m.ctx, 12, 19, 68, 23, "");
  EXPECT_EQ(m.Text(19, 11, 69), ".\xC9" + std::string(55, kH) + "\xBB.");  // empty title
  for (int row = 20; row <= 22; ++row)
    EXPECT_EQ(m.Text(row, 11, 69), "." + std::string(1, kV) + std::string(55, ' ') + kV + ".");
  EXPECT_EQ(m.Text(23, 11, 69), ".\xC8" + std::string(55, kH) + "\xBC.");
  EXPECT_EQ(m.Row(18), std::string(80, '.'));
  EXPECT_EQ(m.Row(24), std::string(80, '.'));
  // Column 55 and row 2 of the inside are screen column 12 + 55 = 67 and row 19 + 2 = 21, the last
  // cell before the right edge.
  m.console.GoTo(55, 2);
  m.console.Write("z");
  EXPECT_EQ(m.console.At(67, 21).ch, 'z');
}

TEST_F(ScreenTest, CentredLineUsesTheFullScreenWidth) {
  struct Case {
    size_t length;
    int column;
  };
  // The column is (80 - length) / 2 rounded down: 21 characters give 59 / 2 = 29. An empty text
  // still moves the cursor, to column 40.
  for (Case c : {Case{20, 30}, Case{21, 29}, Case{0, 40}}) {
    TestMonitor m;
    m.console.SetWindow(2, 2, 79, 24);  // a narrower window still centres on 80
    PutCentredLine(m.ctx, 3, std::string(c.length, 'c').c_str());
    std::string row = m.Row(4);
    // The window starts at screen column 2 and find counts from 0, so the two offsets cancel and
    // the result equals the window column.
    EXPECT_EQ(row.find('c'), c.length ? static_cast<size_t>(c.column) : std::string::npos);
    EXPECT_EQ(m.console.WhereX(), c.column + static_cast<int>(c.length));
  }
}

TEST_F(ScreenTest, KeyPromptReturnsOneCodePerCall) {
  TestMonitor m;
  m.backend.AddKey(27);
  m.backend.AddKey(13);
  m.backend.AddKey(platform::kExtendedKey | platform::scan::kUp);
  EXPECT_EQ(KeyPrompt(m.ctx), 27);
  EXPECT_EQ(KeyPrompt(m.ctx), 13);
  EXPECT_EQ(KeyPrompt(m.ctx), 0);
  EXPECT_EQ(KeyPrompt(m.ctx), platform::scan::kUp);
  // Four calls used three keys: the extended key gave 0 first and its scan code on the next call.
  EXPECT_EQ(m.backend.KeysRead(), 3);
  EXPECT_EQ(m.console.Attribute() & 0x0F, RoleColour(m.ctx, kPromptRole));
}

TEST_F(ScreenTest, KeyPromptShowsThePromptWhileWaitingAndErasesIt) {
  TestMonitor m;
  m.console.GoTo(15, 21);
  m.backend.AddKey('k');
  KeyPrompt(m.ctx);
  const std::string prompt = Text(txt::kKeyPromptText);
  // What the user saw while the key was awaited.
  std::string shown;
  // Shown holds the picture as it was during the wait; m.Text below reads the console after the
  // prompt was blanked.
  for (int column = 15; column < 15 + static_cast<int>(prompt.size()); ++column)
    shown += static_cast<char>(m.backend.Shown().At(column, 21).ch);
  EXPECT_EQ(shown, prompt);
  EXPECT_EQ(m.Text(21, 15, 14 + static_cast<int>(prompt.size())), std::string(prompt.size(), ' '));
  EXPECT_EQ(m.console.WhereX(), 15);
}

TEST_F(ScreenTest, CursorHideKeepsTheShapeAndRestorePutsItBack) {
  TestMonitor m;
  m.console.SetCursorShape(0x0D0E);
  SetCursorVisible(m.ctx, 0);
  EXPECT_EQ(m.console.CursorShape(), platform::kHiddenCursorShape);
  SetCursorVisible(m.ctx, 1);
  EXPECT_EQ(m.console.CursorShape(), 0x0D0E);
  // Two hides in a row keep the hidden shape, so the restore leaves the cursor hidden.
  SetCursorVisible(m.ctx, 0);
  SetCursorVisible(m.ctx, 0);
  SetCursorVisible(m.ctx, 5);
  EXPECT_EQ(m.console.CursorShape(), platform::kHiddenCursorShape);
}

TEST_F(ScreenTest, PutCountedWritesAtMostCountAndRestoresTheText) {
  struct Case {
    int count;
    std::string shown;
  };
  const Case cases[] = {{0, ""}, {3, "abc"}, {5, "abc"}};  // the zero byte stops early
  for (const Case& c : cases) {
    TestMonitor m;
    char text[] = {'a', 'b', 'c', '\0', 'e', 'f', 'g'};
    // The explicit length keeps the bytes behind the inner zero in the comparison. With count 5
    // the text needs 6 bytes, and all 7 must come back unchanged.
    const std::string before(text, sizeof text);
    PutCounted(m.ctx, text, c.count);
    EXPECT_EQ(std::string(text, sizeof text), before);
    EXPECT_EQ(m.console.WhereX(), 1 + static_cast<int>(c.shown.size()));
    EXPECT_EQ(m.Text(1, 1, 4), c.shown + std::string(4 - c.shown.size(), ' '));
  }
}

// Status texts replace each other whole and never reach the time text at column 44.
TEST_F(ScreenTest, StatusLineTextsStayInTheirFortyThreeColumns) {
  TestMonitor m;
  OpenFramedWindow(m.ctx, 1, 1, 80, 25, "");
  m.console.GoTo(44, 21);
  m.console.Write("TIME");
  const std::string long_text(50, 'L');
  ShowStatusLine(m.ctx, long_text.c_str());
  // Window row 21 is screen row 22, and window columns 1 to 47 are screen columns 2 to 48. Of the
  // 50 letters 43 fit.
  EXPECT_EQ(m.Text(22, 2, 48), std::string(43, 'L') + "TIME");
  ShowStatusLine(m.ctx, "short");
  EXPECT_EQ(m.Text(22, 2, 48), "short" + std::string(38, ' ') + "TIME");
  EXPECT_EQ(m.Attributes(22, 2, 2), "1E");  // yellow on blue: the prompt colour
  // Screen column 44 is the last status column, so the padding blanks carry the prompt colour too.
  EXPECT_EQ(m.Attributes(22, 44, 44), "1E");
}

}  // namespace
}  // namespace statmon
