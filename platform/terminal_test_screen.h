// For tests: a small model of an ANSI terminal. It applies the bytes the renderer writes to a
// grid of glyphs and SGR states and notes everything it does not expect (a control byte, an
// unknown sequence, bad UTF-8, a scroll), so a test sees both what a terminal would show and
// whether anything else was sent. Clearing ignores the current colours on purpose: a picture
// must not rely on the terminal painting erased cells in the current background.
#ifndef PLATFORM_TERMINAL_TEST_SCREEN_H_
#define PLATFORM_TERMINAL_TEST_SCREEN_H_

#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct TestSgr {
  int fg = 39;  // the SGR code in force: 30-37, 90-97, or 39 for the default
  int bg = 49;  // 40-47, or 49
  bool bold = false;
  bool reverse = false;
  bool blink = false;
  bool operator==(const TestSgr&) const = default;
};

struct TestCell {
  char32_t glyph = ' ';
  TestSgr sgr;
};

class TestScreen {
 public:
  explicit TestScreen(int columns = 80, int rows = 25);

  // Bytes may be split anywhere between calls.
  void Apply(std::string_view bytes);

  const TestCell& At(int column, int row) const;
  // The glyphs of a row, UTF-8 encoded.
  std::string RowText(int row) const;
  int CursorColumn() const { return column_; }
  int CursorRow() const { return row_; }
  bool CursorVisible() const { return cursor_visible_; }
  const TestSgr& Sgr() const { return sgr_; }
  // What was not understood, in order; empty when all was.
  const std::vector<std::string>& Errors() const { return errors_; }

 private:
  void Ground(unsigned char byte);
  void Print(char32_t glyph);
  void Sequence(char final_byte);
  void SelectGraphicRendition(const std::vector<int>& params);
  std::vector<int> Parameters() const;
  void Error(const std::string& what) { errors_.push_back(what); }

  int columns_, rows_;
  std::vector<TestCell> cells_;
  int column_ = 1, row_ = 1;
  bool pending_wrap_ = false;
  bool cursor_visible_ = true;
  TestSgr sgr_;
  enum class State { kGround, kAfterEscape, kCsi } state_ = State::kGround;
  std::string params_;
  char32_t code_point_ = 0;
  int continuation_left_ = 0;
  std::vector<std::string> errors_;
};

}  // namespace platform

#endif  // PLATFORM_TERMINAL_TEST_SCREEN_H_
