/*
 * Keeps the text screen in memory as a picture of cells and hands it to the backend when text has
 * been written or the keyboard is looked at. Text goes through Write in runs that stop short of
 * the window's last column; the cell in that column goes through StoreCell, which alone wraps and
 * scrolls. The cursor is kept relative to the window and always lies inside it, so left_ +
 * cursor_column_ - 1 is its screen column. The picture's own cursor fields are brought up to date
 * only by Snapshot.
 */
#include "platform/console.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace platform {

namespace {
constexpr uint8_t kCarriageReturn = '\r';
constexpr uint8_t kLineFeed = '\n';
constexpr uint8_t kBackspace = '\b';
constexpr uint8_t kBell = '\a';

// The bytes that move the cursor or ring instead of taking a cell.
bool Acts(uint8_t byte) {
  // The acting bytes are all 13 or below, so for printable text the first comparison settles it.
  return byte <= kCarriageReturn &&
         (byte == kCarriageReturn || byte == kLineFeed || byte == kBackspace || byte == kBell);
}

bool OnScreen(int column, int row) {
  return column >= 1 && column <= kScreenColumns && row >= 1 && row <= kScreenRows;
}
}  // namespace

Console::Console(ConsoleBackend& backend) : backend_(backend) {}

ScreenState Console::State() const {
  return ScreenState{backend_.VideoMode(), kScreenColumns, kScreenRows, kStartAttribute};
}

void Console::SetWindow(int left, int top, int right, int bottom) {
  // Every cell access relies on the window lying on the screen, as Picture::At does no range
  // check.
  if (!OnScreen(left, top) || !OnScreen(right, bottom) || left > right || top > bottom) return;
  left_ = left;
  top_ = top;
  right_ = right;
  bottom_ = bottom;
  cursor_column_ = 1;
  cursor_row_ = 1;
}

void Console::Write(std::string_view text) {
  backend_.CheckStop();
  // PutRun takes at least one byte each time, so the loop ends; it must not be called with empty
  // text, as it may read text[0].
  for (size_t i = 0; i < text.size();) i += PutRun(text.substr(i));
  backend_.Refresh(Snapshot());
}

size_t Console::PutRun(std::string_view text) {
  const int column = left_ + cursor_column_ - 1;
  // The last column is left out of the room. In a full-width window with the cursor in column 1,
  // 100 letters give a run of 79; the next call has room 0 and sends the 80th through PutChar,
  // which wraps.
  const size_t room = std::min(text.size(), static_cast<size_t>(right_ - column));
  Cell* cells = &picture_.At(column, top_ + cursor_row_ - 1);  // a row's cells lie in a line
  const uint8_t attribute = attribute_;  // kept in a register: the stores below might alias it
  size_t run = 0;
  for (; run < room; ++run) {
    const auto byte = static_cast<uint8_t>(text[run]);
    if (Acts(byte)) break;
    cells[run] = Cell{byte, attribute};
  }
  // Either the first byte acts or the cursor is in the last column; PutChar deals with both.
  if (run == 0) {
    PutChar(static_cast<uint8_t>(text[0]));
    return 1;
  }
  cursor_column_ += static_cast<int>(run);
  return run;
}

void Console::PutCellsAcrossTheEdge(const Cell* cells, size_t count) {
  for (size_t i = 0; i < count;) {
    const int column = left_ + cursor_column_ - 1;
    const size_t run = std::min(count - i, static_cast<size_t>(right_ - column));
    if (run == 0) {  // the window's last column: the cell goes as a character goes there
      StoreCell(cells[i++]);
      continue;
    }
    // The run stays within one row of the window, and a row's cells are contiguous, so a single
    // copy will do.
    std::memcpy(&picture_.At(column, top_ + cursor_row_ - 1), cells + i, run * sizeof(Cell));
    cursor_column_ += static_cast<int>(run);
    i += run;
  }
}

void Console::PutChar(uint8_t byte) {
  switch (byte) {
    case kCarriageReturn:
      cursor_column_ = 1;
      return;
    case kLineFeed:
      // A line feed keeps the column; only a carriage return or a wrap goes back to column 1.
      NewLine();
      return;
    case kBackspace:
      // Backspace moves without erasing and stops at the window's left edge.
      if (cursor_column_ > 1) --cursor_column_;
      return;
    case kBell:
      backend_.Beep();
      return;
    default:
      break;
  }
  StoreCell(Cell{byte, attribute_});
}

void Console::StoreCell(Cell cell) {
  picture_.At(left_ + cursor_column_ - 1, top_ + cursor_row_ - 1) = cell;
  // Once the last column is filled the cursor moves on at once, so writing the bottom right cell
  // scrolls the window.
  if (left_ + cursor_column_ - 1 < right_) {
    ++cursor_column_;
    return;
  }
  cursor_column_ = 1;
  NewLine();
}

