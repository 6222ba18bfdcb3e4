// statfeed's exit statuses, one per reason a run ends early, so that a script can tell them
// apart; the manual page lists them. A stop signal ends a run cleanly (what is acknowledged is
// in the state) with 128 and the signal's number: SIGINT 130, SIGTERM 143.
#ifndef STATFEED_EXIT_STATUS_H_
#define STATFEED_EXIT_STATUS_H_

namespace statfeed {

constexpr int kExitDone = 0;              // every capture fed, or the help text shown
constexpr int kExitSinkFailed = 1;        // an output or the database failed, or refused us
constexpr int kExitUsage = 2;             // the command line is wrong
constexpr int kExitTablesUnreadable = 3;  // a table file cannot be read
constexpr int kExitSourceUnreadable = 4;  // a capture or directory cannot be read
constexpr int kExitStateUnusable = 5;     // the state file cannot be read or written
constexpr int kExitDeviceUnavailable = 6;  // --tnc: the device or the capture cannot be had
constexpr int kExitSignalBase = 128;

}  // namespace statfeed

#endif  // STATFEED_EXIT_STATUS_H_
