#include "platform/renderer.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "platform/cp437.h"

namespace platform {

namespace {

constexpr std::string_view kCsi = "\x1b[";
constexpr int kAnsiForDos[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The SGR state that shows a cell. Colours are ANSI indexes (8-15 bright), -1 the default.
struct Look {
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool reverse = false;
  bool blink = false;
  bool operator==(const Look&) const = default;
};

Look LookOf(uint8_t attr, bool mono) {
  int fg = attr & 0x0F;
  int bg = (attr >> 4) & 0x07;
  Look look;
  look.blink = (attr & kBlinkBit) != 0;
  if (mono) {
    look.bold = (fg & 0x08) != 0;
    look.reverse = bg == 7 && (fg & 0x07) != 7;
  } else {
    look.fg = kAnsiForDos[fg & 0x07] + (fg & 0x08);
    look.bg = kAnsiForDos[bg];
  }
  return look;
}

// Whether a terminal in SGR state `state` draws a cell wanting `want` correctly. A blank
// shows only its background; blink counts too, as some consoles show it as a bright
// background, and so does bold under reverse video, which brightens the block.
bool Shows(const Look& state, const Look& want, bool blank) {
  if (!blank) return state == want;
  return state.bg == want.bg && state.reverse == want.reverse && state.blink == want.blink &&
         (!want.reverse || state.bold == want.bold);
}

char32_t ShownGlyph(uint8_t ch, bool utf8) {
  if (IsBlankGlyph(ch)) return ' ';
  return utf8 ? Cp437ToUnicode(ch) : static_cast<char32_t>(Cp437LookAlike(ch));
}

void AppendGlyph(uint8_t ch, bool utf8, std::string* out) { AppendUtf8(ShownGlyph(ch, utf8), out); }

int GlyphBytes(uint8_t ch, bool utf8) {
  char32_t glyph = ShownGlyph(ch, utf8);
  return glyph < 0x80 ? 1 : glyph < 0x800 ? 2 : 3;
}

int Digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

void AppendNumber(int n, std::string* out) { *out += std::to_string(n); }

// "CSI n X", with n left out when it is 1 (the default of the relative moves).
int RelativeMoveBytes(int n) { return n == 1 ? 3 : 3 + Digits(n); }
void AppendRelativeMove(int n, char final_byte, std::string* out) {
  *out += kCsi;
  if (n != 1) AppendNumber(n, out);
  out->push_back(final_byte);
}

int CupBytes(int column, int row) {
  if (column == 1 && row == 1) return 3;
  return 3 + Digits(row) + (column == 1 ? 0 : 1 + Digits(column));
}
void AppendCup(int column, int row, std::string* out) {
  *out += kCsi;
  if (column != 1 || row != 1) AppendNumber(row, out);
  if (column != 1) {
    out->push_back(';');
    AppendNumber(column, out);
  }
  out->push_back('H');
}

void AppendParameter(int n, std::string* params) {
  if (!params->empty()) params->push_back(';');
  AppendNumber(n, params);
}

int ForegroundCode(int fg) { return fg < 0 ? 39 : fg < 8 ? 30 + fg : 90 + (fg - 8); }
int BackgroundCode(int bg) { return bg < 0 ? 49 : 40 + bg; }

// The parameters that take a terminal from `from` to `to`, naming only what changes.
std::string ChangeParameters(const Look& from, const Look& to) {
  std::string params;
  if (from.fg != to.fg) AppendParameter(ForegroundCode(to.fg), &params);
  if (from.bg != to.bg) AppendParameter(BackgroundCode(to.bg), &params);
  if (from.bold != to.bold) AppendParameter(to.bold ? 1 : 22, &params);
  if (from.reverse != to.reverse) AppendParameter(to.reverse ? 7 : 27, &params);
  if (from.blink != to.blink) AppendParameter(to.blink ? 5 : 25, &params);
  return params;
}

// The parameters that reset everything and then set `to`.
std::string ResetParameters(const Look& to) {
  std::string params = "0";
  std::string rest = ChangeParameters(Look{}, to);
  if (!rest.empty()) params += ";" + rest;
  return params;
}

// Writes cells at positions it is asked for, keeping track of the terminal's cursor and SGR
// state so that moves and colour changes are as short as they can be.
class Painter {
 public:
  Painter(const Picture& next, RenderStyle style, std::string* out)
      : next_(next), style_(style), out_(out) {}

  void ClearScreen() {
    *out_ += "\x1b[0m\x1b[H\x1b[2J";
    state_ = Look{};
    SetCursor(1, 1);
  }

  void SetCursor(int column, int row) {
    column_ = column;
    row_ = row;
    cursor_known_ = true;
  }

  void Draw(int column, int row) {
    const Cell& cell = next_.At(column, row);
    MoveTo(column, row);
    Look want = LookOf(cell.attr, style_.mono);
    if (!state_ || !Shows(*state_, want, IsBlankGlyph(cell.ch))) SetLook(want);
    AppendGlyph(cell.ch, style_.utf8, out_);
    // Past the last column terminals differ (pending wrap or not): the position is lost.
    if (++column_ > kScreenColumns) cursor_known_ = false;
  }

  // Moves by the cheapest of: a cursor position, a relative move, or rewriting the cells in
  // between when they show the same in the current SGR state. Cells passed over must already
  // show as in next_.
  void MoveTo(int column, int row) {
    if (cursor_known_ && column == column_ && row == row_) return;
    int best = CupBytes(column, row);
    enum { kCup, kRewrite, kForward, kBack, kDown, kUp, kReturn } how = kCup;
    auto consider = [&](int bytes, decltype(how) way) {
      if (bytes < best) {
        best = bytes;
        how = way;
      }
    };
    if (cursor_known_ && row == row_) {
      if (column > column_) {
        consider(RelativeMoveBytes(column - column_), kForward);
        consider(RewriteBytes(column), kRewrite);
      } else {
        consider(RelativeMoveBytes(column_ - column), kBack);
        if (column == 1) consider(1, kReturn);
      }
    } else if (cursor_known_ && column == column_) {
      consider(RelativeMoveBytes(row > row_ ? row - row_ : row_ - row), row > row_ ? kDown : kUp);
    }
    switch (how) {
      case kCup:
        AppendCup(column, row, out_);
        break;
      case kRewrite:
        Rewrite(column);
        break;
      case kForward:
        AppendRelativeMove(column - column_, 'C', out_);
        break;
      case kBack:
        AppendRelativeMove(column_ - column, 'D', out_);
        break;
      case kDown:
        AppendRelativeMove(row - row_, 'B', out_);
        break;
      case kUp:
        AppendRelativeMove(row_ - row, 'A', out_);
        break;
      case kReturn:
        out_->push_back('\r');
        break;
    }
    SetCursor(column, row);
  }

 private:
  // Bytes to rewrite the cells from the cursor up to column (exclusive), or a number larger
  // than any move when one of them would not show right in the current SGR state.
  int RewriteBytes(int column) const {
    constexpr int kImpossible = 1 << 20;
    if (!state_) return kImpossible;
    int bytes = 0;
    for (int c = column_; c < column; ++c) {
      const Cell& cell = next_.At(c, row_);
      if (!Shows(*state_, LookOf(cell.attr, style_.mono), IsBlankGlyph(cell.ch)))
        return kImpossible;
      bytes += GlyphBytes(cell.ch, style_.utf8);
    }
    return bytes;
  }

  void Rewrite(int column) {
    for (int c = column_; c < column; ++c) AppendGlyph(next_.At(c, row_).ch, style_.utf8, out_);
  }

  void SetLook(const Look& want) {
    std::string params = ResetParameters(want);
    if (state_) {
      std::string change = ChangeParameters(*state_, want);
      if (change.size() < params.size()) params = change;
    }
    *out_ += kCsi;
    *out_ += params;
    out_->push_back('m');
    state_ = want;
  }

  const Picture& next_;
  RenderStyle style_;
  std::string* out_;
  std::optional<Look> state_;  // nullopt: unknown
  int column_ = 1;
  int row_ = 1;
  bool cursor_known_ = false;
};

bool ShowsSame(const Cell& before, const Cell& after, RenderStyle style) {
  if (ShownGlyph(before.ch, style.utf8) != ShownGlyph(after.ch, style.utf8)) return false;
  bool blank = IsBlankGlyph(after.ch);
  return Shows(LookOf(before.attr, style.mono), LookOf(after.attr, style.mono), blank);
}

// After a clear the terminal shows blanks in the default SGR state.
bool ShownByClear(const Cell& cell, RenderStyle style) {
  return IsBlankGlyph(cell.ch) && Shows(Look{}, LookOf(cell.attr, style.mono), true);
}

bool SameRow(const Picture& a, const Picture& b, int row) {
  auto start = static_cast<size_t>((row - 1) * kScreenColumns);
  return std::equal(a.cells.begin() + start, a.cells.begin() + start + kScreenColumns,
                    b.cells.begin() + start);
}

void FinishCursor(const Picture* previous, const Picture& next, Painter* painter,
                  std::string* out) {
  bool was_visible = previous != nullptr && previous->cursor_visible;
  if (next.cursor_visible) {
    painter->MoveTo(next.cursor_column, next.cursor_row);
    if (!was_visible) *out += "\x1b[?25h";
  } else if (previous == nullptr || previous->cursor_visible) {
    *out += "\x1b[?25l";
  }
}

}  // namespace

void RenderPicture(const Picture* previous, const Picture& next, RenderStyle style,
                   std::string* out) {
  Painter painter(next, style, out);
  if (previous == nullptr) {
    painter.ClearScreen();
  } else if (previous->cursor_visible) {
    painter.SetCursor(previous->cursor_column, previous->cursor_row);
  }
  for (int row = 1; row <= kScreenRows; ++row) {
    if (previous != nullptr && SameRow(*previous, next, row)) continue;  // the usual case
    for (int column = 1; column <= kScreenColumns; ++column) {
      const Cell& cell = next.At(column, row);
      bool unchanged = previous == nullptr ? ShownByClear(cell, style)
                                           : ShowsSame(previous->At(column, row), cell, style);
      if (!unchanged) painter.Draw(column, row);
    }
  }
  FinishCursor(previous, next, &painter, out);
}

void RenderSizeMessage(int columns, int rows, std::string* out) {
  std::string first = "STATMON needs a terminal of at least " + std::to_string(kScreenColumns) +
                      " x " + std::to_string(kScreenRows) + ";";
  std::string second = "this one is " + std::to_string(columns) + " x " + std::to_string(rows);
  std::string lines[2] = {first + " " + second, ""};
  int count = 1;
  if (static_cast<int>(lines[0].size()) > columns) {
    lines[0] = first;
    lines[1] = second;
    count = 2;
  }
  *out += "\x1b[0m\x1b[?25l\x1b[2J";
  int top = rows > count ? (rows - count) / 2 + 1 : 1;
  for (int i = 0; i < count; ++i) {
    int width = static_cast<int>(lines[i].size());
    int column = columns > width ? (columns - width) / 2 + 1 : 1;
    AppendCup(column, top + i, out);
    *out += lines[i];
  }
}

void RenderPlainText(const Picture& picture, RenderStyle style, std::string* out) {
  *out += "\x1b[0m\x1b[H\x1b[2J";
  std::string text;
  size_t kept = 0;  // text up to the end of the last row with something on it
  for (int row = 1; row <= kScreenRows; ++row) {
    int last = kScreenColumns;
    while (last >= 1 && IsBlankGlyph(picture.At(last, row).ch)) --last;
    for (int column = 1; column <= last; ++column)
      AppendGlyph(picture.At(column, row).ch, style.utf8, &text);
    text += "\r\n";
    if (last >= 1) kept = text.size();
  }
  out->append(text, 0, kept);
}

bool IsBlankInStartColours(const Picture& picture, RenderStyle style) {
  const Look start = LookOf(kStartAttribute, style.mono);
  return std::all_of(picture.cells.begin(), picture.cells.end(), [&](const Cell& cell) {
    return IsBlankGlyph(cell.ch) && Shows(start, LookOf(cell.attr, style.mono), true);
  });
}

void RenderDefaultClear(std::string* out) { *out += "\x1b[0m\x1b[H\x1b[2J\x1b[?25h"; }

void RenderRelease(const Picture& picture, std::string* out) {
  *out += "\x1b[0m";
  AppendCup(picture.cursor_column, picture.cursor_row, out);
  *out += "\x1b[?25h";
}

}  // namespace platform
