/*
 * Turns environment strings into three choices: the text mode, UTF-8 output, and whether an erase
 * paints the background. TerminalEnvironmentFromProcess gathers the raw pointers and
 * DecideTerminalCaps hands them to one rule per choice, so the rules also run on made-up values.
 * Null and empty strings count alike as unset, and names are compared in lower case.
 */
#include "platform/terminal_caps.h"

#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace platform {

namespace {

std::string Lower(std::string_view text) {
  std::string lower;
  // tolower is undefined for negative values other than EOF, which a plain char above 0x7F can be.
  for (char c : text)
    lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  return lower;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool IsSetNonEmpty(const char* value) { return value != nullptr && *value != '\0'; }

// "vt" followed by a digit: the DEC VT family and its emulations, monochrome unless a colour
// variant is named (vt220-color, vt525 with a colour suffix, ...).
bool IsDecVt(std::string_view term) {
  return term.size() >= 3 && term.substr(0, 2) == "vt" &&
         std::isdigit(static_cast<unsigned char>(term[2]));
}

}  // namespace

bool TermHasColour(const char* term) {
  if (!IsSetNonEmpty(term)) return false;
  std::string name = Lower(term);
  if (name == "dumb") return false;
  // Comes before the default below, so linux-m has no colour although plain linux does.
  if (EndsWith(name, "-mono") || EndsWith(name, "-m")) return false;
  if (IsDecVt(name)) return name.find("color") != std::string::npos;
  return true;
}

bool TermErasesInBackground(const char* term) {
  if (!IsSetNonEmpty(term)) return false;
  static constexpr std::string_view kFamilies[] = {
      "xterm",     "tmux", "linux", "rxvt", "putty",   "vte",         "gnome", "konsole",
      "alacritty", "foot", "kitty", "st",   "wezterm", "ms-terminal", "iterm"};
  std::string name = Lower(term);
  for (std::string_view family : kFamilies) {
    // A family matches alone or before a hyphen: st-256color passes, while stterm has a 't' after
    // "st" and fails.
    if (name == family || (name.starts_with(family) && name[family.size()] == '-')) return true;
  }
  return false;
}

bool LocaleIsUtf8(const char* lc_all, const char* lc_ctype, const char* lang) {
  const char* chosen = nullptr;
  // The first non-empty value ends the search even when it is not UTF-8: LC_ALL=C with
  // LANG=en_US.UTF-8 gives false.
  for (const char* candidate : {lc_all, lc_ctype, lang}) {
    if (IsSetNonEmpty(candidate)) {
      chosen = candidate;
      break;
    }
  }
  if (chosen == nullptr) return false;
  std::string name = Lower(chosen);
  return name.find("utf-8") != std::string::npos || name.find("utf8") != std::string::npos;
}

int VideoModeFor(const char* term, const char* no_color) {
  if (IsSetNonEmpty(no_color) || !TermHasColour(term)) return kMonoTextMode;
  return kColourTextMode;
}

TerminalCaps DecideTerminalCaps(const TerminalEnvironment& env) {
  TerminalCaps caps;
  caps.video_mode = VideoModeFor(env.term, env.no_color);
  caps.utf8 = LocaleIsUtf8(env.lc_all, env.lc_ctype, env.lang);
  caps.erase_paints_background = TermErasesInBackground(env.term);
  return caps;
}

TerminalEnvironment TerminalEnvironmentFromProcess() {
  TerminalEnvironment env;
  // getenv returns pointers into the process environment, not copies, so a later setenv can
  // invalidate them.
  env.term = std::getenv("TERM");
  env.no_color = std::getenv("NO_COLOR");
  env.lc_all = std::getenv("LC_ALL");
  env.lc_ctype = std::getenv("LC_CTYPE");
  env.lang = std::getenv("LANG");
  return env;
}

}  // namespace platform
