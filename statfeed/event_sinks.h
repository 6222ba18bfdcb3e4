// The event side of a run as its options ask for it: the events file and the hook program as
// sinks of the run.
#ifndef STATFEED_EVENT_SINKS_H_
#define STATFEED_EVENT_SINKS_H_

#include <string>
#include <string_view>

#include "statfeed/checkpoint.h"
#include "statfeed/event_options.h"
#include "statfeed/report.h"
#include "statfeed/sink_set.h"

namespace statfeed {

// The events file and the hook, as options ask for them, added to sinks. 0, or -1 with a
// message in *error when the events file cannot be opened or the hook is no program that can
// be run.
int AddEventSinks(const EventOptions& options, std::string_view station, Checkpoint* checkpoint,
                  SinkSet* sinks, Reporter* reporter, std::string* error);

}  // namespace statfeed

#endif  // STATFEED_EVENT_SINKS_H_
