/*
 * Runs terminal output through a byte-at-a-time state machine and compares the resulting grid with
 * a picture. Apply hands each byte to Ground, to Escape or to the parameter text that Sequence
 * later parses, and these move the cursor, change the current SGR state or write cells. Print
 * stamps that state on a cell, so colours must arrive before the glyphs they belong to. Unexpected
 * input is noted and processing goes on. CellMismatch looks only at cells, so Errors() has to be
 * checked separately.
 */
#include "platform/terminal_test_screen.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "platform/cp437.h"

namespace platform {

namespace {

// The SGR state a cell must be shown in, stated afresh from the PC colour numbers.
TestSgr ExpectedSgr(uint8_t attr, bool mono) {
  static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // DOS 1 blue is ANSI 4, ...
  // Attribute 0x1E gives fg 14 and bg 1, which in colour become SGR 93 (90 + 3) and 44 (40 + 4).
  int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
  TestSgr sgr;
  sgr.blink = (attr & 0x80) != 0;
  if (mono) {
    sgr.bold = fg >= 8;
    // 0x70 is reverse, but 0x77 and 0x7F are not, since their foreground is 7 or 15. The colours
    // stay at 39 and 49 in mono.
    sgr.reverse = bg == 7 && (fg & 7) != 7;
  } else {
    sgr.fg = (fg < 8 ? 30 : 90) + kAnsi[fg & 7];
    sgr.bg = 40 + kAnsi[bg];
  }
  return sgr;
}

char32_t ExpectedGlyph(uint8_t ch, bool utf8) {
  // These three bytes all count as blank, in both output forms, before any table is consulted.
  if (ch == 0x00 || ch == ' ' || ch == 0xFF) return ' ';
  return utf8 ? Cp437ToUnicode(ch) : static_cast<char32_t>(Cp437LookAlike(ch));
}

bool LooksAlike(const TestCell& shown, const Cell& cell, bool mono) {
  TestSgr want = ExpectedSgr(cell.attr, mono);
  if (shown.glyph != ' ' || ExpectedGlyph(cell.ch, false) != ' ') return shown.sgr == want;
  // On a blank the foreground cannot be seen, so it may differ. Bold matters only under reverse
  // video, where the foreground fills the cell.
  return shown.sgr.bg == want.bg && shown.sgr.reverse == want.reverse &&
         shown.sgr.blink == want.blink && (!want.reverse || shown.sgr.bold == want.bold);
}

}  // namespace

std::string CellMismatch(const TestScreen& screen, const Picture& picture, bool utf8, bool mono,
                         const std::vector<int>* columns_shown) {
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const Cell& cell = picture.At(column, row);
      const TestCell& shown = screen.At(column, row);
      // With 10 for a row, columns 11 onward are not compared with the screen, not even their
      // background. The vector needs an entry for each of the kScreenRows rows.
      if (columns_shown != nullptr && column > (*columns_shown)[static_cast<size_t>(row - 1)]) {
        if (ExpectedGlyph(cell.ch, false) == ' ') continue;
        return "cell " + std::to_string(column) + "," + std::to_string(row) + " not shown";
      }
      if (shown.glyph != ExpectedGlyph(cell.ch, utf8) || !LooksAlike(shown, cell, mono)) {
        std::ostringstream why;
        why << "cell " << column << "," << row << " byte " << int{cell.ch} << " attr "
            << int{cell.attr} << " shows U+" << std::hex << int(shown.glyph) << std::dec << " fg "
            << shown.sgr.fg << " bg " << shown.sgr.bg << " bold " << shown.sgr.bold << " reverse "
            << shown.sgr.reverse << " blink " << shown.sgr.blink;
        return why.str();
      }
    }
  }
  return "";
}

TestScreen::TestScreen(int columns, int rows, bool erase_paints_background)
    : columns_(columns),
      rows_(rows),
      erase_paints_background_(erase_paints_background),
      cells_(static_cast<size_t>(columns * rows)) {}

// Both coordinates count from 1 and are not range-checked. On 80 columns, column 12 of row 3 is
// index 2 * 80 + 11 = 171.
const TestCell& TestScreen::At(int column, int row) const {
  return cells_[static_cast<size_t>((row - 1) * columns_ + (column - 1))];
}

