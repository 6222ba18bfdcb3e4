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

std::string StyleName(RenderStyle style) {
  return std::string(style.utf8 ? "utf8" : "ascii") + (style.mono ? "/mono" : "/colour");
}

// The SGR state a cell must be shown in, stated afresh from the PC colour numbers.
TestSgr ExpectedSgr(uint8_t attr, bool mono) {
  static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // DOS 1 blue is ANSI 4, ...
  int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
  TestSgr sgr;
  sgr.blink = (attr & 0x80) != 0;
  if (mono) {
    sgr.bold = fg >= 8;
    sgr.reverse = bg == 7 && (fg & 7) != 7;
  } else {
    sgr.fg = (fg < 8 ? 30 : 90) + kAnsi[fg & 7];
    sgr.bg = 40 + kAnsi[bg];
  }
  return sgr;
}

char32_t ExpectedGlyph(uint8_t ch, bool utf8) {
  if (ch == 0x00 || ch == ' ' || ch == 0xFF) return ' ';
  return utf8 ? Cp437ToUnicode(ch) : static_cast<char32_t>(Cp437LookAlike(ch));
}

// A blank shows its background only; reverse video (and bold on it) and blink change that.
bool LooksAlike(const TestCell& shown, const Cell& cell, bool mono) {
  TestSgr want = ExpectedSgr(cell.attr, mono);
  if (shown.glyph != ' ' || ExpectedGlyph(cell.ch, false) != ' ') return shown.sgr == want;
  return shown.sgr.bg == want.bg && shown.sgr.reverse == want.reverse &&
         shown.sgr.blink == want.blink && (!want.reverse || shown.sgr.bold == want.bold);
}

// "" when screen shows picture exactly, else the first difference.
std::string Mismatch(const TestScreen& screen, const Picture& picture, RenderStyle style) {
  std::ostringstream why;
  if (!screen.Errors().empty()) return "terminal saw: " + screen.Errors().front();
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const Cell& cell = picture.At(column, row);
      const TestCell& shown = screen.At(column, row);
      if (shown.glyph != ExpectedGlyph(cell.ch, style.utf8) ||
          !LooksAlike(shown, cell, style.mono)) {
        why << "cell " << column << "," << row << " byte " << int{cell.ch} << " attr "
            << int{cell.attr} << " shows U+" << std::hex << int(shown.glyph) << std::dec << " fg "
            << shown.sgr.fg << " bg " << shown.sgr.bg << " bold " << shown.sgr.bold << " reverse "
            << shown.sgr.reverse << " blink " << shown.sgr.blink;
        return why.str();
      }
    }
  }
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
// colour changes, cursor moves.
void Mutate(Picture* picture, std::mt19937& rng) {
  int operations = static_cast<int>(rng() % 6);
  for (int i = 0; i < operations; ++i) {
    int column = 1 + static_cast<int>(rng() % kScreenColumns);
    int row = 1 + static_cast<int>(rng() % kScreenRows);
    switch (rng() % 5) {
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
      case 4:
        picture->cursor_column = column;
        picture->cursor_row = row;
        if (rng() % 4 == 0) picture->cursor_visible = !picture->cursor_visible;
        break;
    }
  }
}

// Random pictures and random changes, each drawn on top of the last: the terminal must show
// every picture exactly, whatever it was showing before.
TEST(RendererTest, RandomChangesRoundTrip) {
  for (RenderStyle style : kAllStyles) {
    std::mt19937 rng(20240501 + (style.utf8 ? 1 : 0) + (style.mono ? 2 : 0));
    Picture picture;
    for (Cell& cell : picture.cells) cell = RandomCell(rng);
    TestScreen screen;
    screen.Apply(Render(nullptr, picture, style));
    ASSERT_EQ(Mismatch(screen, picture, style), "") << StyleName(style);
    for (int step = 1; step <= 400; ++step) {
      Picture next = picture;
      Mutate(&next, rng);
      bool full = step % 97 == 0;
      screen.Apply(Render(full ? nullptr : &picture, next, style));
      ASSERT_EQ(Mismatch(screen, next, style), "") << StyleName(style) << " step " << step;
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
