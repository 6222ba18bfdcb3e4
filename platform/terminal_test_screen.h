// For tests: a small model of an ANSI terminal. It applies the bytes the renderer writes to a
// grid of glyphs and SGR states and notes everything it does not expect (a control byte, an
// unknown sequence, bad UTF-8, a scroll), so a test sees both what a terminal would show and
// whether anything else was sent. It also notes what real terminals do not agree on: a move
// relative to a cursor that has passed the last column (pending wrap or not), and an erase
// under blink or reverse video (which some take over into the erased cells). An erase leaves
// the current background where the terminal is made to erase in it, else the default one.
#ifndef PLATFORM_TERMINAL_TEST_SCREEN_H_
#define PLATFORM_TERMINAL_TEST_SCREEN_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"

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
  explicit TestScreen(int columns = 80, int rows = 25, bool erase_paints_background = false);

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
  void Escape(unsigned char byte);
  void Sequence(char final_byte);
  void Index();
  void ReverseIndex();
  // Erases count cells of row from column on (up to the right edge).
  void Erase(int row, int column, int count);
  // A relative move, which a cursor past the last column makes unpredictable.
  void Relative(const char* what);
  void SelectGraphicRendition(const std::vector<int>& params);
  std::vector<int> Parameters() const;
  void Error(const std::string& what) { errors_.push_back(what); }

  int columns_, rows_;
  bool erase_paints_background_;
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

// "" when screen shows every cell of picture as it should be shown, else the first difference.
// What each cell should show is worked out afresh from the PC's colour numbers: its glyph (as
// UTF-8 or as its ASCII look-alike) and its SGR state (colours, or without them bold, reverse
// video and blink); a blank shows only its background (reverse video, bold on it, and blink).
// columns_shown, when given, holds for each row how many of its columns the screen knows: the
// cells after them need only be blanks in the picture.
std::string CellMismatch(const TestScreen& screen, const Picture& picture, bool utf8, bool mono,
                         const std::vector<int>* columns_shown = nullptr);

}  // namespace platform

#endif  // PLATFORM_TERMINAL_TEST_SCREEN_H_
