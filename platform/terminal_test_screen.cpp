#include "platform/terminal_test_screen.h"

#include <algorithm>
#include <cstdlib>

#include "platform/cp437.h"

namespace platform {

TestScreen::TestScreen(int columns, int rows)
    : columns_(columns), rows_(rows), cells_(static_cast<size_t>(columns * rows)) {}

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
        if (byte == '[') {
          state_ = State::kCsi;
          params_.clear();
        } else {
          Error("ESC " + std::to_string(byte));
          state_ = State::kGround;
        }
        break;
      case State::kCsi:
        if ((byte >= '0' && byte <= '9') || byte == ';' || byte == '?') {
          params_.push_back(static_cast<char>(byte));
        } else {
          state_ = State::kGround;
          Sequence(static_cast<char>(byte));
        }
        break;
    }
  }
}

void TestScreen::Ground(unsigned char byte) {
  if (continuation_left_ > 0) {
    if ((byte & 0xC0) != 0x80) {
      Error("bad UTF-8");
      continuation_left_ = 0;
    } else {
      code_point_ = (code_point_ << 6) | (byte & 0x3F);
      if (--continuation_left_ == 0) Print(code_point_);
      return;
    }
  }
  if (byte == 0x1B) {
    state_ = State::kAfterEscape;
  } else if (byte == '\r') {
    column_ = 1;
    pending_wrap_ = false;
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
    Error("byte " + std::to_string(byte) + " outside UTF-8 glyphs");
  }
}

void TestScreen::Print(char32_t glyph) {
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

std::vector<int> TestScreen::Parameters() const {
  std::vector<int> params;
  std::string text = params_;
  if (!text.empty() && text[0] == '?') text.erase(0, 1);
  size_t start = 0;
  for (;;) {
    size_t end = text.find(';', start);
    std::string piece =
        text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    params.push_back(piece.empty() ? 0 : std::atoi(piece.c_str()));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return params;
}

void TestScreen::Sequence(char final_byte) {
  std::vector<int> params = Parameters();
  bool private_mode = !params_.empty() && params_[0] == '?';
  int n = std::max(1, params[0]);
  pending_wrap_ = false;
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
      row_ = std::clamp(n, 1, rows_);
      column_ = std::clamp(params.size() > 1 ? std::max(1, params[1]) : 1, 1, columns_);
      break;
    case 'A':
      row_ = std::max(1, row_ - n);
      break;
    case 'B':
      row_ = std::min(rows_, row_ + n);
      break;
    case 'C':
      column_ = std::min(columns_, column_ + n);
      break;
    case 'D':
      column_ = std::max(1, column_ - n);
      break;
    case 'J':
      if (params_ == "2") {
        std::fill(cells_.begin(), cells_.end(), TestCell{});
      } else {
        Error("CSI " + params_ + "J");
      }
      break;
    default:
      Error("CSI " + params_ + final_byte);
  }
}

void TestScreen::SelectGraphicRendition(const std::vector<int>& params) {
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