int Console::Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  // The first vsnprintf uses up args, so a second pass for long output needs its own copy.
  va_copy(copy, args);
  char small[256];
  int length = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (length < 0) {
    va_end(copy);
    return length;
  }
  // The length leaves out the closing null: 255 characters still fit in small, 256 do not.
  if (static_cast<size_t>(length) < sizeof small) {
    Write(std::string_view(small, static_cast<size_t>(length)));
  } else {
    std::vector<char> large(static_cast<size_t>(length) + 1);
    std::vsnprintf(large.data(), large.size(), format, copy);
    Write(std::string_view(large.data(), static_cast<size_t>(length)));
  }
  va_end(copy);
  return length;
}

void Console::ClearWindow() {
  for (int row = top_; row <= bottom_; ++row)
    for (int column = left_; column <= right_; ++column)
      picture_.At(column, row) = Cell{' ', attribute_};
  cursor_column_ = 1;
  cursor_row_ = 1;
}

void Console::SetForeground(int colour) {
  // Mask 0x70 keeps the background: attribute 0x17 with colour 0x8E becomes 0x9E, blink bit
  // included.
  attribute_ = static_cast<uint8_t>((attribute_ & 0x70) | (colour & 0x8F));
}

void Console::SetBackground(int colour) {
  // Mask 0x8F keeps the foreground and blink: attribute 0x9E with colour 4 becomes 0xCE.
  attribute_ = static_cast<uint8_t>((attribute_ & 0x8F) | ((colour & 0x07) << 4));
}

bool Console::CopyRect(int left, int top, int right, int bottom, int dest_left, int dest_top) {
  int dest_right = dest_left + (right - left);
  int dest_bottom = dest_top + (bottom - top);
  if (left > right || top > bottom || !OnScreen(left, top) || !OnScreen(right, bottom) ||
      !OnScreen(dest_left, dest_top) || !OnScreen(dest_right, dest_bottom))
    return false;
  // All cells are read before the first is written, so the two rectangles may overlap.
  std::vector<Cell> cells;
  for (int row = top; row <= bottom; ++row)
    for (int column = left; column <= right; ++column) cells.push_back(picture_.At(column, row));
  size_t next = 0;
  for (int row = dest_top; row <= dest_bottom; ++row)
    for (int column = dest_left; column <= dest_right; ++column)
      picture_.At(column, row) = cells[next++];
  return true;
}

int Console::ReadKey() {
  // The second half of an extended key comes first, without touching the backend: cursor up
  // arrives as 0x100 | 72 and is handed out as 0, then 72.
  if (pending_scan_code_ >= 0) {
    int code = pending_scan_code_;
    pending_scan_code_ = -1;
    return code;
  }
  Flush();
  int key = backend_.ReadKey();
  if (key & kExtendedKey) {
    pending_scan_code_ = key & 0xFF;
    return 0;
  }
  return key & 0xFF;
}

bool Console::KeyWaiting() {
  // A scan code still to be handed out counts as a waiting key; asking the backend instead could
  // block a caller halfway through a key.
  if (pending_scan_code_ >= 0) return true;
  Flush();
  return backend_.KeyWaiting();
}

bool Console::WaitForKey(int timeout_ms) {
  if (pending_scan_code_ >= 0) return true;
  Flush();
  return backend_.WaitForKey(timeout_ms);
}

Wake Console::WaitForKeyOrReadable(int fd, int timeout_ms) {
  if (pending_scan_code_ >= 0) return Wake::kKey;
  Flush();
  return backend_.WaitForKeyOrReadable(fd, timeout_ms);
}

void Console::Flush() { backend_.Present(Snapshot()); }

std::string Console::RowText(int row) const {
  // Gives the full 80 columns whatever the window, as raw CP437 bytes with trailing spaces kept.
  std::string text;
  for (int column = 1; column <= kScreenColumns; ++column)
    text.push_back(static_cast<char>(picture_.At(column, row).ch));
  return text;
}

const Picture& Console::Snapshot() {
  UpdatePictureCursor();
  return picture_;
}

void Console::NewLine() {
  if (top_ + cursor_row_ - 1 < bottom_) {
    ++cursor_row_;
    return;
  }
  ScrollWindowUp();
}

void Console::ScrollWindowUp() {
  // Going from top to bottom, each row is read before it is overwritten. Cells outside the window
  // stay put, and the freed row takes the current attribute.
  for (int row = top_; row < bottom_; ++row)
    for (int column = left_; column <= right_; ++column)
      picture_.At(column, row) = picture_.At(column, row + 1);
  for (int column = left_; column <= right_; ++column)
    picture_.At(column, bottom_) = Cell{' ', attribute_};
}

void Console::UpdatePictureCursor() {
  picture_.cursor_column = left_ + cursor_column_ - 1;
  picture_.cursor_row = top_ + cursor_row_ - 1;
  picture_.cursor_visible = !CursorShapeIsHidden(cursor_shape_);
}

}  // namespace platform
