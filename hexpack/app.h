// One run of the converter, from the command line to the exit status.
#ifndef HEXPACK_APP_H_
#define HEXPACK_APP_H_

#include "hexpack/io.h"

namespace hexpack {

// Run statuses; the process exit code is the low byte (0, 255, 254, 253).
inline constexpr int kStatusDone = 0;           // also when stopped with ESC
inline constexpr int kStatusBadArguments = -1;  // not exactly one path, or an option
inline constexpr int kStatusInputFailed = -2;   // the input cannot be opened
inline constexpr int kStatusOutputFailed = -3;  // the output cannot be opened or written,
                                                // or would overwrite the input

// Converts the log named by the one argument after argv[0], the program name, into a capture
// beside it. An argument that starts with "-" is an option, and so is one that starts with "/"
// unless it holds a second "/" or names an existing file; options are refused. "--" ends the
// options.
int RunHexpack(int argc, const char* const* argv, Io& io);

}  // namespace hexpack

#endif  // HEXPACK_APP_H_
