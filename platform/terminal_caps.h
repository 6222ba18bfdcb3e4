// What the terminal can show, decided from the environment's words alone. The decisions are
// pure functions of their inputs; only TerminalEnvironmentFromProcess reads the environment.
#ifndef PLATFORM_TERMINAL_CAPS_H_
#define PLATFORM_TERMINAL_CAPS_H_

#include "platform/console.h"

namespace platform {

// Values of the environment variables that matter; nullptr means "not set".
struct TerminalEnvironment {
  const char* term = nullptr;
  const char* no_color = nullptr;
  const char* lc_all = nullptr;
  const char* lc_ctype = nullptr;
  const char* lang = nullptr;
};

struct TerminalCaps {
  int video_mode = kColourTextMode;      // or kMonoTextMode
  bool utf8 = false;                     // glyphs go out as UTF-8, else as ASCII look-alikes
  bool erase_paints_background = false;  // see TermErasesInBackground
};

// False for a terminal known to lack colour: TERM unset, empty or "dumb", a DEC VT type
// without a colour suffix (vt100, vt220, ...), or a "-mono" / "-m" variant of any type.
// Any other type is taken to have at least 8 colours.
bool TermHasColour(const char* term);

// True for the terminal types known to erase in the current background colour (xterm and
// the emulators that take its name, tmux, the Linux console, rxvt, PuTTY and a few more), so
// that a blank screen of one colour is one erase. GNU screen does so only when told to, and
// names no one knows are taken not to.
bool TermErasesInBackground(const char* term);

// The locale's character set as the C library would pick it: the first of LC_ALL, LC_CTYPE
// and LANG that is set and non-empty decides; none means the "C" locale (not UTF-8).
bool LocaleIsUtf8(const char* lc_all, const char* lc_ctype, const char* lang);

// Mode 7 when NO_COLOR is set and non-empty or the terminal has no colour, else mode 3.
int VideoModeFor(const char* term, const char* no_color);

TerminalCaps DecideTerminalCaps(const TerminalEnvironment& env);

// The process's own environment (getenv), for the program's start.
TerminalEnvironment TerminalEnvironmentFromProcess();

}  // namespace platform

#endif  // PLATFORM_TERMINAL_CAPS_H_
