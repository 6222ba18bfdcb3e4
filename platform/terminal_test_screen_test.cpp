#include "platform/terminal_test_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

// The model must see what real terminals do not agree on, or the renderer's tests would pass
// output that some terminal draws wrong.
TEST(TestScreenTest, NotesWhatTerminalsDisagreeOn) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string error;  // the first one noted; "" for none
  };
  const std::string last_column = "\x1b[5;80Hx";  // the cursor past the last column
  const Case cases[] = {
      {"a cursor position after the last column", last_column + "\x1b[6;1H", ""},
      {"colours after the last column", last_column + "\x1b[31m", ""},
      {"CR after the last column", last_column + "\r", "CR after the last column"},
      {"BS after the last column", last_column + "\b", "BS after the last column"},
      {"index after the last column", last_column + "\033D", "IND after the last column"},
      {"CUF after the last column", last_column + "\x1b[C", "CUF after the last column"},
      {"an erase after the last column", last_column + "\x1b[K", "EL after the last column"},
      {"an erase under blink", "\x1b[5m\x1b[3X", "erase under blink or reverse video"},
      {"an erase under reverse video", "\x1b[7m\x1b[2J", "erase under blink or reverse video"},
      {"an index on the last row", "\x1b[25;1H\033D", "scrolled"},
      {"a reverse index on the first row", "\x1b[H\x1bM", "scrolled back"},
      {"scrolling margins", "\x1b[2;10r", "CSI 2;10r"},
  };
  for (const Case& c : cases) {
    TestScreen screen;
    screen.Apply(c.bytes);
    EXPECT_EQ(screen.Errors().empty() ? "" : screen.Errors().front(), c.error) << c.what;
  }
}

// Moves and erases as the renderer uses them: what each leaves on a terminal that erases in the
// current background colour and on one that leaves the default.
TEST(TestScreenTest, MovesAndErases) {
  for (bool erases_in_colour : {false, true}) {
    TestScreen screen(80, 25, erases_in_colour);
    screen.Apply("\x1b[3;10Habcdef\x1b[44m\x1b[4D\x1b[2X");  // c and d erased
    EXPECT_EQ(screen.RowText(3).substr(9, 6), "ab  ef");
    EXPECT_EQ(screen.At(12, 3).sgr.bg, erases_in_colour ? 44 : 49);
    EXPECT_EQ(screen.CursorColumn(), 12) << "ECH leaves the cursor";
    screen.Apply("\033D\b\bg\x1bMh\033Ei\r\x1b[7Gj\x1b[10dk");
    EXPECT_EQ(screen.At(10, 4).glyph, U'g');
    EXPECT_EQ(screen.At(11, 3).glyph, U'h');
    EXPECT_EQ(screen.At(1, 4).glyph, U'i');
    EXPECT_EQ(screen.At(7, 4).glyph, U'j');
    EXPECT_EQ(screen.At(8, 10).glyph, U'k');
    screen.Apply("\x1b[3;11H\x1b[K");
    EXPECT_EQ(screen.RowText(3).substr(9, 3), "a  ");
    EXPECT_EQ(screen.At(80, 3).sgr.bg, erases_in_colour ? 44 : 49);
    screen.Apply("\x1b[r");
    EXPECT_EQ(screen.CursorColumn(), 1);
    EXPECT_EQ(screen.CursorRow(), 1);
    EXPECT_TRUE(screen.Errors().empty()) << screen.Errors().front();
  }
}

}  // namespace
}  // namespace platform
