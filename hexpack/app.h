// One run of the converter, from the command line to the exit status.
#ifndef HEXPACK_APP_H_
#define HEXPACK_APP_H_

#include "hexpack/io.h"

namespace hexpack {

// Run statuses; the process exit code is the low byte (0, 255, 254, 253).
inline constexpr int kStatusDone = 0;           // also when stopped with ESC
inline constexpr int kStatusBadArguments = -1;  // not exactly one argument, or an option
inline constexpr int kStatusInputFailed = -2;   // the input cannot be opened
inline constexpr int kStatusOutputFailed = -3;  // the output cannot be opened or written,
                                                // or would overwrite the input

// Converts the log named by argv[1] into a capture beside it. argv[0] is the program name.
int RunHexpack(int argc, const char* const* argv, Io& io);

}  // namespace hexpack

#endif  // HEXPACK_APP_H_
