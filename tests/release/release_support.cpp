/*
 * Works out which commands a make target runs that a finished build does not need, runs them, and
 * lists what they leave on disk; it also reads a framed terminal window as plain text. The two
 * halves share no state. For the first, the list from RecipeBeyondBuild goes to RunRecipe, and
 * TreeBelow gives the result in the same form as InstalledTree. For the second, WaitForWindowText
 * polls WindowText, which takes a new screen from the session on each call.
 */
#include "tests/release/release_support.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

namespace release {

namespace {

namespace fs = std::filesystem;

// make as the test runs it: in the source tree, not a sub-make of the make check around it
// (whose job-server flags would reach it through the environment).
std::vector<std::string> DryRun(const std::string& target, const std::string& arguments,
                                const std::string& exports) {
  // Only the source directory is quoted. The target, arguments and exports go in bare, so the
  // shell splits and expands them.
  const e2e::Result run =
      e2e::RunCommand("cd " + e2e::Quote(kSourceDir) + " && " + exports +
                      "env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -n -s --no-print-directory " +
                      target + " " + arguments);
  std::vector<std::string> lines;
  std::istringstream text(run.out);
  std::string line, command;
  while (std::getline(text, line)) {
    command += line;
    // A recipe line continued with a backslash is one command.
    if (!command.empty() && command.back() == '\\') {
      command.back() = '\n';
      continue;
    }
    lines.push_back(command);
    command.clear();
  }
  return lines;
}

// The last code point of a UTF-8 row starts at the last byte that is not a continuation byte.
std::string Inside(const std::string& row) {
  // For a row "│ab│", where each bar takes 3 bytes, first_end stops at 3 and last_start walks back
  // from 7 to 5, which leaves the two bytes "ab". A row of a single code point gives an empty
  // string.
  if (row.empty()) return row;
  size_t first_end = 1;
  while (first_end < row.size() && (static_cast<unsigned char>(row[first_end]) & 0xC0) == 0x80)
    ++first_end;
  size_t last_start = row.size() - 1;
  while (last_start > first_end && (static_cast<unsigned char>(row[last_start]) & 0xC0) == 0x80)
    --last_start;
  return last_start > first_end ? row.substr(first_end, last_start - first_end) : "";
}

}  // namespace

std::vector<std::string> RecipeBeyondBuild(const std::string& target, const std::string& arguments,
                                           const std::string& exports) {
  // Both dry runs get the same arguments and exports, so a build command expands to the same text
  // in each and the whole-string comparison can drop it. What remains keeps make's order.
  const std::vector<std::string> build = DryRun("all", arguments, exports);
  std::vector<std::string> rest;
  for (const std::string& line : DryRun(target, arguments, exports))
    if (std::find(build.begin(), build.end(), line) == build.end()) rest.push_back(line);
  return rest;
}

int RunRecipe(const std::vector<std::string>& recipe) {
  // Each command gets a shell of its own, so a cd or a variable set in one does not reach the
  // next. Quoting makes the command a single argument to sh -c, even when it spans several lines.
  // An empty recipe returns 0.
  for (const std::string& command : recipe) {
    const e2e::Result run =
        e2e::RunCommand("cd " + e2e::Quote(kSourceDir) + " && sh -c " + e2e::Quote(command));
    if (run.status != 0) return run.status;
  }
  return 0;
}

std::vector<std::string> TreeBelow(const std::string& root) {
  std::vector<std::string> paths;
  std::error_code ignored;
  // With an error code the iterator does not throw: on a root that cannot be opened it starts out
  // equal to the end iterator, and the loop body never runs.
  for (auto it = fs::recursive_directory_iterator(root, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    std::string path = fs::relative(it->path(), root).string();
    if (it->is_directory()) path += "/";
    paths.push_back(path);
  }
  // Directory iteration has no fixed order, so sorting makes two listings comparable. A directory
  // such as "bin/" comes ahead of "bin/hexpack" because it is a prefix of it.
  std::sort(paths.begin(), paths.end());
  return paths;
}

// Entries must stand in the sorted order of TreeBelow, with "/" after each directory, for the two
// lists to compare equal.
const std::vector<std::string>& InstalledTree() {
  static const std::vector<std::string> tree = {
      "bin/",
      "bin/hexpack",
      "bin/statapply",
      "bin/statfeed",
      "bin/statmon",
      "bin/tncsim",
      "share/",
      "share/man/",
      "share/man/man1/",
      "share/man/man1/hexpack.1",
      "share/man/man1/statapply.1",
      "share/man/man1/statfeed.1",
      "share/man/man1/statmon.1",
      "share/man/man1/tncsim.1",
      "share/statmon/",
      "share/statmon/CHANNELS.DAT",
      "share/statmon/EQUATION.DAT",
      "share/statmon/LIMITS.DAT",
  };
  return tree;
}

// The last row is left out even on a shorter screen: 10 rows give indexes 1 to 8. Rows are joined
// with nothing between them, so spaces that pad a row stay in the text.
std::string WindowText(const e2e::TmuxSession& session) {
  const std::vector<std::string> rows = session.Screen();
  std::string text;
  // Rows 2 to 24 of the screen; row 1 and row 25 are the frame.
  for (size_t row = 1; row + 1 < rows.size() && row < 24; ++row) text += Inside(rows[row]);
  return text;
}

bool WaitForWindowText(const e2e::TmuxSession& session, const std::string& text, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // The window is read before the clock, so even a timeout of 0 looks once, and text that shows up
  // during the last sleep is still found.
  while (WindowText(session).find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

}  // namespace release
