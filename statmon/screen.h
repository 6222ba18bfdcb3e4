// Colour schemes and the screen routines that several parts of the monitor share.
#ifndef STATMON_SCREEN_H_
#define STATMON_SCREEN_H_

#include <cstdint>

#include "statmon/context.h"

namespace statmon {

enum ColourRole {
  kBackgroundRole = 0,
  kNormalRole = 1,
  kAboveLimitRole = 2,
  kBelowLimitRole = 3,
  kPromptRole = 4,
  kLabelRole = 5,
  kBorderRole = 6,
};
constexpr int kRoleCount = 7;

constexpr int kMonochromeScheme = 0;
constexpr int kColourScheme = 1;

// Colour number of role in the scheme that start-up chose.
int RoleColour(const Context& ctx, ColourRole role);
// Sets the foreground (or the background) to the colour of role.
void UseForeground(Context& ctx, ColourRole role);
void UseBackground(Context& ctx, ColourRole role);

// Draws a double-line frame with its outer edges at the given screen columns and rows and the
// title over its top border; leaves the cleared inside as the current window, cursor at (1, 1),
// normal colour on the background colour. The screen never scrolls while it draws.
void OpenFramedWindow(Context& ctx, int left, int top, int right, int bottom, const char* title);

// Writes text on row of the current window, centred on an 80-column line.
void PutCentredLine(Context& ctx, int row, const char* text);

// Shows the key prompt in the prompt colour, waits for one key, writes the after-key text and
// returns the code read (0 for an extended key, whose second code stays waiting).
int KeyPrompt(Context& ctx);

// flag 0 keeps the cursor shape and hides the cursor; any other flag puts the kept shape back.
void SetCursorVisible(Context& ctx, int flag);

// Row 21 of the main window is shared: status texts (the waiting texts, notices, messages)
// stand in its first 43 columns, the telemetry time text from column 44 on.
constexpr int kStatusLineRow = 21;
constexpr int kStatusLineWidth = 43;

// Writes text at column 1 of the status line in the prompt colour, cut or padded with blanks
// to kStatusLineWidth columns, so that it replaces the last status text whole and leaves the
// time text alone. The prompt colour stays set.
void ShowStatusLine(Context& ctx, const char* text);

// Writes the first count characters of text (fewer if a zero byte comes first). text must be
// writable and at least count + 1 bytes long; it is the same afterwards.
void PutCounted(Context& ctx, char* text, int count);

}  // namespace statmon

#endif  // STATMON_SCREEN_H_
