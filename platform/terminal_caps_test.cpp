#include "platform/terminal_caps.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(TerminalCapsTest, TerminalTypesWithAndWithoutColour) {
  struct Case {
    const char* term;
    bool colour;
  };
  const Case cases[] = {
      // Nothing known, or known to be plain.
      {nullptr, false},
      {"", false},
      {"dumb", false},
      {"vt100", false},
      {"vt220", false},
      {"vt52", false},
      {"VT102", false},
      {"xterm-mono", false},
      {"linux-m", false},
      // Colour terminals, and colour variants of the plain ones.
      {"xterm", true},
      {"xterm-256color", true},
      {"linux", true},
      {"screen", true},
      {"tmux-256color", true},
      {"rxvt-unicode", true},
      {"vt220-color", true},
      {"ansi", true},
      {"vte", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TermHasColour(c.term), c.colour) << (c.term ? c.term : "(unset)");
}

TEST(TerminalCapsTest, TerminalTypesThatEraseInTheBackgroundColour) {
  struct Case {
    const char* term;
    bool erases_in_colour;
  };
  const Case cases[] = {
      // xterm and what takes its name, and the other families known to.
      {"xterm", true},
      {"xterm-256color", true},
      {"XTERM-kitty", true},
      {"tmux-256color", true},
      {"linux", true},
      {"rxvt-unicode-256color", true},
      {"st-256color", true},
      {"putty", true},
      // GNU screen only when told to; the rest are not known to; a family's name is a whole
      // word of the type.
      {"screen", false},
      {"screen-256color", false},
      {"screen.xterm-256color", false},
      {"vt100", false},
      {"ansi", false},
      {"dumb", false},
      {"stterm", false},
      {"", false},
      {nullptr, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TermErasesInBackground(c.term), c.erases_in_colour) << (c.term ? c.term : "(unset)");
}

TEST(TerminalCapsTest, VideoMode) {
  struct Case {
    const char* term;
    const char* no_color;
    int mode;
  };
  const Case cases[] = {
      {"xterm", nullptr, 3}, {"xterm", "", 3},     // NO_COLOR set but empty counts as unset
      {"xterm", "1", 7},     {"xterm", "yes", 7},  // set and non-empty: no colour
      {"vt100", nullptr, 7}, {nullptr, nullptr, 7}, {"dumb", nullptr, 7},
  };
  for (const Case& c : cases) EXPECT_EQ(VideoModeFor(c.term, c.no_color), c.mode) << c.term;
}

TEST(TerminalCapsTest, LocaleCharacterSet) {
  struct Case {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    bool utf8;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, false},  // the C locale
      {nullptr, nullptr, "en_US.UTF-8", true},
      {nullptr, nullptr, "C.utf8", true},
      {nullptr, nullptr, "de_DE.ISO-8859-1", false},
      {nullptr, "en_GB.UTF-8", "C", true},         // LC_CTYPE before LANG
      {"C", "en_GB.UTF-8", "en_GB.UTF-8", false},  // LC_ALL before both
      {"", "", "en_US.UTF-8", true},               // empty ones are skipped
      {"POSIX", nullptr, nullptr, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LocaleIsUtf8(c.lc_all, c.lc_ctype, c.lang), c.utf8)
        << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_ctype ? c.lc_ctype : "-") << " "
        << (c.lang ? c.lang : "-");
}

TEST(TerminalCapsTest, DecisionFromEnvironmentWords) {
  TerminalEnvironment env;
  env.term = "xterm-256color";
  env.lang = "en_US.UTF-8";
  TerminalCaps caps = DecideTerminalCaps(env);
  EXPECT_EQ(caps.video_mode, kColourTextMode);
  EXPECT_TRUE(caps.utf8);
  EXPECT_TRUE(caps.erase_paints_background);
  env.no_color = "1";
  env.lc_all = "C";
  env.term = "screen";
  caps = DecideTerminalCaps(env);
  EXPECT_EQ(caps.video_mode, kMonoTextMode);
  EXPECT_FALSE(caps.utf8);
  EXPECT_FALSE(caps.erase_paints_background);
}

}  // namespace
}  // namespace platform
