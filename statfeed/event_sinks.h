// The event side of a run, as the command line asks for it: the events file and the hook
// program as sinks of the run, and the options that say how.
//   --events FILE            append the events to FILE, a line each
//   --persistence N          a limit state counts after N readings in a row (1)
//   --on-limit PROGRAM       run PROGRAM for each event (no shell; the event in STATFEED_...)
//   --on-limit-every SECONDS at most one run per channel per SECONDS (60)
//   --on-limit-timeout SECONDS  a run that takes longer is killed (10)
//   --health-every SECONDS   the link's counts every SECONDS (10)
//   --stale SECONDS          no telemetry for SECONDS is a STALE event (120)
#ifndef STATFEED_EVENT_SINKS_H_
#define STATFEED_EVENT_SINKS_H_

#include <string>
#include <string_view>

#include "statfeed/checkpoint.h"
#include "statfeed/report.h"
#include "statfeed/sink_set.h"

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

// The events file and the hook, as options ask for them, added to sinks. 0, or -1 with a
// message in *error when the events file cannot be opened.
int AddEventSinks(const EventOptions& options, std::string_view station, Checkpoint* checkpoint,
                  SinkSet* sinks, Reporter* reporter, std::string* error);

}  // namespace statfeed

#endif  // STATFEED_EVENT_SINKS_H_
