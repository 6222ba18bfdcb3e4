// The PC text screen as the program sees it: 80 x 25 cells of a CP437 character and an
// attribute, a current window, a window-relative cursor, the current attribute and the
// cursor shape. A backend shows the cells and supplies the keys.
#ifndef PLATFORM_CONSOLE_H_
#define PLATFORM_CONSOLE_H_

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace platform {

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;

// Attribute byte: foreground bits 0-3, background bits 4-6, blink bit 7.
constexpr uint8_t kBlinkBit = 0x80;
constexpr uint8_t kStartAttribute = 0x07;  // light grey on black, as DOS leaves it

// Cursor shape as the video BIOS reports it: start scan line in the high byte, end scan line
// in the low byte. Bit 5 of the start line switches the cursor off.
constexpr uint16_t kNormalCursorShape = 0x0607;
constexpr uint16_t kHiddenCursorShape = 0x2000;
constexpr bool CursorShapeIsHidden(uint16_t shape) { return (shape & 0x2000) != 0; }

// Key events as a backend delivers them: 0-255 for an ordinary key, kExtendedKey | scan code
// for a function or cursor key. The console hands the latter out as 0 and then the scan code.
constexpr int kExtendedKey = 0x100;
constexpr int kEscape = 27;
namespace scan {
constexpr int kF1 = 59, kF10 = 68, kHome = 71, kUp = 72, kPgUp = 73, kLeft = 75, kRight = 77,
              kEnd = 79, kDown = 80, kPgDn = 81, kIns = 82, kDel = 83;
}

// Video modes the program tells apart: 3 colour text, 7 monochrome text.
constexpr int kColourTextMode = 3;
constexpr int kMonoTextMode = 7;

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = kStartAttribute;
  bool operator==(const Cell&) const = default;
};

// What a backend draws: every cell, and the cursor in screen coordinates (1-based).
struct Picture {
  std::array<Cell, kScreenColumns * kScreenRows> cells{};
  int cursor_column = 1;
  int cursor_row = 1;
  bool cursor_visible = true;

  const Cell& At(int column, int row) const {
    return cells[static_cast<size_t>((row - 1) * kScreenColumns + (column - 1))];
  }
  Cell& At(int column, int row) {
    return cells[static_cast<size_t>((row - 1) * kScreenColumns + (column - 1))];
  }
};

// What ended a wait for a key or a descriptor.
enum class Wake { kKey, kDescriptor, kTimeout };

struct ScreenState {
  int video_mode = kColourTextMode;
  int width = kScreenColumns;
  int height = kScreenRows;
  uint8_t attribute = kStartAttribute;
};

// The display and keyboard behind a Console. Present is called at every point where the user
// must see the screen: before the keyboard is looked at or waited for, before a delay, at exit.
class ConsoleBackend {
 public:
  virtual ~ConsoleBackend() = default;
  virtual int VideoMode() const = 0;
  virtual void Present(const Picture& picture) = 0;
  virtual void Beep() = 0;
  // Blocks until a key arrives; returns a key event (see kExtendedKey). A keyboard that has
  // ended (end of scripted keys, end of a non-terminal standard input) gives kEscape.
  virtual int ReadKey() = 0;
  virtual bool KeyWaiting() = 0;
  // Waits at most timeout_ms for a key; true when one is waiting. Never busy-waits.
  virtual bool WaitForKey(int timeout_ms) = 0;
  // Waits until a key is waiting (kKey, also for a keyboard that has ended), fd is readable
  // (kDescriptor; fd is not read), or timeout_ms pass (kTimeout; -1: no limit). A key comes
  // first when both are ready. Never busy-waits; a request to end the program is acted on.
  virtual Wake WaitForKeyOrReadable(int fd, int timeout_ms) = 0;
  // Called as text is written, so that a request to end the program (a signal) is acted on
  // even while the program does not look at the keyboard.
  virtual void CheckStop() {}
  // Called after text is written. A backend may show the picture now and then, so that a long
  // run that never looks at the keyboard still shows its progress.
  virtual void Refresh(const Picture& picture) { (void)picture; }
};

class Console {
 public:
  explicit Console(ConsoleBackend& backend);

