// statapply: applies the configuration downloads the monitor stored (NEWEQUAT.DAT,
// NEWCHANS.DAT) to the tables in force in the working directory (EQUATION.DAT, or the one
// -E names, and CHANNELS.DAT), so that the next start of the monitor loads what the station
// sent and keeps everything else of the tables (see tools/table_apply.h).
//
// Both downloads there are prepared first; if either cannot be applied, nothing is changed.
// A table that changes is kept as it was under the extension .BAK, then replaced whole (a
// new file renamed over it). A table that already holds its download is left alone. The
// downloads themselves are not touched.
#ifndef TOOLS_STATAPPLY_H_
#define TOOLS_STATAPPLY_H_

#include <cstdio>
#include <string>
#include <vector>

namespace statapply {

struct Options {
  std::string equations;  // -E; empty: the monitor's default name
  bool help = false;      // -h
};

// Parses the arguments after the program name. 0, or -1 with *error saying what is wrong.
// The name follows -E or is the next argument: -EMY.DAT or -E MY.DAT.
int ParseOptions(const std::vector<std::string>& arguments, Options* options, std::string* error);

std::string UsageText();

// Applies the downloads; says what it did on out and what failed on err. Exit status: 0 when
// every download there was applied (or already held), 1 when none is there or one could not
// be applied or written.
int Run(const Options& options, std::FILE* out, std::FILE* err);

}  // namespace statapply

#endif  // TOOLS_STATAPPLY_H_
