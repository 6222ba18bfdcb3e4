#include "platform/renderer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/cp437.h"

namespace platform {

namespace {

constexpr std::string_view kCsi = "\x1b[";
constexpr int kAnsiForDos[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr int kImpossible = 1 << 20;
// Beyond this many changed runs an update is drawn in screen order: looking for a better
// order costs the square of their number.
constexpr size_t kMostSegmentsToOrder = 64;

Pen ComputeLook(uint8_t attr, bool mono) {
  int fg = attr & 0x0F;
  int bg = (attr >> 4) & 0x07;
  Pen look;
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

using LookTable = std::array<Pen, 256>;

LookTable MakeLookTable(bool mono) {
  LookTable table;
  for (int attr = 0; attr < 256; ++attr)
    table[attr] = ComputeLook(static_cast<uint8_t>(attr), mono);
  return table;
}

const LookTable& LooksFor(bool mono) {
  static const LookTable kColour = MakeLookTable(false);
  static const LookTable kMono = MakeLookTable(true);
  return mono ? kMono : kColour;
}

Pen LookOf(uint8_t attr, bool mono) { return LooksFor(mono)[attr]; }

// Whether a terminal in SGR state `state` draws a cell wanting `want` correctly. A blank
// shows only its background; blink counts too, as some consoles show it as a bright
// background, and so does bold under reverse video, which brightens the block.
bool Shows(const Pen& state, const Pen& want, bool blank) {
  if (!blank) return state == want;
  return state.bg == want.bg && state.reverse == want.reverse && state.blink == want.blink &&
         (!want.reverse || state.bold == want.bold);
}

// Whether an erase with `pen` in force leaves blanks that look as `want` wants. Terminals
// agree only on the background an erase leaves (the Linux console makes erased cells blink
// under SGR 5, xterm does not), so a pen with blink or reverse video never erases. A terminal
// that does not erase in its background colour leaves the default one.
bool ErasesTo(const Pen& pen, const Pen& want, RenderStyle style) {
  return !pen.blink && !pen.reverse && !want.blink && !want.reverse && pen.bg == want.bg &&
         (want.bg == -1 || style.erase_paints_background);
}

char32_t ShownGlyph(uint8_t ch, bool utf8) {
  if (IsBlankGlyph(ch)) return ' ';
  return utf8 ? Cp437ToUnicode(ch) : static_cast<char32_t>(Cp437LookAlike(ch));
}

// The bytes that draw each cell byte, worked out once for each of the two ways of drawing.
struct GlyphTable {
  std::array<char32_t, 256> glyph;
  std::array<std::array<char, 3>, 256> bytes;
  std::array<uint8_t, 256> size;
};

GlyphTable MakeGlyphTable(bool utf8) {
  GlyphTable table{};
  for (int ch = 0; ch < 256; ++ch) {
    std::string encoded;
    table.glyph[ch] = ShownGlyph(static_cast<uint8_t>(ch), utf8);
    AppendUtf8(table.glyph[ch], &encoded);
    std::copy(encoded.begin(), encoded.end(), table.bytes[ch].begin());
    table.size[ch] = static_cast<uint8_t>(encoded.size());
  }
  return table;
}

const GlyphTable& GlyphsFor(bool utf8) {
  static const GlyphTable kUtf8 = MakeGlyphTable(true);
  static const GlyphTable kAscii = MakeGlyphTable(false);
  return utf8 ? kUtf8 : kAscii;
}

void AppendGlyph(uint8_t ch, bool utf8, std::string* out) {
  const GlyphTable& glyphs = GlyphsFor(utf8);
  out->append(glyphs.bytes[ch].data(), glyphs.size[ch]);
}

int Digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

void AppendNumber(int n, std::string* out) {
  char digits[10];  // any non-negative int
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (count > 0) out->push_back(digits[--count]);
}

// "CSI n X", with n left out when it is 1 (the default of the moves and erases).
int CountedBytes(int n) { return n == 1 ? 3 : 3 + Digits(n); }
void AppendCounted(int n, char final_byte, std::string* out) {
  *out += kCsi;
  if (n != 1) AppendNumber(n, out);
  out->push_back(final_byte);
}

// A cursor position with the parameters that are 1 left out: "CSI H", "CSI r H", "CSI ; c H".
int CupBytes(int column, int row) {
  return 3 + (row == 1 ? 0 : Digits(row)) + (column == 1 ? 0 : 1 + Digits(column));
}
void AppendCup(int column, int row, std::string* out) {
  *out += kCsi;
  if (row != 1) AppendNumber(row, out);
  if (column != 1) {
    out->push_back(';');
    AppendNumber(column, out);
  }
  out->push_back('H');
}

int ForegroundCode(int fg) { return fg < 0 ? 39 : fg < 8 ? 30 + fg : 90 + (fg - 8); }
int BackgroundCode(int bg) { return bg < 0 ? 49 : 40 + bg; }

// The parameters that take a terminal from `from` to `to`, naming only what changes; appended
// to *out (when given) behind a separator if something is there already. Returns their length.
int ChangeParameters(const Pen& from, const Pen& to, std::string* out, bool separate) {
  int length = 0;
  auto put = [&](int code) {
    if (separate || length > 0) {
      ++length;
      if (out != nullptr) out->push_back(';');
    }
    length += Digits(code);
    if (out != nullptr) AppendNumber(code, out);
  };
  if (from.fg != to.fg) put(ForegroundCode(to.fg));
  if (from.bg != to.bg) put(BackgroundCode(to.bg));
  if (from.bold != to.bold) put(to.bold ? 1 : 22);
  if (from.reverse != to.reverse) put(to.reverse ? 7 : 27);
  if (from.blink != to.blink) put(to.blink ? 5 : 25);
  return length;
}

// "CSI ... m" from the state (when known) to `to`: the changes alone, or a reset ("0") and
// what differs from the default, whichever is shorter. Appended to *out when given; returns
// the bytes either way.
int AppendSgr(const TerminalState& state, const Pen& to, std::string* out) {
  const int reset = 1 + ChangeParameters(Pen{}, to, nullptr, true);
  const int change = state.pen_known ? ChangeParameters(state.pen, to, nullptr, false) : reset;
  if (state.pen_known && change == 0) return 0;  // "CSI m" would be a reset
  if (out != nullptr) {
    *out += kCsi;
    if (change < reset) {
      ChangeParameters(state.pen, to, out, false);
    } else {
      out->push_back('0');
      ChangeParameters(Pen{}, to, out, true);
    }
    out->push_back('m');
  }
  return 3 + std::min(change, reset);
}

// A row's cells from first to last (inclusive) that must be drawn.
struct Segment {
  int row;
  int first;
  int last;
};

// How the cursor gets somewhere: a vertical part, then a horizontal one on the target row.
struct Move {
  enum class Vertical { kNone, kIndex, kReverseIndex, kDown, kUp, kRow, kNextLine, kPosition };
  enum class Horizontal { kNone, kReturn, kBackspace, kLeft, kRight, kColumn, kRewrite };
  int bytes = kImpossible;
  Vertical vertical = Vertical::kPosition;
  Horizontal horizontal = Horizontal::kNone;
  bool return_first = false;  // a CR before the horizontal part (kRewrite from column 1)
};

// Writes cells at positions it is asked for, keeping track of the terminal's cursor and SGR
// state so that moves and colour changes are as short as they can be.
class Painter {
 public:
  Painter(const Picture& next, RenderStyle style, const std::vector<Segment>& segments,
          const TerminalState& state, std::string* out)
      : next_(next),
        style_(style),
        glyphs_(GlyphsFor(style.utf8)),
        looks_(LooksFor(style.mono)),
        can_erase_(style.mono || style.erase_paints_background),
        segments_(segments),
        done_(segments.size(), 0),
        state_(state),
        out_(out) {}

  const TerminalState& state() const { return state_; }

  // Clears the screen with `pen`, which the erase leaves in every cell, and the scrolling
  // margins, which also puts the cursor at the top left: the index moves below rely on there
  // being none.
  void ClearScreen(const Pen& pen) {
    state_.pen_known = false;
    SetPen(pen);
    *out_ += "\x1b[r\x1b[2J";
    SetCursor(1, 1);
  }

  void SetCursor(int column, int row) {
    state_.cursor_column = column;
    state_.cursor_row = row;
    state_.cursor_known = true;
  }

  void DrawInScreenOrder() {
    for (size_t i = 0; i < segments_.size(); ++i)
      if (!done_[i]) DrawSegment(i);
  }

  // Each time the run that is cheapest to reach from where the last one left the terminal, the
  // cursor move and the colour change together. The run `last` (none when out of range) is
  // left for the end.
  void DrawNearestFirst(size_t last) {
    sgr_bytes_.assign(segments_.size(), 0);
    sgr_pen_.assign(segments_.size(), pen_changes_ - 1);
    size_t from = 0;  // the runs are looked at from the one after the last drawn: near ones first
    for (;;) {
      size_t best = segments_.size();
      int best_bytes = kImpossible;
      for (size_t k = 0, i = from; k < segments_.size(); ++k, ++i) {
        if (i == segments_.size()) i = 0;
        if (done_[i] || i == last) continue;
        const Segment& segment = segments_[i];
        // The colour cost of a run changes only with the pen: worked out again after a change.
        if (sgr_pen_[i] != pen_changes_) {
          sgr_bytes_[i] = SgrBytes(segment.row, segment.first, segment.last);
          sgr_pen_[i] = pen_changes_;
        }
        const int sgr = sgr_bytes_[i];
        if (sgr + LeastMoveBytes(segment.first, segment.row) >= best_bytes) continue;
        const int bytes = sgr + MoveBytes(segment.first, segment.row);
        if (bytes < best_bytes) {
          best_bytes = bytes;
          best = i;
        }
      }
      if (best == segments_.size()) break;
      DrawSegment(best);
      from = best + 1;
    }
    if (last < segments_.size() && !done_[last]) DrawSegment(last);
  }

  // Draws the runs in the order given (those an erase has not drawn already).
  void DrawInOrder(const std::vector<size_t>& order) {
    for (size_t index : order)
      if (!done_[index]) DrawSegment(index);
  }

  // The runs in the order they were drawn, and where each left the terminal, by run.
  const std::vector<size_t>& DrawnOrder() const { return drawn_; }
  const TerminalState& StateAfter(size_t index) const { return after_[index]; }

  // What reaching run `index` would cost from `from`: the colour changes, and the move.
  int SgrBytesFrom(const TerminalState& from, size_t index) {
    const TerminalState kept = state_;
    state_ = from;
    const Segment& segment = segments_[index];
    const int bytes = SgrBytes(segment.row, segment.first, segment.last);
    state_ = kept;
    return bytes;
  }
  int MoveBytesFrom(const TerminalState& from, size_t index) const {
    const Segment& segment = segments_[index];
    return MoveBytes(from, segment.first, segment.row);
  }

  // What the move to the picture's cursor at the end would cost from `from`.
  int FinishBytes(const TerminalState& from) const {
    if (!next_.cursor_visible) return 0;
    if (from.cursor_known && from.cursor_column == next_.cursor_column &&
        from.cursor_row == next_.cursor_row)
      return 0;
    return MoveBytes(from, next_.cursor_column, next_.cursor_row);
  }

  void MoveTo(int column, int row) {
    if (state_.cursor_known && column == state_.cursor_column && row == state_.cursor_row) return;
    Apply(PlanMove(column, row), column, row);
    SetCursor(column, row);
  }

 private:
  const Cell& At(int column, int row) const { return next_.At(column, row); }
  Pen CellLook(int column, int row) const { return looks_[At(column, row).attr]; }
  void Glyph(uint8_t ch) { out_->append(glyphs_.bytes[ch].data(), glyphs_.size[ch]); }
  bool CellBlank(int column, int row) const { return IsBlankGlyph(At(column, row).ch); }

  void DrawSegment(size_t index) {
    PaintSegment(index);
    drawn_.push_back(index);
    if (after_.size() < segments_.size()) after_.resize(segments_.size());
    after_[index] = state_;
  }

  void PaintSegment(size_t index) {
    done_[index] = 1;
    const Segment& segment = segments_[index];
    const int row = segment.row;
    const Cell* cells = &At(1, row) - 1;  // indexed by column
    MoveTo(segment.first, row);
    for (int column = segment.first; column <= segment.last;) {
      const Cell& cell = cells[column];
      const Pen& want = looks_[cell.attr];
      const bool blank = IsBlankGlyph(cell.ch);
      if (!state_.pen_known || !Shows(state_.pen, want, blank))
        SetPen(blank ? LookForBlank(column, row, segment.last, want, state_) : want);
      if (blank && can_erase_) {
        const int after = Erase(index, column);
        if (after > column) {
          column = after;
          if (column <= segment.last) MoveTo(column, row);
          continue;
        }
      }
      Glyph(cell.ch);
      ++column;
      // Past the last column terminals differ (pending wrap or not): the position is lost.
      if (++state_.cursor_column > kScreenColumns) state_.cursor_known = false;
    }
  }

  // The SGR state to draw a blank in: what the blank needs, with the foreground (and bold,
  // which a blank without reverse video does not show) of the next character of the run when
  // that one can share the state, else kept as they are.
  Pen LookForBlank(int column, int row, int last, const Pen& want,
                   const TerminalState& state) const {
    for (int c = column + 1; c <= last; ++c) {
      if (CellBlank(c, row)) continue;
      const Pen next = CellLook(c, row);
      if (Shows(next, want, true)) return next;
      break;
    }
    if (!state.pen_known) return want;
    Pen look = want;
    look.fg = state.pen.fg;
    if (!want.reverse) look.bold = state.pen.bold;
    return look;
  }

  // Erases blanks from column on when that is shorter than writing them: to the end of the
  // row (which may take later runs of the row along) or a stretch of the run. The pen shows
  // the blank at column. Returns the column to go on with, or column itself for none.
  int Erase(size_t index, int column) {
    const Segment& segment = segments_[index];
    const int row = segment.row;
    auto erasable = [&](int c) {
      return CellBlank(c, row) && ErasesTo(state_.pen, CellLook(c, row), style_);
    };
    if (!erasable(column)) return column;
    int end = column;  // the last cell of the stretch within the run
    while (end < segment.last && erasable(end + 1)) ++end;
    const int stretch = end - column + 1;
    if (end == segment.last && stretch > 3) {
      int c = end + 1;
      while (c <= kScreenColumns && erasable(c)) ++c;
      if (c > kScreenColumns) {
        *out_ += "\x1b[K";
        for (size_t i = index + 1; i < segments_.size() && segments_[i].row == row; ++i)
          done_[i] = true;
        return end + 1;
      }
    }
    const int erase_bytes = CountedBytes(stretch);
    const int onward_bytes = end == segment.last ? 1 : CountedBytes(stretch);
    if (erase_bytes + onward_bytes >= stretch) return column;
    AppendCounted(stretch, 'X', out_);
    return end + 1;
  }

  void SetPen(const Pen& want) {
    AppendSgr(state_, want, out_);
    ++pen_changes_;
    state_.pen = want;
    state_.pen_known = true;
  }

  // What the colour changes cost from the start of a run up to its first character.
  int SgrBytes(int row, int first, int last) const {
    TerminalState state;
    state.pen_known = state_.pen_known;
    state.pen = state_.pen;
    int bytes = 0;
    for (int column = first; column <= last; ++column) {
      const Pen want = CellLook(column, row);
      const bool blank = CellBlank(column, row);
      if (!state.pen_known || !Shows(state.pen, want, blank)) {
        const Pen look = blank ? LookForBlank(column, row, last, want, state) : want;
        bytes += AppendSgr(state, look, nullptr);
        state.pen = look;
        state.pen_known = true;
      }
      if (!blank) break;
    }
    return bytes;
  }

  // Bytes to rewrite the cells of row from `from` up to `to` (exclusive), or kImpossible when
  // one of them would not show right in the SGR state of `at` (the current one unless given).
  // Stops counting at `limit`.
  int RewriteBytes(int from, int to, int row, int limit) const {
    return RewriteBytes(state_, from, to, row, limit);
  }
  int RewriteBytes(const TerminalState& at, int from, int to, int row, int limit) const {
    if (!at.pen_known || to - from >= limit) return kImpossible;
    int bytes = 0;
    for (int c = from; c < to; ++c) {
      const Cell& cell = At(c, row);
      if (!Shows(at.pen, looks_[cell.attr], IsBlankGlyph(cell.ch))) return kImpossible;
      bytes += glyphs_.size[cell.ch];
      if (bytes >= limit) return kImpossible;
    }
    return bytes;
  }

  // The cheapest way along row from column `from` to `to`.
  void PlanHorizontal(int from, int to, int row, int vertical_bytes, Move::Vertical vertical,
                      Move* best) const {
    auto consider = [&](int bytes, Move::Horizontal how, bool return_first = false) {
      if (vertical_bytes + bytes < best->bytes) {
        *best = Move{vertical_bytes + bytes, vertical, how, return_first};
      }
    };
    if (vertical_bytes >= best->bytes) return;
    if (from == to) {
      consider(0, Move::Horizontal::kNone);
      return;
    }
    if (to == 1) consider(1, Move::Horizontal::kReturn);
    if (to < from) {
      consider(from - to, Move::Horizontal::kBackspace);
      consider(CountedBytes(from - to), Move::Horizontal::kLeft);
    } else {
      consider(CountedBytes(to - from), Move::Horizontal::kRight);
      consider(RewriteBytes(from, to, row, best->bytes - vertical_bytes),
               Move::Horizontal::kRewrite);
    }
    consider(CountedBytes(to), Move::Horizontal::kColumn);
    if (to > 1 && from > 1)
      consider(1 + RewriteBytes(1, to, row, best->bytes - vertical_bytes - 1),
               Move::Horizontal::kRewrite, true);
  }

  // No move to (column, row) is shorter than this.
  int LeastMoveBytes(int column, int row) const {
    if (!state_.cursor_known) return CupBytes(column, row);
    const int sideways = column == state_.cursor_column ? 0 : 1;
    const int rows = row > state_.cursor_row ? row - state_.cursor_row : state_.cursor_row - row;
    if (rows == 0) return sideways;
    // An index is two bytes a row, NEL ends in column 1; any other vertical move takes four
    // bytes or more, but for VPA to row 1 ("CSI d").
    const int least =
        rows == 1 ? 2 + (column == 1 ? 0 : sideways) : std::min(4, CountedBytes(row)) + sideways;
    return std::min(least, CupBytes(column, row));
  }

  // What the cheapest move to (column, row) costs: the bytes of PlanMove alone, worked out
  // without going through each way it could be made. Every vertical move but NEL leaves the
  // column as it was, so the cheapest of them goes with the cheapest way along the row. From
  // the terminal state `at` (the current one unless given).
  int MoveBytes(int column, int row) const { return MoveBytes(state_, column, row); }
  int MoveBytes(const TerminalState& at, int column, int row) const {
    const int cup = CupBytes(column, row);
    if (!at.cursor_known) return cup;
    const int from_column = at.cursor_column;
    const int rows = row - at.cursor_row;
    if (rows == 0) return std::min(cup, HorizontalBytes(at, from_column, column, row, cup));
    const int count = rows > 0 ? rows : -rows;
    int vertical = std::min(CountedBytes(count), CountedBytes(row));
    if (count <= 2) vertical = std::min(vertical, 2 * count);
    int best = cup;
    if (vertical < best)
      best =
          std::min(best, vertical + HorizontalBytes(at, from_column, column, row, best - vertical));
    constexpr int kNextLineBytes = 2;
    if (rows == 1 && kNextLineBytes < best)
      best = std::min(best,
                      kNextLineBytes + HorizontalBytes(at, 1, column, row, best - kNextLineBytes));
    return best;
  }

  // The cheapest way along row from column `from` to `to`, as PlanHorizontal weighs them; a
  // rewrite of the cells between counts only when it costs less than limit.
  int HorizontalBytes(const TerminalState& at, int from, int to, int row, int limit) const {
    if (from == to) return 0;
    int best = CountedBytes(to);
    if (to == 1) best = 1;
    if (to < from) {
      best = std::min({best, from - to, CountedBytes(from - to)});
    } else {
      best = std::min(best, CountedBytes(to - from));
      best = std::min(best, RewriteBytes(at, from, to, row, std::min(best, limit)));
    }
    if (to > 1 && from > 1)
      best = std::min(best, 1 + RewriteBytes(at, 1, to, row, std::min(best, limit) - 1));
    return best;
  }

  Move PlanMove(int column, int row) const {
    Move best{CupBytes(column, row), Move::Vertical::kPosition, Move::Horizontal::kNone};
    if (!state_.cursor_known) return best;
    const int from_column = state_.cursor_column;
    const int rows = row - state_.cursor_row;
    using V = Move::Vertical;
    if (rows == 0) {
      PlanHorizontal(from_column, column, row, 0, V::kNone, &best);
    } else {
      const int count = rows > 0 ? rows : -rows;
      if (count <= 2)
        PlanHorizontal(from_column, column, row, 2 * count, rows > 0 ? V::kIndex : V::kReverseIndex,
                       &best);
      PlanHorizontal(from_column, column, row, CountedBytes(count), rows > 0 ? V::kDown : V::kUp,
                     &best);
      PlanHorizontal(from_column, column, row, CountedBytes(row), V::kRow, &best);
      if (rows == 1) PlanHorizontal(1, column, row, 2, V::kNextLine, &best);
    }
    return best;
  }

  void Apply(const Move& move, int column, int row) {
    using V = Move::Vertical;
    using H = Move::Horizontal;
    const int rows = row - state_.cursor_row;
    int from = state_.cursor_column;
    switch (move.vertical) {
      case V::kNone:
        break;
      case V::kIndex:
        for (int i = 0; i < rows; ++i) *out_ += "\033D";
        break;
      case V::kReverseIndex:
        for (int i = 0; i < -rows; ++i) *out_ += "\x1bM";
        break;
      case V::kDown:
        AppendCounted(rows, 'B', out_);
        break;
      case V::kUp:
        AppendCounted(-rows, 'A', out_);
        break;
      case V::kRow:
        AppendCounted(row, 'd', out_);
        break;
      case V::kNextLine:
        *out_ += "\033E";
        from = 1;
        break;
      case V::kPosition:
        AppendCup(column, row, out_);
        return;
    }
    if (move.return_first) {
      out_->push_back('\r');
      from = 1;
    }
    switch (move.horizontal) {
      case H::kNone:
        break;
      case H::kReturn:
        out_->push_back('\r');
        break;
      case H::kBackspace:
        out_->append(static_cast<size_t>(from - column), '\b');
        break;
      case H::kLeft:
        AppendCounted(from - column, 'D', out_);
        break;
      case H::kRight:
        AppendCounted(column - from, 'C', out_);
        break;
      case H::kColumn:
        AppendCounted(column, 'G', out_);
        break;
      case H::kRewrite:
        for (int c = from; c < column; ++c) Glyph(At(c, row).ch);
        break;
    }
  }

  const Picture& next_;
  RenderStyle style_;
  const GlyphTable& glyphs_;
  const LookTable& looks_;
  bool can_erase_;  // whether any blank can be erased: colours need a terminal that paints them
  const std::vector<Segment>& segments_;
  std::vector<uint8_t> done_;
  std::vector<size_t> drawn_;
  std::vector<TerminalState> after_;  // by run
  unsigned pen_changes_ = 0;
  std::vector<int> sgr_bytes_;     // what each run's colours cost ...
  std::vector<unsigned> sgr_pen_;  // ... after that many pen changes
  TerminalState state_;
  std::string* out_;
};

bool ShowsSame(const Cell& before, const Cell& after, const GlyphTable& glyphs,
               const LookTable& looks) {
  if (glyphs.glyph[before.ch] != glyphs.glyph[after.ch]) return false;
  return Shows(looks[before.attr], looks[after.attr], IsBlankGlyph(after.ch));
}

bool SameRow(const Picture& a, const Picture& b, int row) {
  static_assert(sizeof(Cell) == 2, "a row compares as plain bytes");
  return std::memcmp(&a.At(1, row), &b.At(1, row), sizeof(Cell) * kScreenColumns) == 0;
}

// The pen to clear a whole screen with: the background that most of its blanks have, where
// the terminal erases in it, with the colours of the first cell to be drawn after the clear
// when they go with it. Otherwise the default, which is all that monochrome blanks need.
Pen ClearPen(const Picture& picture, RenderStyle style) {
  Pen pen;
  if (style.mono || !style.erase_paints_background) return pen;
  std::array<int, 8> blanks{};
  for (const Cell& cell : picture.cells) {
    const Pen look = LookOf(cell.attr, false);
    if (IsBlankGlyph(cell.ch) && !look.blink && !look.reverse) ++blanks[look.bg];
  }
  pen.bg = static_cast<int>(std::max_element(blanks.begin(), blanks.end()) - blanks.begin());
  for (const Cell& cell : picture.cells) {
    const Pen look = LookOf(cell.attr, false);
    if (IsBlankGlyph(cell.ch) && Shows(pen, look, true)) continue;
    if (look.bg == pen.bg && !look.blink) pen = look;
    break;
  }
  return pen;
}

// The runs of cells that must be drawn: those that do not already show as in next (or, with
// no previous picture, as the clear leaves them). Runs of a row with a gap of at most two
// one-byte cells between them, all of one attribute, are one run: writing the gap again is
// never longer than moving over it.
std::vector<Segment> SegmentsToDraw(const Picture* previous, const Picture& next, RenderStyle style,
                                    const Pen& cleared) {
  constexpr int kMostGap = 2;
  const GlyphTable& glyphs = GlyphsFor(style.utf8);
  const LookTable& looks = LooksFor(style.mono);
  std::vector<Segment> segments;
  for (int row = 1; row <= kScreenRows; ++row) {
    if (previous != nullptr && SameRow(*previous, next, row)) continue;  // the usual case
    const Cell* cells = &next.At(1, row);
    const Cell* before = previous != nullptr ? &previous->At(1, row) : nullptr;
    auto must_draw = [&](int i) {
      const Cell& cell = cells[i];
      if (before == nullptr)
        return !(IsBlankGlyph(cell.ch) && Shows(cleared, looks[cell.attr], true));
      return !(before[i] == cell) && !ShowsSame(before[i], cell, glyphs, looks);
    };
    const size_t row_start = segments.size();
    int first = 0;
    for (int column = 1; column <= kScreenColumns + 1; ++column) {
      const bool draw = column <= kScreenColumns && must_draw(column - 1);
      if (draw && first == 0) first = column;
      if (draw || first == 0) continue;
      Segment segment{row, first, column - 1};
      first = 0;
      if (segments.size() > row_start) {
        Segment& last = segments.back();
        const uint8_t attr = cells[last.last - 1].attr;
        bool bridge = segment.first - last.last - 1 <= kMostGap;
        for (int c = last.last + 1; bridge && c <= segment.first; ++c)
          bridge = cells[c - 1].attr == attr &&
                   (c == segment.first || glyphs.size[cells[c - 1].ch] == 1);
        if (bridge) {
          last.last = segment.last;
          continue;
        }
      }
      segments.push_back(segment);
    }
  }
  return segments;
}

// What going from one run to the next costs, as the nearest-first drawing left the terminal
// after each run: entry[from * (runs + 1) + to], from 0 the start and k + 1 after run k, to
// `runs` the move to the cursor at the end.
struct OrderCosts {
  size_t runs = 0;
  std::vector<int> entry;
  const int* Row(size_t from) const { return entry.data() + from * (runs + 1); }
};

OrderCosts CostsOfOrder(Painter* painter, const TerminalState& start, size_t runs) {
  OrderCosts costs;
  costs.runs = runs;
  costs.entry.resize((runs + 1) * (runs + 1));
  // A run's colour cost depends on the pen alone, and the states share a few pens.
  std::vector<TerminalState> pens;
  std::vector<int> sgr;  // by pen, then run
  for (size_t from = 0; from <= runs; ++from) {
    const TerminalState& state = from == 0 ? start : painter->StateAfter(from - 1);
    size_t pen = 0;
    while (pen < pens.size() && !(pens[pen].pen_known == state.pen_known &&
                                  (!state.pen_known || pens[pen].pen == state.pen)))
      ++pen;
    if (pen == pens.size()) {
      pens.push_back(state);
      for (size_t to = 0; to < runs; ++to) sgr.push_back(painter->SgrBytesFrom(state, to));
    }
    int* row = costs.entry.data() + from * (runs + 1);
    for (size_t to = 0; to < runs; ++to)
      row[to] =
          to + 1 == from ? kImpossible : sgr[pen * runs + to] + painter->MoveBytesFrom(state, to);
    row[runs] = painter->FinishBytes(state);
  }
  return costs;
}

// Moves stretches of one to three runs to where they cost least, while that saves bytes: the
// nearest-first order often leaves a run for later that lies on the way. Returns whether the
// order changed.
bool ShortenOrder(const OrderCosts& costs, std::vector<size_t>* order) {
  constexpr int kMostRounds = 8;
  const size_t n = order->size();
  std::vector<size_t>& runs = *order;
  // The state before position i: 0 at the start, else run + 1; the run at i, n at the end.
  auto state_before = [&](size_t i) { return i == 0 ? size_t{0} : runs[i - 1] + 1; };
  auto run_at = [&](size_t i) { return i == n ? costs.runs : runs[i]; };
  // By position: the state before it, the run at it, what going from one to the other costs.
  std::vector<size_t> left(n + 1), right(n + 1);
  std::vector<int> joined(n + 1);
  bool changed = false;
  for (int round = 0; round < kMostRounds; ++round) {
    for (size_t at = 0; at <= n; ++at) {
      left[at] = state_before(at) * (costs.runs + 1);
      right[at] = run_at(at);
      joined[at] = costs.entry[left[at] + right[at]];
    }
    int best_saving = 0;
    size_t best_first = 0, best_length = 0, best_at = 0;
    for (size_t length = 1; length <= 3 && length < n; ++length) {
      for (size_t first = 0; first + length <= n; ++first) {
        const size_t last = first + length - 1;
        const size_t head = runs[first];
        const int* from_tail = costs.Row(runs[last] + 1);
        const int removed = costs.entry[left[first] + head] + from_tail[right[last + 1]] -
                            costs.entry[left[first] + right[last + 1]];
        // The stretch goes in before the run at position `at` (at n: at the end), where it
        // adds entry into it and out of it and takes away the step it splits.
        auto try_at = [&](size_t at) {
          const int added = costs.entry[left[at] + head] + from_tail[right[at]] - joined[at];
          if (removed - added > best_saving) {
            best_saving = removed - added;
            best_first = first;
            best_length = length;
            best_at = at;
          }
        };
        for (size_t at = 0; at < first; ++at) try_at(at);
        for (size_t at = last + 2; at <= n; ++at) try_at(at);
      }
    }
    if (best_saving == 0) break;
    std::vector<size_t> stretch(runs.begin() + static_cast<long>(best_first),
                                runs.begin() + static_cast<long>(best_first + best_length));
    std::vector<size_t> moved;
    moved.reserve(n);
    for (size_t i = 0; i <= n; ++i) {
      if (i == best_at) moved.insert(moved.end(), stretch.begin(), stretch.end());
      if (i < n && (i < best_first || i >= best_first + best_length)) moved.push_back(runs[i]);
    }
    runs = moved;
    changed = true;
  }
  return changed;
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

// Nearest run first, then that order shortened where it can be: whichever writes fewer bytes
// goes out.
void DrawUpdate(const Picture* previous, const Picture& next, RenderStyle style,
                const std::vector<Segment>& segments, const TerminalState& start, std::string* out,
                TerminalState* state) {
  // The run after which the cursor stands where the picture wants it goes last.
  size_t ends_at_cursor = segments.size();
  for (size_t i = 0; next.cursor_visible && i < segments.size(); ++i)
    if (segments[i].row == next.cursor_row && segments[i].last + 1 == next.cursor_column)
      ends_at_cursor = i;
  std::string nearest;
  Painter painter(next, style, segments, start, &nearest);
  painter.DrawNearestFirst(ends_at_cursor);
  FinishCursor(previous, next, &painter, &nearest);
  std::vector<size_t> order = painter.DrawnOrder();
  // An erase that drew later runs along leaves them out of the order: it is kept then.
  if (order.size() == segments.size() && order.size() > 1 &&
      ShortenOrder(CostsOfOrder(&painter, start, segments.size()), &order)) {
    std::string shortened;
    Painter reordered(next, style, segments, start, &shortened);
    reordered.DrawInOrder(order);
    FinishCursor(previous, next, &reordered, &shortened);
    if (shortened.size() < nearest.size()) {
      *out += shortened;
      if (state != nullptr) *state = reordered.state();
      return;
    }
  }
  *out += nearest;
  if (state != nullptr) *state = painter.state();
}

}  // namespace

void RenderPicture(const Picture* previous, const Picture& next, RenderStyle style,
                   std::string* out, TerminalState* state) {
  TerminalState start;
  if (state != nullptr && previous != nullptr) start = *state;
  if (!start.cursor_known && previous != nullptr && previous->cursor_visible) {
    start.cursor_known = true;
    start.cursor_column = previous->cursor_column;
    start.cursor_row = previous->cursor_row;
  }
  const Pen cleared = previous == nullptr ? ClearPen(next, style) : Pen{};
  const std::vector<Segment> segments = SegmentsToDraw(previous, next, style, cleared);

  Painter painter(next, style, segments, start, out);
  if (previous == nullptr) {
    painter.ClearScreen(cleared);
    painter.DrawInScreenOrder();
  } else if (segments.size() > kMostSegmentsToOrder) {
    painter.DrawInScreenOrder();
  } else {
    DrawUpdate(previous, next, style, segments, start, out, state);
    return;
  }
  FinishCursor(previous, next, &painter, out);
  if (state != nullptr) *state = painter.state();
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
  const Pen start = LookOf(kStartAttribute, style.mono);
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