std::string TestScreen::RowText(int row) const {
  std::string text;
  for (int column = 1; column <= columns_; ++column) AppendUtf8(At(column, row).glyph, &text);
  return text;
}

void TestScreen::Apply(std::string_view bytes) {
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    switch (state_) {
      case State::kGround:
        Ground(byte);
        break;
      case State::kAfterEscape:
        Escape(byte);
        break;
      case State::kCsi:
        if ((byte >= '0' && byte <= '9') || byte == ';' || byte == '?') {
          params_.push_back(static_cast<char>(byte));
        } else {
          // Set before the call, so the byte after the final one is read as ordinary output even
          // when the sequence is rejected.
          state_ = State::kGround;
          Sequence(static_cast<char>(byte));
        }
        break;
    }
  }
}

void TestScreen::Ground(unsigned char byte) {
  if (continuation_left_ > 0) {
    // A character cut short is dropped, and the byte that broke it is then handled below as a
    // fresh one, so an ESC here still starts a sequence.
    if ((byte & 0xC0) != 0x80) {
      Error("bad UTF-8");
      continuation_left_ = 0;
    } else {
      // Each continuation byte adds six bits: E2 94 80 goes from 0x2 to 0x94 to 0x2500, and is
      // printed only when complete.
      code_point_ = (code_point_ << 6) | (byte & 0x3F);
      if (--continuation_left_ == 0) Print(code_point_);
      return;
    }
  }
  if (byte == 0x1B) {
    state_ = State::kAfterEscape;
  } else if (byte == '\r') {
    Relative("CR");
    column_ = 1;
  } else if (byte == '\b') {
    Relative("BS");
    column_ = std::max(1, column_ - 1);
  } else if (byte == '\a') {
    // The bell changes nothing on the screen.
  } else if (byte < 0x20 || byte == 0x7F) {
    Error("control byte " + std::to_string(byte));
  } else if (byte < 0x80) {
    Print(byte);
  } else if (byte >= 0xC2 && byte <= 0xDF) {
    code_point_ = byte & 0x1F;
    continuation_left_ = 1;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    code_point_ = byte & 0x0F;
    continuation_left_ = 2;
  } else {
    // Reached by stray continuation bytes, by C0 and C1, and by leads of four-byte characters (F0
    // and up).
    Error("byte " + std::to_string(byte) + " outside UTF-8 glyphs");
  }
}

void TestScreen::Print(char32_t glyph) {
  // A glyph in the last column leaves the cursor there, and only the next glyph wraps. So a full
  // bottom row is fine, while one more glyph is noted as a scroll and dropped.
  if (pending_wrap_) {
    pending_wrap_ = false;
    column_ = 1;
    if (row_ == rows_) {
      Error("scrolled");
      return;
    }
    ++row_;
  }
  cells_[static_cast<size_t>((row_ - 1) * columns_ + (column_ - 1))] = TestCell{glyph, sgr_};
  if (column_ == columns_) {
    pending_wrap_ = true;
  } else {
    ++column_;
  }
}

void TestScreen::Escape(unsigned char byte) {
  state_ = State::kGround;
  switch (byte) {
    case '[':
      state_ = State::kCsi;
      params_.clear();
      break;
    case 'D':
      Relative("IND");
      Index();
      break;
    case 'M':
      Relative("RI");
      ReverseIndex();
      break;
    case 'E':
      Relative("NEL");
      column_ = 1;
      Index();
      break;
    default:
      Error("ESC " + std::to_string(byte));
  }
}

void TestScreen::Index() {
  if (row_ == rows_) {
    Error("scrolled");
  } else {
    ++row_;
  }
}

void TestScreen::ReverseIndex() {
  if (row_ == 1) {
    Error("scrolled back");
  } else {
    --row_;
  }
}

void TestScreen::Relative(const char* what) {
  if (pending_wrap_) Error(std::string(what) + " after the last column");
  // Cleared after noting, so the move starts from the last column itself and one overrun is not
  // reported twice.
  pending_wrap_ = false;
}

