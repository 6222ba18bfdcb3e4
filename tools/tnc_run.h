// One run of the simulator as its command line asks: the port opened and its name printed,
// then the line served until the run time is over or a stop signal (SIGINT, SIGTERM, SIGHUP)
// comes. Peers may come and go meanwhile; the simulator waits for the next.
#ifndef TOOLS_TNC_RUN_H_
#define TOOLS_TNC_RUN_H_

#include <cstdio>

#include "tools/tnc_options.h"

namespace tncsim {

// Prints the port's name on a line of its own on out (flushed at once) and serves. Failures
// (a capture that cannot be read, a record that cannot be written, a port that cannot be
// opened) are told on err. Returns the exit status: 0 at the end of the run time or after a
// stop signal, 1 after a failure.
int RunSimulator(const Options& options, std::FILE* out, std::FILE* err);

}  // namespace tncsim

#endif  // TOOLS_TNC_RUN_H_