  ScreenState State() const;

  // Corners in screen coordinates, inclusive. Corners off the screen or out of order are
  // ignored and the window stays as it was. The cursor goes to (1, 1) of the new window.
  void SetWindow(int left, int top, int right, int bottom);
  // Window-relative, 1-based. A position outside the window is ignored.
  void GoTo(int column, int row) {
    if (column < 1 || row < 1 || column > right_ - left_ + 1 || row > bottom_ - top_ + 1) return;
    cursor_column_ = column;
    cursor_row_ = row;
  }
  int WhereX() const { return cursor_column_; }
  int WhereY() const { return cursor_row_; }

  // CR goes to column 1, LF down one row, BS left one column, BEL rings; every other byte is
  // stored as a cell. The last column wraps to the next row; the last row scrolls the window.
  void Write(std::string_view text);
  void Write(const char* text) { Write(std::string_view(text)); }
  void PutChar(uint8_t byte);
  int Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Writes cells (each a character with its own attribute) from the cursor on, moving,
  // wrapping and scrolling as Write does for characters; no cell acts, whatever it holds.
  // The current attribute is not changed. For writers of many small pieces: the backend's
  // stop check and refresh are left to the next Write or look at the keyboard.
  // Inline, so that a count known to the caller makes a copy of known size.
  void PutCells(const Cell* cells, size_t count) {
    const int first = left_ + cursor_column_ - 1;
    if (count > static_cast<size_t>(right_ - first)) {
      PutCellsAcrossTheEdge(cells, count);
      return;
    }
    std::memcpy(&picture_.At(first, top_ + cursor_row_ - 1), cells, count * sizeof(Cell));
    cursor_column_ += static_cast<int>(count);
  }

  void ClearWindow();
  // The low four bits and the blink bit of colour become the foreground.
  void SetForeground(int colour);
  // The low three bits of colour become the background.
  void SetBackground(int colour);
  void SetAttribute(uint8_t attribute) { attribute_ = attribute; }
  uint8_t Attribute() const { return attribute_; }

  // Copies the cells of the screen rectangle (left, top)-(right, bottom) so that its top-left
  // cell lands on (dest_left, dest_top). Screen coordinates; moves neither the cursor nor
  // anything else. Returns false and copies nothing if either rectangle leaves the screen.
  bool CopyRect(int left, int top, int right, int bottom, int dest_left, int dest_top);

  // Keyboard: ReadKey waits for a key and gives 0 then the scan code for an extended key.
  int ReadKey();
  bool KeyWaiting();
  bool WaitForKey(int timeout_ms);
  // Shows the screen, then waits for a key or for fd as ConsoleBackend does.
  Wake WaitForKeyOrReadable(int fd, int timeout_ms);

  uint16_t CursorShape() const { return cursor_shape_; }
  void SetCursorShape(uint16_t shape) { cursor_shape_ = shape; }

  // Shows the screen as it stands now.
  void Flush();

  // Inspection, in screen coordinates (1-based).
  const Cell& At(int column, int row) const { return picture_.At(column, row); }
  std::string RowText(int row) const;
  const Picture& Snapshot();

 private:
  // Stores the bytes at the start of text that take cells left of the window's last column
  // all at once; otherwise writes the first byte as PutChar does. Returns the bytes taken.
  size_t PutRun(std::string_view text);
  // PutCells for cells that reach the window's last column.
  void PutCellsAcrossTheEdge(const Cell* cells, size_t count);
  // Stores cell at the cursor and moves on: the last column wraps, the last row scrolls.
  void StoreCell(Cell cell);
  void NewLine();
  void ScrollWindowUp();
  void UpdatePictureCursor();

  ConsoleBackend& backend_;
  Picture picture_;
  int left_ = 1, top_ = 1, right_ = kScreenColumns, bottom_ = kScreenRows;
  int cursor_column_ = 1, cursor_row_ = 1;
  uint8_t attribute_ = kStartAttribute;
  uint16_t cursor_shape_ = kNormalCursorShape;
  int pending_scan_code_ = -1;
};

}  // namespace platform

#endif  // PLATFORM_CONSOLE_H_