void TestScreen::Erase(int row, int column, int count) {
  if (sgr_.blink || sgr_.reverse) Error("erase under blink or reverse video");
  TestCell erased;
  // Only the background can carry over; the foreground and bold of erased cells go back to the
  // defaults.
  if (erase_paints_background_) erased.sgr.bg = sgr_.bg;
  // The bound clips at the right edge: 5 cells from column 79 of 80 erases 79 and 80.
  for (int c = column; c < std::min(columns_ + 1, column + count); ++c)
    cells_[static_cast<size_t>((row - 1) * columns_ + (c - 1))] = erased;
}

std::vector<int> TestScreen::Parameters() const {
  std::vector<int> params;
  std::string text = params_;
  if (!text.empty() && text[0] == '?') text.erase(0, 1);
  size_t start = 0;
  for (;;) {
    size_t end = text.find(';', start);
    std::string piece =
        text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // An empty piece counts as 0, so the result has at least one element, which Sequence relies
    // on: "" gives {0} and "5;" gives {5, 0}.
    params.push_back(piece.empty() ? 0 : std::atoi(piece.c_str()));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return params;
}

void TestScreen::Sequence(char final_byte) {
  std::vector<int> params = Parameters();
  bool private_mode = !params_.empty() && params_[0] == '?';
  // A missing or zero count means 1, as in a bare cursor move.
  int n = std::max(1, params[0]);
  if (private_mode) {
    if (params_ == "?25" && (final_byte == 'h' || final_byte == 'l')) {
      cursor_visible_ = final_byte == 'h';
    } else {
      Error("CSI " + params_ + final_byte);
    }
    return;
  }
  switch (final_byte) {
    case 'm':
      SelectGraphicRendition(params);
      break;
    case 'H':
      // An absolute position does not depend on where the cursor was, so the pending wrap is
      // dropped without an error.
      pending_wrap_ = false;
      row_ = std::clamp(n, 1, rows_);
      column_ = std::clamp(params.size() > 1 ? std::max(1, params[1]) : 1, 1, columns_);
      break;
    case 'A':
      Relative("CUU");
      row_ = std::max(1, row_ - n);
      break;
    case 'B':
      Relative("CUD");
      row_ = std::min(rows_, row_ + n);
      break;
    case 'C':
      Relative("CUF");
      column_ = std::min(columns_, column_ + n);
      break;
    case 'D':
      Relative("CUB");
      column_ = std::max(1, column_ - n);
      break;
    case 'G':
      Relative("CHA");
      column_ = std::clamp(n, 1, columns_);
      break;
    case 'd':
      Relative("VPA");
      row_ = std::clamp(n, 1, rows_);
      break;
    case 'X':
      Relative("ECH");
      Erase(row_, column_, n);
      break;
    case 'K':
      Relative("EL");
      if (params_.empty() || params_ == "0") {
        // A full row's width is enough from any starting column, since Erase clips it.
        Erase(row_, column_, columns_);
      } else {
        Error("CSI " + params_ + "K");
      }
      break;
    case 'J':
      if (params_ == "2") {
        // The cursor and any pending wrap stay as they are. Under blink or reverse video, Erase
        // notes its error once per row.
        for (int row = 1; row <= rows_; ++row) Erase(row, 1, columns_);
      } else {
        Error("CSI " + params_ + "J");
      }
      break;
    case 'r':  // the scrolling margins back to the whole screen, which homes the cursor
      pending_wrap_ = false;
      if (params_.empty()) {
        row_ = column_ = 1;
      } else {
        Error("CSI " + params_ + "r");
      }
      break;
    default:
      Error("CSI " + params_ + final_byte);
  }
}

void TestScreen::SelectGraphicRendition(const std::vector<int>& params) {
  // Codes apply from left to right, so "0;1;44" resets first and then sets bold and background 44.
  // A sequence without parameters arrives as {0} and resets.
  for (int p : params) {
    if (p == 0) {
      sgr_ = TestSgr{};
    } else if (p == 1 || p == 22) {
      sgr_.bold = p == 1;
    } else if (p == 5 || p == 25) {
      sgr_.blink = p == 5;
    } else if (p == 7 || p == 27) {
      sgr_.reverse = p == 7;
    } else if ((p >= 30 && p <= 37) || (p >= 90 && p <= 97) || p == 39) {
      sgr_.fg = p;
    } else if ((p >= 40 && p <= 47) || p == 49) {
      sgr_.bg = p;
    } else {
      Error("SGR " + std::to_string(p));
    }
  }
}

}  // namespace platform
