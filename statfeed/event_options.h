// The options of the event side of a run:
//   --events FILE            append the events to FILE, a line each
//   --persistence N          a limit state counts after N readings in a row (1)
//   --on-limit PROGRAM       run PROGRAM for each event (no shell; the event in STATFEED_...)
//   --on-limit-every SECONDS at most one run per channel per SECONDS (60; 0: every event)
//   --on-limit-timeout SECONDS  a run that takes longer is killed (10)
//   --health-every SECONDS   the link's counts every SECONDS (10)
//   --stale SECONDS          no telemetry for SECONDS is a STALE event (120)
#ifndef STATFEED_EVENT_OPTIONS_H_
#define STATFEED_EVENT_OPTIONS_H_

#include <string>
#include <string_view>

namespace statfeed {

struct EventOptions {
  std::string events_path;  // empty: no events file
  int persistence = 1;
  std::string on_limit;  // empty: no program
  int on_limit_every = 60;
  int on_limit_timeout = 10;
  int health_every = 10;
  int stale = 120;
};

// The value of the event option name ("persistence", "stale", ...; without the dashes) into
// *options. 0, or -1 with a message in *error; 1 when name is none of them.
int ApplyEventOption(std::string_view name, const char* value, EventOptions* options,
                     std::string* error);

}  // namespace statfeed

#endif  // STATFEED_EVENT_OPTIONS_H_
