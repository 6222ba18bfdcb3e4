/*
 * Reads the command line and writes the usage text from one table, kOptions, so that both know the
 * same letters, limits and value names. ParseOptions finds the row for each argument, sets a flag
 * itself and passes a value to SetValue, which checks it and stores it through the row's member
 * pointer. UsageText walks the same rows in table order and lets Wrapped break the lines.
 */
#include "tools/tnc_options.h"

#include <cerrno>
#include <cstdlib>

#include "tools/tnc_simulator.h"

namespace tncsim {

namespace {

// A row sets exactly one of number, text and flag, and that choice decides how the argument is
// read. low and high, both inclusive, count only for number.
struct OptionRow {
  char letter;
  const char* value_name;  // nullptr: a flag
  const char* help;
  int64_t Options::*number = nullptr;
  int64_t low = 0, high = 0;
  std::string Options::*text = nullptr;
  bool Options::*flag = nullptr;
};

// The defaults in the help strings are plain text: a changed default in Options must be changed
// here too.
const OptionRow kOptions[] = {
    {'b', "RATE", "bit rate of the line, 10 bits a byte (default 4800)", &Options::bit_rate, 50,
     10000000},
    {'i', "MS",
     "milliseconds from the start of one frame to the next, a capture's "
     "frames too; 0: back to back (default 2000)",
     &Options::interval_ms, 0, 86400000},
    {'t', "SECONDS", "end after this many seconds (default: run until stopped)",
     &Options::run_seconds, 0, 31536000},
    {'p', "PORT",
     "listen on this TCP port of 127.0.0.1 instead of opening a pty; 0: a "
     "free port",
     &Options::tcp_port, 0, 65535},
    {'f', "CAPTURE",
     "send this binary KISS capture's bytes instead of the station's frames: "
     "once, from its start, at each entry into KISS mode",
     nullptr, 0, 0, &Options::capture},
    {'o', "FILE", "write every byte sent in KISS mode to FILE (replaced)", nullptr, 0, 0,
     &Options::record},
    {'k', nullptr, "start in KISS mode, as a TNC left in it", nullptr, 0, 0, nullptr,
     &Options::start_in_kiss},
    {'v', nullptr, "tell on standard error when a peer comes and goes and the mode changes",
     nullptr, 0, 0, nullptr, &Options::verbose},
    {'h', nullptr, "show this text", nullptr, 0, 0, nullptr, &Options::help},
};

const OptionRow* Find(char letter) {
  for (const OptionRow& row : kOptions)
    if (row.letter == letter) return &row;
  return nullptr;
}

// A whole decimal number in [low, high].
bool ParseNumber(const std::string& text, int64_t low, int64_t high, int64_t* value) {
  // strtoll would skip leading blanks and accept a sign, so the first character must be a digit:
  // "+4800" and "-4800" both end here.
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  // strtoll sets errno on overflow but does not clear it on success, so an older error would
  // refuse a good number.
  errno = 0;
  char* end = nullptr;
  const long long number = std::strtoll(text.c_str(), &end, 10);
  // *end catches trailing characters, as in "4800x". On failure *value keeps what it had.
  if (errno != 0 || *end != '\0' || number < low || number > high) return false;
  *value = number;
  return true;
}

int SetValue(const OptionRow& row, const std::string& value, Options* options, std::string* error) {
  if (row.text != nullptr) {
    if (value.empty()) {
      *error = std::string("-") + row.letter + " needs a file name";
      return -1;
    }
    options->*row.text = value;
    return 0;
  }
  // Without a text pointer the row must have a number: ParseOptions has already dealt with the
  // flags.
  if (!ParseNumber(value, row.low, row.high, &(options->*row.number))) {
    *error = std::string("-") + row.letter + " takes a whole number from " +
             std::to_string(row.low) + " to " + std::to_string(row.high) + ", not \"" + value +
             "\"";
    return -1;
  }
  return 0;
}

constexpr size_t kHelpColumn = 14;
constexpr size_t kWidth = 79;

// text broken at blanks into lines that fit between column indent (where the first line
// is taken to start too) and kWidth, each ended by LF.
std::string Wrapped(const std::string& text, size_t indent) {
  std::string lines, line;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    // The 1 is the blank before the word. At indent 14 a line holds 65 characters; a longer word
    // is not split but gets a line of its own.
    if (!line.empty() && indent + line.size() + 1 + word.size() > kWidth) {
      lines += line + "\n" + std::string(indent, ' ');
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    at = end + 1;
  }
  return lines + line + "\n";
}

}  // namespace

int ParseOptions(const std::vector<std::string>& arguments, Options* options, std::string* error) {
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // The size test keeps a lone "-" from matching. Only the second character picks the row; what
    // follows it is judged below.
    const OptionRow* row = argument.size() >= 2 && argument[0] == '-' ? Find(argument[1]) : nullptr;
    if (row == nullptr) {
      *error = "unknown argument \"" + argument + "\"";
      return -1;
    }
    if (row->flag != nullptr) {
      // Flags cannot be joined: "-kv" is refused rather than read as -k and -v.
      if (argument.size() != 2) {
        *error = std::string("-") + row->letter + " takes no value";
        return -1;
      }
      options->*row->flag = true;
      continue;
    }
    // An empty rest means the value is the next argument, whatever it looks like: "-f -k" names a
    // file "-k" and does not set the flag.
    std::string value = argument.substr(2);
    if (value.empty()) {
      if (i + 1 == arguments.size()) {
        *error = std::string("-") + row->letter + " needs a value";
        return -1;
      }
      value = arguments[++i];
    }
    // A repeated option overwrites the earlier value, so the last one counts.
    if (SetValue(*row, value, options, error) != 0) return -1;
  }
  return 0;
}

std::string UsageText() {
  const std::string command = "usage: tncsim ";
  std::string synopsis;
  for (const OptionRow& row : kOptions) {
    synopsis += std::string(synopsis.empty() ? "" : " ") + "[-" + row.letter;
    if (row.value_name != nullptr) synopsis += std::string(" ") + row.value_name;
    synopsis += "]";
  }
  // Later lines start under the first "[", at column 14. A break may fall at any blank, also
  // between a letter and its value name.
  std::string usage = command + Wrapped(synopsis, command.size());
  usage += Wrapped(
      "tncsim " STATMON_VERSION
      " plays the remote station and its TNC for the station monitor. Prints the line to give "
      "the monitor as STATMON_COMn on a line of its own: the path of a new pty, or "
      "tcp:127.0.0.1:PORT with -p.",
      0);
  for (const OptionRow& row : kOptions) {
    std::string head = std::string("  -") + row.letter;
    if (row.value_name != nullptr) head += std::string(" ") + row.value_name;
    // resize also cuts: the letter part takes 5 columns, so a value name of more than 8 characters
    // would lose its gap to the help text, and one of more than 9 its end.
    head.resize(kHelpColumn, ' ');
    usage += head + Wrapped(row.help, kHelpColumn);
  }
  // The prompt and the commands come from the simulator's own definitions, so this text follows
  // when they change.
  usage += Wrapped("In command mode the TNC echoes what it gets and prompts with \"" +
                       std::string(kPrompt) +
                       "\" after each line. Its commands, in any case: " + CommandList() +
                       ". KISS ON, then RESTART, enters KISS mode; there the frame C0 FF C0 "
                       "returns to command mode.",
                   0);
  usage += Wrapped(
      "Ends after -t, or on SIGINT, SIGTERM or SIGHUP, with status 0; a wrong option gives "
      "status 2, a failure 1.",
      0);
  return usage;
}

}  // namespace tncsim
