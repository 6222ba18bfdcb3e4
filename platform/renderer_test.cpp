#include "platform/renderer.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <regex>
#include <sstream>
#include <string>

#include "platform/cp437.h"
#include "platform/terminal_test_screen.h"

namespace platform {
namespace {

constexpr RenderStyle kColourUtf8{true, false};
constexpr RenderStyle kAllStyles[] = {{false, false}, {true, false}, {false, true}, {true, true}};
constexpr RenderStyle kErasingStyles[] = {
    {false, false, true}, {true, false, true}, {false, true, true}, {true, true, true}};

std::string StyleName(RenderStyle style) {
  return std::string(style.utf8 ? "utf8" : "ascii") + (style.mono ? "/mono" : "/colour") +
         (style.erase_paints_background ? "/erasing" : "");
}

// "" when screen shows picture exactly, cursor included, else the first difference.
std::string Mismatch(const TestScreen& screen, const Picture& picture, RenderStyle style) {
  std::ostringstream why;
  if (!screen.Errors().empty()) return "terminal saw: " + screen.Errors().front();
  std::string cells = CellMismatch(screen, picture, style.utf8, style.mono);
  if (!cells.empty()) return cells;
  if (screen.CursorVisible() != picture.cursor_visible) return "cursor visibility";
  if (picture.cursor_visible && (screen.CursorColumn() != picture.cursor_column ||
                                 screen.CursorRow() != picture.cursor_row)) {
    why << "cursor at " << screen.CursorColumn() << "," << screen.CursorRow() << " not "
        << picture.cursor_column << "," << picture.cursor_row;
    return why.str();
  }
  return "";
}

std::string Render(const Picture* previous, const Picture& next, RenderStyle style) {
  std::string bytes;
  RenderPicture(previous, next, style, &bytes);
  return bytes;
}

void Put(Picture* picture, int column, int row, std::string_view text, uint8_t attr) {
  for (char c : text) picture->At(column++, row) = Cell{static_cast<uint8_t>(c), attr};
}

// Colour numbers: each DOS colour as foreground and background, bright foregrounds, blink.
TEST(RendererTest, DosColoursBecomeAnsiColours) {
  struct Case {
    uint8_t attr;
    int fg, bg;
    bool blink;
  };
  const Case cases[] = {
      {0x07, 37, 40, false}, {0x01, 34, 40, false}, {0x04, 31, 40, false},
      {0x03, 36, 40, false}, {0x06, 33, 40, false}, {0x05, 35, 40, false},
      {0x02, 32, 40, false}, {0x00, 30, 40, false},  // dark foregrounds
      {0x09, 94, 40, false}, {0x0C, 91, 40, false}, {0x0E, 93, 40, false},
      {0x0F, 97, 40, false}, {0x08, 90, 40, false}, {0x0B, 96, 40, false},  // bright ones
      {0x10, 30, 44, false}, {0x40, 30, 41, false}, {0x30, 30, 46, false},
      {0x60, 30, 43, false}, {0x70, 30, 47, false}, {0x1A, 92, 44, false},  // backgrounds
      {0x9C, 91, 44, true},  {0x87, 37, 40, true},                          // blink
  };
  for (const Case& c : cases) {
    Picture picture;
    picture.At(5, 3) = Cell{'X', c.attr};
    TestScreen screen;
    screen.Apply(Render(nullptr, picture, kColourUtf8));
    const TestSgr& shown = screen.At(5, 3).sgr;
    EXPECT_EQ(shown.fg, c.fg) << int{c.attr};
    EXPECT_EQ(shown.bg, c.bg) << int{c.attr};
    EXPECT_EQ(shown.blink, c.blink) << int{c.attr};
    EXPECT_FALSE(shown.bold || shown.reverse) << int{c.attr};
  }
}

// Without colour: intensity is bold, dark on light grey is reverse video, blink is blink.
TEST(RendererTest, MonochromeUsesBoldReverseAndBlink) {
  struct Case {
    uint8_t attr;
    bool bold, reverse, blink;
  };
  const Case cases[] = {
      {0x07, false, false, false}, {0x0F, true, false, false},  {0x70, false, true, false},
      {0x78, true, true, false},   {0x87, false, false, true},  {0xF0, false, true, true},
      {0x77, false, false, false}, {0x17, false, false, false}, {0x1F, true, false, false},
  };
  for (const Case& c : cases) {
    Picture picture;
    picture.At(1, 1) = Cell{'X', c.attr};
    TestScreen screen;
    screen.Apply(Render(nullptr, picture, RenderStyle{true, true}));
    const TestSgr& shown = screen.At(1, 1).sgr;
    EXPECT_EQ(shown.bold, c.bold) << int{c.attr};
    EXPECT_EQ(shown.reverse, c.reverse) << int{c.attr};
    EXPECT_EQ(shown.blink, c.blink) << int{c.attr};
    EXPECT_EQ(shown.fg, 39) << int{c.attr};
    EXPECT_EQ(shown.bg, 49) << int{c.attr};
  }
}

// Every byte is drawn as a glyph; none reaches the terminal as a control byte.
TEST(RendererTest, EveryByteIsDrawnAsItsGlyph) {
  for (RenderStyle style : kAllStyles) {
    Picture picture;
    for (int byte = 0; byte < 256; ++byte)
      picture.cells[static_cast<size_t>(byte) * 3] = Cell{static_cast<uint8_t>(byte), 0x1F};
    std::string bytes = Render(nullptr, picture, style);
    TestScreen screen;
    screen.Apply(bytes);
    EXPECT_EQ(Mismatch(screen, picture, style), "") << StyleName(style);
    if (!style.utf8) {
      for (char c : bytes) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << StyleName(style);
    }
  }
}

TEST(RendererTest, BoxDrawingGlyphs) {
  struct Case {
    uint8_t byte;
    const char* utf8;
    const char* ascii;
  };
  const Case cases[] = {
      {0xC9, "\u2554", "+"}, {0xCD, "\u2550", "="}, {0xBB, "\u2557", "+"},
      {0xBA, "\u2551", "|"}, {0xC8, "\u255A", "+"}, {0xBC, "\u255D", "+"},
      {0xC4, "\u2500", "-"}, {0xB3, "\u2502", "|"}, {0x1B, "\u2190", "<"},
  };
  for (const Case& c : cases) {
    Picture picture;
    picture.At(1, 1) = Cell{c.byte, 0x07};
    for (RenderStyle style : {RenderStyle{true, false}, RenderStyle{false, false}}) {
      TestScreen screen;
      screen.Apply(Render(nullptr, picture, style));
      EXPECT_EQ(screen.RowText(1).substr(0, std::string(style.utf8 ? c.utf8 : c.ascii).size()),
                style.utf8 ? c.utf8 : c.ascii)
          << int{c.byte};
    }
  }
}

Cell RandomCell(std::mt19937& rng) {
  static constexpr uint8_t kCommonAttrs[] = {0x1A, 0x13, 0x30, 0x1F, 0x07, 0x70, 0x9C, 0x0F};
  int kind = static_cast<int>(rng() % 20);
  uint8_t ch = kind < 8    ? ' '
               : kind < 13 ? static_cast<uint8_t>('0' + rng() % 75)
               : kind < 15 ? static_cast<uint8_t>(0xB3 + rng() % 40)
               : kind < 17 ? static_cast<uint8_t>(rng() % 32)
                           : static_cast<uint8_t>(rng() % 256);
  uint8_t attr = rng() % 5 < 3 ? kCommonAttrs[rng() % 8] : static_cast<uint8_t>(rng() % 256);
  return Cell{ch, attr};
}

// Changes of the kinds the program makes: scattered cells, values in place, cleared windows,
// colour changes, blank stretches, cursor moves.
void Mutate(Picture* picture, std::mt19937& rng) {
  int operations = static_cast<int>(rng() % 6);
  for (int i = 0; i < operations; ++i) {
    int column = 1 + static_cast<int>(rng() % kScreenColumns);
    int row = 1 + static_cast<int>(rng() % kScreenRows);
    switch (rng() % 6) {
      case 0:
        for (int n = 0; n < 20; ++n)
          picture->cells[rng() % picture->cells.size()] = RandomCell(rng);
        break;
      case 1: {
        Cell cell = RandomCell(rng);
        for (int c = column; c < std::min(kScreenColumns + 1, column + 8); ++c)
          picture->At(c, row) = Cell{static_cast<uint8_t>('0' + rng() % 10), cell.attr};
        break;
      }
      case 2: {
        uint8_t attr = RandomCell(rng).attr;
        for (int r = row; r <= std::min(kScreenRows, row + 5); ++r)
          for (int c = column; c <= kScreenColumns; ++c) picture->At(c, r) = Cell{' ', attr};
        break;
      }
      case 3: {
        uint8_t attr = RandomCell(rng).attr;
        for (int c = column; c <= std::min(kScreenColumns, column + 30); ++c)
          picture->At(c, row).attr = attr;
        break;
      }
      case 4: {
        uint8_t attr = RandomCell(rng).attr;
        int end = std::min(kScreenColumns, column + static_cast<int>(rng() % 40));
        for (int c = column; c <= end; ++c) picture->At(c, row) = Cell{' ', attr};
        break;
      }
      case 5:
        picture->cursor_column = column;
        picture->cursor_row = row;
        if (rng() % 4 == 0) picture->cursor_visible = !picture->cursor_visible;
        break;
    }
  }
}

// Random pictures and random changes, each drawn on top of the last with the state the last
// left, as the terminal backend does: the terminal must show every picture exactly, whatever it
// was showing before. What is drawn for a terminal not known to erase in colour must show right
// whether it does or not.
TEST(RendererTest, RandomChangesRoundTrip) {
  std::vector<RenderStyle> styles(std::begin(kAllStyles), std::end(kAllStyles));
  styles.insert(styles.end(), std::begin(kErasingStyles), std::end(kErasingStyles));
  for (RenderStyle style : styles) {
    std::mt19937 rng(20240501 + (style.utf8 ? 1 : 0) + (style.mono ? 2 : 0));
    Picture picture;
    for (Cell& cell : picture.cells) cell = RandomCell(rng);
    std::vector<TestScreen> screens = {TestScreen(80, 25, true)};
    if (!style.erase_paints_background) screens.emplace_back(80, 25, false);
    TerminalState state;
    std::string bytes;
    RenderPicture(nullptr, picture, style, &bytes, &state);
    for (TestScreen& screen : screens) {
      screen.Apply(bytes);
      ASSERT_EQ(Mismatch(screen, picture, style), "") << StyleName(style);
    }
    for (int step = 1; step <= 400; ++step) {
      Picture next = picture;
      Mutate(&next, rng);
      bool full = step % 97 == 0;
      bool stateless = step % 5 == 0;  // the state unknown but for the picture's cursor
      if (stateless) state = TerminalState{};
      bytes.clear();
      RenderPicture(full ? nullptr : &picture, next, style, &bytes, stateless ? nullptr : &state);
      for (TestScreen& screen : screens) {
        screen.Apply(bytes);
        ASSERT_EQ(Mismatch(screen, next, style), "")
            << StyleName(style) << " step " << step << " on a terminal that "
            << (&screen == &screens[0] ? "erases in colour" : "does not");
      }
      picture = next;
    }
  }
}

// An unchanged picture costs nothing; a changed cell costs a move, a colour and a glyph.
TEST(RendererTest, OnlyChangesAreWritten) {
  Picture before;
  Put(&before, 1, 1, "ALPHA", 0x1A);
  before.cursor_column = 10;
  before.cursor_row = 5;
  EXPECT_EQ(Render(&before, before, kColourUtf8), "");

  Picture blanks_recoloured = before;  // a blank's foreground is invisible
  blanks_recoloured.At(40, 10).attr = 0x0C;
  EXPECT_EQ(Render(&before, blanks_recoloured, kColourUtf8), "");

  Picture one_cell = before;
  one_cell.At(40, 10) = Cell{'Z', 0x1A};
  std::string bytes = Render(&before, one_cell, kColourUtf8);
  EXPECT_LE(bytes.size(), 30u) << bytes;
  EXPECT_NE(bytes.find('Z'), std::string::npos);
}

// Pens written out by hand: ANSI colour indexes, 8-15 the bright foregrounds.
constexpr Pen kGreyOnBlack{7, 0};                            // attribute 0x07 in colour
constexpr Pen kLightGreenOnBlue{10, 4};                      // 0x1A
constexpr Pen kBlinkingRedOnBlue{9, 4, false, false, true};  // 0x9C
constexpr Pen kPlain{};                                      // 0x07 in monochrome
constexpr Pen kBold{-1, -1, true};                           // 0x0F in monochrome
constexpr Pen kBoldBlinking{-1, -1, true, false, true};      // 0x8F
constexpr Pen kReverse{-1, -1, false, true};                 // 0x70

TerminalState At(int column, int row, Pen pen) {
  return TerminalState{true, column, row, true, pen};
}

// The bytes that turn previous into next on a terminal left in `state`.
std::string RenderFrom(const Picture& previous, const Picture& next, RenderStyle style,
                       TerminalState state) {
  std::string bytes;
  RenderPicture(&previous, next, style, &bytes, &state);
  return bytes;
}

Picture HiddenCursor() {
  Picture picture;
  picture.cursor_visible = false;
  return picture;
}

// From the cursor to one changed cell, by the shortest of the moves terminals agree on.
TEST(RendererTest, TheShortestMoveToAChangedCell) {
  struct Case {
    const char* what;
    int from_column, from_row;  // 0: the cursor is not known
    int column, row;
    std::string bytes;  // the move, then the cell's x
  };
  const Case cases[] = {
      {"one row down: index", 10, 5, 10, 6, "\033Dx"},
      {"one row up: reverse index", 10, 5, 10, 4, "\x1bMx"},
      {"to column 1: CR", 10, 5, 1, 5, "\rx"},
      {"to column 1 of the next row: next line", 10, 5, 1, 6, "\033Ex"},
      {"three back: backspaces", 10, 5, 7, 5, "\b\b\bx"},
      {"ten back to a one-digit column: CHA", 15, 5, 5, 5, "\x1b[5Gx"},
      {"two on over blanks that show: written again", 10, 5, 12, 5, "  x"},
      {"five on: CUF", 10, 5, 15, 5, "\x1b[5Cx"},
      {"a row down and one on: index, a blank again", 10, 5, 11, 6, "\033D x"},
      {"far: a cursor position", 10, 5, 40, 20, "\x1b[20;40Hx"},
      {"unknown cursor: a cursor position", 0, 0, 10, 6, "\x1b[6;10Hx"},
      {"unknown cursor, row 1", 0, 0, 30, 1, "\x1b[;30Hx"},
  };
  for (const Case& c : cases) {
    Picture before = HiddenCursor();
    Picture after = before;
    after.At(c.column, c.row) = Cell{'x', 0x07};
    TerminalState state = At(c.from_column, c.from_row, kGreyOnBlack);
    state.cursor_known = c.from_column != 0;
    EXPECT_EQ(RenderFrom(before, after, kColourUtf8, state), c.bytes) << c.what;
  }
  // A cell in between that another colour shows cannot be written over on the way.
  Picture before = HiddenCursor();
  before.At(11, 5) = Cell{'y', 0x0C};
  Picture after = before;
  after.At(12, 5) = Cell{'x', 0x07};
  EXPECT_EQ(RenderFrom(before, after, kColourUtf8, At(10, 5, kGreyOnBlack)), "\x1b[2Cx");
}

// An SGR names only what changes, or resets and names what differs from the default,
// whichever is shorter.
TEST(RendererTest, ColoursChangeByTheShorterSgr) {
  struct Case {
    const char* what;
    bool mono;
    bool pen_known;
    Pen pen;
    uint8_t attr;
    std::string sgr;
  };
  const Case cases[] = {
      {"foreground only", false, true, kLightGreenOnBlue, 0x1C, "\x1b[91m"},
      {"foreground and blink", false, true, kLightGreenOnBlue, 0x9C, "\x1b[91;5m"},
      {"blink off again", false, true, kBlinkingRedOnBlue, 0x1A, "\x1b[92;25m"},
      {"both colours", false, true, kLightGreenOnBlue, 0x07, "\x1b[37;40m"},
      {"nothing known: reset first", false, false, kGreyOnBlack, 0x1A, "\x1b[0;92;44m"},
      {"bold off is a reset", true, true, kBold, 0x07, "\x1b[0m"},
      {"bold and blink off is a reset", true, true, kBoldBlinking, 0x07, "\x1b[0m"},
      {"reverse on", true, true, kPlain, 0x70, "\x1b[7m"},
      {"reverse off, bold and blink on", true, true, kReverse, 0x8F, "\x1b[0;1;5m"},
  };
  for (const Case& c : cases) {
    Picture before = HiddenCursor();
    Picture after = before;
    after.At(10, 5) = Cell{'x', c.attr};
    TerminalState state = At(10, 5, c.pen);
    state.pen_known = c.pen_known;
    EXPECT_EQ(RenderFrom(before, after, RenderStyle{true, c.mono}, state), c.sgr + "x") << c.what;
  }
}

// A blank shows only its background and blink: the SGR it needs takes the foreground of the
// character after it, so that one SGR serves both.
TEST(RendererTest, ABlankTakesTheColoursOfTheCharacterAfterIt) {
  Picture before = HiddenCursor();
  Picture after = before;
  after.At(10, 5) = Cell{' ', 0x9C};
  after.At(11, 5) = Cell{'7', 0x9C};
  EXPECT_EQ(RenderFrom(before, after, kColourUtf8, At(10, 5, kLightGreenOnBlue)), "\x1b[91;5m 7");
}

// Blanks to the end of the row, or a long stretch of them, are erased where the erase leaves
// exactly their look: the default background, or a colour on a terminal that erases in it;
// never under blink, which terminals take over into erased cells or not.
TEST(RendererTest, BlanksAreErasedWhereTheEraseIsExact) {
  struct Case {
    const char* what;
    RenderStyle style;
    Pen pen;
    uint8_t attr;    // of the text and of the blanks that replace it
    int last_blank;  // the blanks go from column 11 to here
    bool z_after;    // and a changed Z follows them
    std::string bytes;
  };
  const Case cases[] = {
      {"monochrome, to the end", {true, true}, kPlain, 0x07, 80, false, "\x1b[K"},
      {"colour erased in, to the end",
       {true, false, true},
       kLightGreenOnBlue,
       0x1A,
       80,
       false,
       "\x1b[K"},
      {"colour not erased in: written",
       {true, false},
       kLightGreenOnBlue,
       0x1A,
       80,
       false,
       std::string(70, ' ')},
      {"blinking: written",
       {true, true, true},
       Pen{-1, -1, false, false, true},
       0x87,
       80,
       false,
       std::string(70, ' ')},
      {"a stretch", {true, false, true}, kLightGreenOnBlue, 0x1A, 40, false, "\x1b[30X"},
      {"a stretch, then more",
       {true, false, true},
       kLightGreenOnBlue,
       0x1A,
       40,
       true,
       "\x1b[30X\x1b[30CZ"},
  };
  for (const Case& c : cases) {
    Picture before = HiddenCursor();
    Put(&before, 1, 5, std::string(80, 'A'), c.attr);
    Picture after = before;
    Put(&after, 11, 5, std::string(static_cast<size_t>(c.last_blank - 10), ' '), c.attr);
    if (c.z_after) after.At(c.last_blank + 1, 5) = Cell{'Z', c.attr};
    EXPECT_EQ(RenderFrom(before, after, c.style, At(11, 5, c.pen)), c.bytes) << c.what;
  }
}

// A whole picture starts with a clear that leaves its commonest blank: a terminal that erases
// in colour is cleared in the blue of the screen (and the colours of the first character),
// so that only the character is drawn.
TEST(RendererTest, ARepaintClearsInTheCommonestBackground) {
  struct Case {
    RenderStyle style;
    uint8_t attr;
    std::string bytes;
  };
  const Case cases[] = {
      {{true, false, true}, 0x1A, "\x1b[0;92;44m\x1b[r\x1b[2J\x1b[3;5HA\x1b[H\x1b[?25h"},
      {{true, true}, 0x07, "\x1b[0m\x1b[r\x1b[2J\x1b[3;5HA\x1b[H\x1b[?25h"},
  };
  for (const Case& c : cases) {
    Picture picture;
    for (Cell& cell : picture.cells) cell = Cell{' ', c.attr};
    picture.At(5, 3) = Cell{'A', c.attr};
    EXPECT_EQ(Render(nullptr, picture, c.style), c.bytes) << StyleName(c.style);
  }
}

// Of the changed runs, the one after which the cursor stands where the picture has it is drawn
// last, so that no move is needed at the end.
TEST(RendererTest, TheRunEndingAtTheCursorIsDrawnLast) {
  Picture before;
  before.cursor_column = 1;
  before.cursor_row = 1;
  Picture after = before;
  Put(&after, 10, 5, "abc", 0x07);
  after.At(10, 20) = Cell{'d', 0x07};
  after.cursor_column = 13;
  after.cursor_row = 5;
  // To d by a cursor position; back up to row 5 by VPA, one column back by BS.
  EXPECT_EQ(RenderFrom(before, after, kColourUtf8, At(1, 1, kGreyOnBlack)),
            "\x1b[20;10Hd\x1b[5d\babc");
}

// Nearest first would go up from the cursor and come down to row 6 only before the run that
// must end at the cursor; drawing row 6 first, then going up row by row, is two bytes shorter.
TEST(RendererTest, ARunLeftForLaterIsDrawnOnTheWay) {
  Picture before;
  before.cursor_column = 10;
  before.cursor_row = 5;
  Picture after = before;
  for (int row : {2, 3, 4, 6}) after.At(10, row) = Cell{'x', 0x07};
  after.cursor_column = 11;
  after.cursor_row = 2;
  // Nearest first: "\x1bMx\x1bM\bx\x1b[3B\bx\x1b[4A\bx", 19 bytes.
  const std::string bytes = RenderFrom(before, after, kColourUtf8, At(10, 5, kGreyOnBlack));
  EXPECT_EQ(bytes, "\033Dx\x1bM\x1bM\bx\x1bM\bx\x1bM\bx");
  TestScreen screen(80, 25, true);
  screen.Apply(Render(nullptr, before, kColourUtf8) + "\x1b[0;37;40m");  // as the state says
  screen.Apply(bytes);
  EXPECT_EQ(Mismatch(screen, after, kColourUtf8), "");
}

// Neighbouring cells of one attribute share one SGR; each change of attribute costs one.
TEST(RendererTest, SgrOnlyWhereTheAttributeChanges) {
  Picture picture;
  for (Cell& cell : picture.cells) cell = Cell{' ', 0x17};
  Put(&picture, 1, 2, std::string(80, 'A'), 0x1E);
  Put(&picture, 1, 3, "BBBBCCCCBBBB", 0x1E);
  Put(&picture, 5, 3, "CCCC", 0x1C);
  std::string bytes = Render(nullptr, picture, kColourUtf8);
  std::regex sgr("\x1b\\[[0-9;]*m");
  auto sgr_count =
      std::distance(std::sregex_iterator(bytes.begin(), bytes.end(), sgr), std::sregex_iterator());
  // The reset before the clear; grey on blue for row 1; yellow for the 'A's and 'B's; red
  // for the 'C's and yellow again. The blanks after them show blue whatever the foreground.
  EXPECT_EQ(sgr_count, 5) << bytes;
}

// One line when it fits the width, else two; each centred, in the middle rows.
TEST(RendererTest, SizeMessageIsCentred) {
  struct Case {
    int columns, rows;
    std::vector<std::string> lines;
    int first_row;
  };
  const Case cases[] = {
      {70, 20, {"STATMON needs a terminal of at least 80 x 25; this one is 70 x 20"}, 10},
      {50, 10, {"STATMON needs a terminal of at least 80 x 25;", "this one is 50 x 10"}, 5},
  };
  for (const Case& c : cases) {
    std::string bytes;
    RenderSizeMessage(c.columns, c.rows, &bytes);
    TestScreen screen(c.columns, c.rows);
    screen.Apply(bytes);
    EXPECT_TRUE(screen.Errors().empty());
    EXPECT_FALSE(screen.CursorVisible());
    for (size_t i = 0; i < c.lines.size(); ++i) {
      std::string row = screen.RowText(c.first_row + static_cast<int>(i));
      size_t left = row.find(c.lines[i]);
      ASSERT_NE(left, std::string::npos) << row;
      size_t right = row.size() - left - c.lines[i].size();
      EXPECT_LE(right > left ? right - left : left - right, 1u) << row;
    }
  }
}

TEST(RendererTest, PlainTextKeepsTheWords) {
  Picture picture;
  Put(&picture, 3, 1, "cannot open COM1", 0x1C);
  Put(&picture, 1, 2, "\xC9\xCD\xBB", 0x13);
  std::string bytes;
  RenderPlainText(picture, RenderStyle{false, false}, &bytes);
  EXPECT_EQ(bytes, "\x1b[0m\x1b[H\x1b[2J  cannot open COM1\r\n+=+\r\n");
}

TEST(RendererTest, ReleaseShowsTheCursorAtThePicturesCursor) {
  Picture picture;
  picture.cursor_column = 12;
  picture.cursor_row = 7;
  picture.cursor_visible = false;
  TestScreen screen;
  screen.Apply("\x1b[1;31;45m\x1b[?25l");
  std::string bytes;
  RenderRelease(picture, &bytes);
  screen.Apply(bytes);
  EXPECT_TRUE(screen.CursorVisible());
  EXPECT_EQ(screen.CursorColumn(), 12);
  EXPECT_EQ(screen.CursorRow(), 7);
  EXPECT_EQ(screen.Sgr(), TestSgr{});
}

// A blank shows only its background (and blink); without colours a blue background does not
// show either, while light grey is reverse video.
TEST(RendererTest, BlankInStartColoursIsTheClearedScreenOfTheStart) {
  struct Case {
    const char* what;
    uint8_t ch, attr;  // one cell at (40, 12); every other cell is a blank in 0x07
    bool colour, mono;
  };
  const Case cases[] = {
      {"all blank", ' ', 0x07, true, true},
      {"white on black blank", ' ', 0x0F, true, true},
      {"zero byte", 0x00, 0x07, true, true},
      {"0xFF", 0xFF, 0x07, true, true},
      {"blue background", ' ', 0x17, false, true},
      {"light grey background", ' ', 0x70, false, false},
      {"blinking", ' ', 0x87, false, false},
      {"a character", 'x', 0x07, false, false},
      {"a line", 0xC4, 0x07, false, false},
  };
  for (const Case& c : cases) {
    Picture picture;
    picture.At(40, 12) = Cell{c.ch, c.attr};
    EXPECT_EQ(IsBlankInStartColours(picture, RenderStyle{true, false}), c.colour) << c.what;
    EXPECT_EQ(IsBlankInStartColours(picture, RenderStyle{false, true}), c.mono) << c.what;
  }
}

TEST(RendererTest, DefaultClearLeavesNoColourAndTheCursorAtTheTopLeft) {
  TestScreen screen;
  screen.Apply("\x1b[37;40m\x1b[12;40H\x1b[?25lx");
  std::string bytes;
  RenderDefaultClear(&bytes);
  EXPECT_EQ(bytes, "\x1b[0m\x1b[H\x1b[2J\x1b[?25h");
  screen.Apply(bytes);
  EXPECT_EQ(screen.RowText(12), std::string(80, ' '));
  EXPECT_EQ(screen.Sgr(), TestSgr{});
  EXPECT_EQ(screen.CursorColumn(), 1);
  EXPECT_EQ(screen.CursorRow(), 1);
  EXPECT_TRUE(screen.CursorVisible());
}

}  // namespace
}  // namespace platform
