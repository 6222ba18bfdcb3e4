// What the release tests share: the source and build trees, the make targets as a tree that is
// built already runs them, what an installation holds, and the monitor's window as text.
#ifndef TESTS_RELEASE_RELEASE_SUPPORT_H_
#define TESTS_RELEASE_RELEASE_SUPPORT_H_

#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"

namespace release {

inline const std::string kSourceDir = SOURCE_DIR;
inline const std::string kBuildDir = BUILD_DIR;  // the tree this test was built in

// The commands that `make TARGET ARGUMENTS` runs beyond those of `make all` (as `make -n`
// prints them, each a line for /bin/sh in the source tree). make check has built the tree
// already, and a test must not build again the tree it runs from, so only the rest is run.
// arguments are shell words, expanded by the shell (PREFIX=$HOME/.local) after exports, shell
// commands such as "export HOME=/tmp/x; ".
std::vector<std::string> RecipeBeyondBuild(const std::string& target, const std::string& arguments,
                                           const std::string& exports = "");

// Runs those commands one after another in the source tree; the exit status of the first that
// fails, else 0.
int RunRecipe(const std::vector<std::string>& recipe);

// The files and directories under root, as paths relative to it with a "/" after each
// directory, sorted; empty when root does not exist.
std::vector<std::string> TreeBelow(const std::string& root);

// What an installation puts below its prefix.
const std::vector<std::string>& InstalledTree();

// The inside of the monitor's framed window, rows joined: the text of a message that wraps
// from one row to the next reads whole.
std::string WindowText(const e2e::TmuxSession& session);

// Waits up to timeout_ms for text to appear in WindowText.
bool WaitForWindowText(const e2e::TmuxSession& session, const std::string& text,
                       int timeout_ms = e2e::kPatienceMs);

}  // namespace release

#endif  // TESTS_RELEASE_RELEASE_SUPPORT_H_
