#include "platform/console.h"

#include <gtest/gtest.h>

#include "platform/headless.h"

namespace platform {
namespace {

class ConsoleTest : public ::testing::Test {
 protected:
  std::string Row(int row, int first, int last) const {
    return console_.RowText(row).substr(static_cast<size_t>(first - 1),
                                        static_cast<size_t>(last - first + 1));
  }
  HeadlessBackend backend_;
  Console console_{backend_};
};

TEST_F(ConsoleTest, ControlBytesMoveTheCursorOrAreStoredAsCells) {
  console_.SetWindow(11, 6, 20, 8);
  console_.Write("abc\rX");  // CR: column 1
  EXPECT_EQ(Row(6, 11, 13), "Xbc");
  console_.Write("\nY");  // LF: down one row, same column
  EXPECT_EQ(console_.WhereX(), 3);
  EXPECT_EQ(console_.WhereY(), 2);
  EXPECT_EQ(Row(7, 11, 13), " Y ");
  console_.Write("\b\bZ");  // BS: left one column each
  EXPECT_EQ(Row(7, 11, 13), "ZY ");
  console_.Write("\a");
  EXPECT_EQ(backend_.Beeps(), 1);
  console_.Write(std::string_view("\x00\x1b\x7f", 3));
  EXPECT_EQ(Row(7, 12, 14), std::string("\x00\x1b\x7f", 3));
}

TEST_F(ConsoleTest, LastColumnWrapsAndLastRowScrollsAtOnce) {
  console_.SetWindow(11, 6, 15, 7);  // 5 x 2
  console_.Write("12345");
  EXPECT_EQ(console_.WhereX(), 1);
  EXPECT_EQ(console_.WhereY(), 2);
  console_.Write("6789A");  // fills the last row: scrolls at once
  EXPECT_EQ(Row(6, 11, 15), "6789A");
  EXPECT_EQ(Row(7, 11, 15), "     ");
  EXPECT_EQ(console_.WhereX(), 1);
  EXPECT_EQ(console_.WhereY(), 2);
  EXPECT_EQ(Row(6, 10, 10), " ");  // nothing outside the window moved
}

// Cells keep their own attributes, take any byte as a character, and move, wrap and scroll as
// written text does.
TEST_F(ConsoleTest, CellsGoWhereTextWouldGoInTheirOwnAttributes) {
  console_.SetWindow(11, 6, 15, 7);  // 5 x 2
  console_.SetAttribute(0x07);
  const Cell cells[] = {{'a', 0x1F}, {'\r', 0x1A}, {'\n', 0x9C}, {'d', 0x13},
                        {'e', 0x13}, {'f', 0x14},  {'g', 0x15}};
  console_.GoTo(2, 1);
  console_.PutCells(cells, 3);
  EXPECT_EQ(Row(6, 11, 15), " a\r\n ");
  EXPECT_EQ(console_.At(12, 6).attr, 0x1F);
  EXPECT_EQ(console_.At(14, 6).attr, 0x9C);
  EXPECT_EQ(console_.WhereX(), 5);
  console_.PutCells(cells + 3, 4);  // the last column wraps to the next row
  EXPECT_EQ(Row(6, 11, 15), " a\r\nd");
  EXPECT_EQ(Row(7, 11, 15), "efg  ");
  EXPECT_EQ(console_.At(13, 7).attr, 0x15);
  EXPECT_EQ(console_.WhereX(), 4);
  EXPECT_EQ(console_.WhereY(), 2);
  console_.PutCells(cells, 2);  // the last cell of the last row scrolls the window
  EXPECT_EQ(Row(6, 11, 15), "efga\r");
  EXPECT_EQ(Row(7, 11, 15), "     ");
  EXPECT_EQ(console_.Attribute(), 0x07);
  EXPECT_EQ(Row(6, 16, 16), " ");
}

TEST_F(ConsoleTest, AttributesKeepBlinkAndThreeBackgroundBits) {
  console_.SetAttribute(0x00);
  console_.SetForeground(14 | kBlinkBit);
  console_.SetBackground(9);  // only the low three bits: blue
  EXPECT_EQ(console_.Attribute(), 0x9E);
  console_.SetForeground(3);
  EXPECT_EQ(console_.Attribute(), 0x13);
  console_.Write("a");
  EXPECT_EQ(console_.At(1, 1).attr, 0x13);
}

TEST_F(ConsoleTest, ClearFillsTheWindowInTheCurrentAttribute) {
  console_.Write("outside");
  console_.SetWindow(2, 2, 79, 24);
  console_.SetAttribute(0x1A);
  console_.Write("x");
  console_.ClearWindow();
  EXPECT_EQ(console_.At(2, 2), (Cell{' ', 0x1A}));
  EXPECT_EQ(console_.At(79, 24), (Cell{' ', 0x1A}));
  EXPECT_EQ(console_.At(1, 2).attr, kStartAttribute);
  EXPECT_EQ(Row(1, 1, 7), "outside");
  EXPECT_EQ(console_.WhereX(), 1);
  EXPECT_EQ(console_.WhereY(), 1);
}

TEST_F(ConsoleTest, GoToOutsideTheWindowAndBadWindowsAreIgnored) {
  console_.SetWindow(2, 2, 79, 24);
  console_.GoTo(5, 6);
  console_.GoTo(79, 1);  // column 79 is outside the 78-wide window
  console_.GoTo(0, 3);
  EXPECT_EQ(console_.WhereX(), 5);
  EXPECT_EQ(console_.WhereY(), 6);
  console_.SetWindow(10, 10, 5, 12);  // out of order
  console_.SetWindow(1, 1, 81, 25);   // off the screen
  console_.GoTo(78, 23);
  EXPECT_EQ(console_.WhereX(), 78);
}

TEST_F(ConsoleTest, CopyRectMovesNothingButTheCells) {
  console_.SetWindow(1, 1, 80, 25);
  console_.SetAttribute(0x31);
  console_.Write("AB");
  console_.GoTo(7, 3);
  EXPECT_TRUE(console_.CopyRect(1, 1, 2, 1, 79, 25));
  EXPECT_EQ(console_.At(79, 25), (Cell{'A', 0x31}));
  EXPECT_EQ(console_.At(80, 25), (Cell{'B', 0x31}));
  EXPECT_EQ(console_.WhereX(), 7);
  EXPECT_EQ(console_.WhereY(), 3);
  EXPECT_FALSE(console_.CopyRect(1, 1, 2, 1, 80, 25));  // would leave the screen
  EXPECT_EQ(console_.At(80, 25).ch, 'B');
}

TEST_F(ConsoleTest, FormattedOutputOfAnyLength) {
  std::string long_text(300, 'q');
  EXPECT_EQ(console_.Printf("%d-%s", 42, long_text.c_str()), 303);
  EXPECT_EQ(Row(1, 1, 5), "42-qq");
  EXPECT_EQ(console_.WhereY(), 4);  // 303 characters: three full rows and 63 more
  EXPECT_EQ(console_.WhereX(), 64);
}

TEST_F(ConsoleTest, ExtendedKeysGiveZeroThenTheScanCode) {
  backend_.AddKey(kExtendedKey | scan::kUp);
  backend_.AddKey('a');
  EXPECT_TRUE(console_.KeyWaiting());
  EXPECT_EQ(console_.ReadKey(), 0);
  EXPECT_TRUE(console_.KeyWaiting());
  EXPECT_EQ(console_.ReadKey(), scan::kUp);
  EXPECT_EQ(console_.ReadKey(), 'a');
  EXPECT_FALSE(console_.KeyWaiting());
  EXPECT_EQ(console_.ReadKey(), kEscape);  // the script has ended
}

TEST_F(ConsoleTest, TheBackendSeesTheScreenBeforeEveryKeyboardLook) {
  console_.Write("shown");
  console_.SetCursorShape(kHiddenCursorShape);
  backend_.AddKey('x');
  console_.ReadKey();
  EXPECT_EQ(backend_.Shown().At(1, 1).ch, 's');
  EXPECT_FALSE(backend_.Shown().cursor_visible);
  EXPECT_EQ(backend_.Shown().cursor_column, 6);
  console_.Write("!");
  console_.KeyWaiting();
  EXPECT_EQ(backend_.Shown().At(6, 1).ch, '!');
}

// The headless wait hands each wait to the test's hook, which makes the next thing happen.
TEST_F(ConsoleTest, HeadlessWaitRunsTheHookForEachEvent) {
  int events = 0;
  backend_.SetWaitHook([&] {
    switch (++events) {
      case 1:
        return true;  // something for the descriptor
      case 2:
        backend_.AddKey(kExtendedKey | scan::kF1);
        return true;
      default:
        return false;  // nothing more will happen
    }
  });
  console_.Write("seen");
  EXPECT_EQ(console_.WaitForKeyOrReadable(5, -1), Wake::kDescriptor);
  EXPECT_EQ(backend_.Shown().At(1, 1).ch, 's');
  EXPECT_EQ(console_.WaitForKeyOrReadable(5, -1), Wake::kKey);
  EXPECT_EQ(console_.ReadKey(), 0);
  EXPECT_EQ(console_.WaitForKeyOrReadable(5, -1), Wake::kKey) << "the scan code waits";
  EXPECT_EQ(events, 2);
  EXPECT_EQ(console_.ReadKey(), scan::kF1);
  // With nothing more to happen an endless wait ends on the ended keyboard, a timed one
  // moves the clock and times out.
  EXPECT_EQ(console_.WaitForKeyOrReadable(5, -1), Wake::kKey);
  EXPECT_EQ(console_.ReadKey(), kEscape);
  FakeClock clock(100);
  HeadlessBackend timed(kColourTextMode, &clock);
  EXPECT_EQ(timed.WaitForKeyOrReadable(5, 2500), Wake::kTimeout);
  EXPECT_EQ(clock.NowMs(), 102500);
}

TEST(ConsoleCursor, ShapeWithBitFiveOfTheStartLineIsHidden) {
  EXPECT_TRUE(CursorShapeIsHidden(0x2000));
  EXPECT_TRUE(CursorShapeIsHidden(0x2607));
  EXPECT_FALSE(CursorShapeIsHidden(0x0607));
  EXPECT_FALSE(CursorShapeIsHidden(0x0D0E));
}

}  // namespace
}  // namespace platform
