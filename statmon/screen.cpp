/*
 * Draws the monitor's text-mode screen through ctx.console: framed windows, centred text, a key
 * prompt and the status line. Colours are asked for by role and looked up in the scheme active at
 * that moment. The helpers leave their colours and cursor position in force, so a caller that
 * needs others sets them afterwards.
 */
#include "statmon/screen.h"

#include <cstring>
#include <string>

#include "core/texts.h"

namespace statmon {

namespace {

// Columns are indexed by ColourRole, so their order must follow that enum. In colour, a prompt is
// 14 on background 1, attribute 0x1E.
constexpr int kSchemes[2][kRoleCount] = {
    // background, normal, above-limit, below-limit, prompt, label, border
    {0, 7, 15, 15, 15, 7, 7},    // monochrome
    {1, 10, 12, 11, 14, 15, 3},  // colour
};

constexpr char kDoubleHorizontal = '\xCD';
constexpr int kBlack = 0;

// Column that centres length characters in width; never left of the first column.
int CentredColumn(int width, size_t length) {
  // The length is made signed before subtracting: width 10 and length 12 give -1, which becomes
  // column 1.
  int column = (width - static_cast<int>(length)) / 2;
  return column < 1 ? 1 : column;
}

}  // namespace

int RoleColour(const Context& ctx, ColourRole role) {
  return kSchemes[ctx.active_scheme == kMonochromeScheme ? 0 : 1][role];
}

void UseForeground(Context& ctx, ColourRole role) {
  ctx.console.SetForeground(RoleColour(ctx, role));
}

void UseBackground(Context& ctx, ColourRole role) {
  ctx.console.SetBackground(RoleColour(ctx, role));
}

void OpenFramedWindow(Context& ctx, int left, int top, int right, int bottom, const char* title) {
  platform::Console& con = ctx.console;
  const int width = right - left + 1;
  const int height = bottom - top + 1;
  // Without the test, a width below 2 would turn negative and convert to an enormous length.
  const std::string run(static_cast<size_t>(width > 2 ? width - 2 : 0), kDoubleHorizontal);

  con.SetWindow(left, top, right, bottom);
  UseBackground(ctx, kBackgroundRole);
  UseForeground(ctx, kBorderRole);

  // The bottom-right cell is placed by copying: writing it would wrap past the last cell and
  // scroll the window.
  con.GoTo(1, 1);
  con.Write(Text(txt::kCornerBottomRight));
  con.CopyRect(left, top, left, top, right, bottom);

  con.GoTo(1, 1);
  con.Write(Text(txt::kCornerTopLeft));
  con.Write(run);
  con.Write(Text(txt::kCornerTopRight));
  con.GoTo(1, 2);
  con.Write(Text(txt::kLeftBorder));
  // Each pair puts the right border on this row and wraps to put the left border on the next. With
  // height 5, rows 2 and 3 leave only row 4's right border to write.
  for (int row = 2; row <= height - 2; ++row) {
    con.GoTo(width, row);
    con.Write(Text(txt::kBorderPair));
  }
  con.GoTo(width, height - 1);
  con.Write(Text(txt::kRightBorder));
  con.GoTo(1, height);
  con.Write(Text(txt::kCornerBottomLeft));
  con.Write(run);

  con.GoTo(CentredColumn(width, std::strlen(title)), 1);
  con.SetForeground(kBlack);
  UseBackground(ctx, kBorderRole);
  con.Write(title);

  // From here on the window is the inside of the frame, so clearing or scrolling it leaves the
  // border intact.
  con.SetWindow(left + 1, top + 1, right - 1, bottom - 1);
  UseBackground(ctx, kBackgroundRole);
  UseForeground(ctx, kNormalRole);
  con.ClearWindow();
  con.GoTo(1, 1);
}

void PutCentredLine(Context& ctx, int row, const char* text) {
  ctx.console.GoTo(CentredColumn(platform::kScreenColumns, std::strlen(text)), row);
  ctx.console.Write(text);
}

int KeyPrompt(Context& ctx) {
  UseForeground(ctx, kPromptRole);
  ctx.console.Write(Text(txt::kKeyPromptText));
  int key = ctx.console.ReadKey();
  ctx.console.Write(Text(txt::kKeyPromptAfter));
  return key;
}

// Hide first, then show: the nonzero call restores the shape that the zero call kept.
void SetCursorVisible(Context& ctx, int flag) {
  if (flag == 0) {
    ctx.kept_cursor_shape = ctx.console.CursorShape();
    ctx.console.SetCursorShape(platform::kHiddenCursorShape);
  } else {
    ctx.console.SetCursorShape(ctx.kept_cursor_shape);
  }
}

// The text is cut by a temporary zero byte, so it must be writable and text[count] must lie within
// its buffer.
void PutCounted(Context& ctx, char* text, int count) {
  if (count < 0) count = 0;
  char kept = text[count];
  text[count] = '\0';
  ctx.console.Write(text);
  text[count] = kept;
}

void ShowStatusLine(Context& ctx, const char* text) {
  // Padding with blanks wipes out what a longer earlier message left behind.
  std::string line(text, strnlen(text, kStatusLineWidth));
  line.resize(kStatusLineWidth, ' ');
  ctx.console.GoTo(1, kStatusLineRow);
  UseForeground(ctx, kPromptRole);
  ctx.console.Write(line);
}

}  // namespace statmon
