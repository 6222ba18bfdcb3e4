// The statfeed program: the command line, the tables, the sources, the sinks and the state,
// and the feed between them; main() only calls it.
#ifndef STATFEED_PROGRAM_H_
#define STATFEED_PROGRAM_H_

#include <memory>
#include <string>

#include "platform/clock.h"
#include "statfeed/frame_decoder.h"
#include "statfeed/options.h"

namespace statfeed {

// Runs statfeed with the process's standard streams and environment; returns the exit status
// (statfeed/exit_status.h). clock: the time reception names and changes its captures by
// (nullptr: the system's).
int RunProgram(int argc, char** argv, platform::Clock* clock = nullptr);

// The tables that --tables, -E and -B name, read as the monitor reads them, and the decoding
// of each capture's frames on them. nullptr with the loader's message in *error when a table
// cannot be read.
std::unique_ptr<FrameDecoderMaker> LoadTables(const Options& options, std::string* error);

}  // namespace statfeed

#endif  // STATFEED_PROGRAM_H_
