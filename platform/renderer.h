// Turns pictures of the 80 x 25 cell screen into the bytes an ANSI terminal needs to show
// them: cursor moves, SGR colours, erases and glyphs. Pure: the same pictures and state give the
// same bytes.
//
// Every cell goes out as a glyph (UTF-8 for code page 437, or an ASCII look-alike), so no cell
// can ever put a control byte on the terminal; the only control bytes sent are the renderer's
// own moves (CR, BS) and sequences. Colour numbers are those of the PC: DOS 0-7 map to ANSI
// black, blue, green, cyan, red, magenta, brown/yellow, grey (30-37 and 40-47), DOS 8-15 to the
// bright foregrounds 90-97, the blink bit to SGR 5. Without colour (mono) a bright foreground
// is bold, a dark foreground on a light grey background is reverse video, and blink is SGR 5.
#ifndef PLATFORM_RENDERER_H_
#define PLATFORM_RENDERER_H_

#include <string>

#include "platform/console.h"

namespace platform {

struct RenderStyle {
  bool utf8 = false;  // glyphs as UTF-8; otherwise as printable ASCII
  bool mono = false;  // no colours: bold, reverse video and blink only
  // The terminal erases in the current background colour (xterm, tmux, the Linux console), so
  // that blanks of a colour can be cleared instead of written. Without it an erase leaves the
  // default background, which only monochrome blanks have.
  bool erase_paints_background = false;
};

// An SGR state. Colours are ANSI indexes (8-15 the bright foregrounds), -1 the default.
struct Pen {
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool reverse = false;
  bool blink = false;
  bool operator==(const Pen&) const = default;
};

// What the bytes written so far have left on the terminal, as far as the renderer can tell:
// where its cursor is and which SGR state is in force. Whoever owns the terminal carries it
// from one call to the next and forgets it (a fresh one) whenever anything else writes there.
struct TerminalState {
  bool cursor_known = false;
  int cursor_column = 1;
  int cursor_row = 1;
  bool pen_known = false;
  Pen pen;
};

// Appends to *out the bytes that turn a terminal showing previous into one showing next.
// previous is what an earlier call drew (the terminal untouched since); nullptr means its
// contents are unknown: the terminal is cleared and the whole picture drawn at its top-left.
// Cells whose look does not change cost nothing. state, when given, is where the last call left
// the terminal and is updated to where this one leaves it; without it the SGR state at the
// start is unknown and the cursor is taken to be at previous's cursor when that is visible.
// Ends with the cursor where next has it, shown or hidden as next says.
void RenderPicture(const Picture* previous, const Picture& next, RenderStyle style,
                   std::string* out, TerminalState* state = nullptr);

// Clears the terminal (columns x rows) and centres a message saying it is too small for the
// 80 x 25 picture. The cursor is hidden; the next RenderPicture must get previous == nullptr.
void RenderSizeMessage(int columns, int rows, std::string* out);

// Clears the terminal and writes the picture's rows as plain lines (trailing blanks and empty
// rows at the end dropped, no colours), each ended by CR LF: readable at any terminal width.
void RenderPlainText(const Picture& picture, RenderStyle style, std::string* out);

// What a terminal gets when the program lets go of it: default SGR, the cursor shown at the
// picture's cursor position.
void RenderRelease(const Picture& picture, std::string* out);

// Whether every cell of the picture is a blank that looks as a blank in kStartAttribute does:
// a screen cleared in the colours the program found. A terminal let go of then is better
// cleared in its own default colours (RenderDefaultClear), which may be light, than painted.
bool IsBlankInStartColours(const Picture& picture, RenderStyle style);

// Default SGR, the terminal cleared, the cursor shown at the top left.
void RenderDefaultClear(std::string* out);

}  // namespace platform

#endif  // PLATFORM_RENDERER_H_
