// The monitor's exit statuses: one for each reason a run could not start, so that a script
// can tell them apart. A stop signal ends the program with 128 and the signal's number
// (platform/terminal): SIGHUP 129, Ctrl-C or SIGINT 130, SIGTERM 143. The manual page lists
// them all.
#ifndef STATMON_EXIT_STATUS_H_
#define STATMON_EXIT_STATUS_H_

namespace statmon {

constexpr int kExitDone = 0;               // a run ended, or the help text was shown
constexpr int kExitPortUnavailable = 1;    // the serial device cannot be opened
constexpr int kExitPortHeld = 2;           // another program has the serial device
constexpr int kExitLogNotCreated = 3;      // the capture or dump file cannot be created
constexpr int kExitDumpRefused = 4;        // -OD without a capture file to replay
constexpr int kExitCaptureUnreadable = 5;  // the capture to replay cannot be opened or read
constexpr int kExitStartFailed = 255;      // memory ran short, or a table could not be loaded

}  // namespace statmon

#endif  // STATMON_EXIT_STATUS_H_
