/*
 * Turns one option name and its text into a field of EventOptions. The two text options are
 * matched first; the others are looked up in a table that gives each name its field and inclusive
 * range.
 */
#include "statfeed/event_options.h"

#include <charconv>

namespace statfeed {

namespace {

struct NumberOption {
  std::string_view name;
  // A pointer to member lets one loop fill whichever int field the name selects.
  int EventOptions::*field;
  int lowest;
  int highest;
};

const NumberOption kNumbers[] = {
    {"persistence", &EventOptions::persistence, 1, 1000000},
    {"on-limit-every", &EventOptions::on_limit_every, 0, 86400 * 365},
    {"on-limit-timeout", &EventOptions::on_limit_timeout, 1, 86400},
    {"health-every", &EventOptions::health_every, 1, 86400},
    {"stale", &EventOptions::stale, 1, 86400 * 365},
};

}  // namespace

int ApplyEventOption(std::string_view name, const char* value, EventOptions* options,
                     std::string* error) {
  const std::string_view text(value);
  if (name == "events" || name == "on-limit") {
    if (text.empty()) {
      *error = "--" + std::string(name) + " names nothing";
      return -1;
    }
    (name == "events" ? options->events_path : options->on_limit) = text;
    return 0;
  }
  for (const NumberOption& number : kNumbers) {
    if (number.name != name) continue;
    int parsed = 0;
    // from_chars skips no leading blank and reports overflow, but stops quietly at the x of "2x",
    // so end must be compared too.
    const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (text.empty() || failed != std::errc() || end != text.data() + text.size() ||
        parsed < number.lowest || parsed > number.highest) {
      *error = "--" + std::string(name) + " takes a whole number from " +
               std::to_string(number.lowest) + " to " + std::to_string(number.highest) +
               ": not '" + std::string(text) + "'";
      return -1;
    }
    // Reached only after all checks, so a refused value leaves the field unchanged.
    options->*number.field = parsed;
    return 0;
  }
  return 1;
}

}  // namespace statfeed
