// The sinks a command line asks for, in one SinkSet: each --out a file sink of its format,
// --influx a database sink. The one place a new kind of sink joins the program.
#ifndef STATFEED_RUN_SINKS_H_
#define STATFEED_RUN_SINKS_H_

#include <memory>
#include <string>
#include <vector>

#include "statfeed/checkpoint.h"
#include "statfeed/influx_sink.h"
#include "statfeed/options.h"
#include "statfeed/report.h"
#include "statfeed/sink_set.h"

namespace statfeed {

// nullptr with a message in *error when an output cannot be opened (or is refused: a file the
// state does not know that is not empty) or the database's credentials cannot be read.
// getenv: where the credentials' variables are read from.
// databases, when given, gets the database sinks, whose waiting a stop may have to end.
std::unique_ptr<SinkSet> MakeRunSinks(const Options& options, Checkpoint* checkpoint,
                                      Reporter* reporter, const char* (*getenv)(const char*),
                                      std::string* error,
                                      std::vector<InfluxSink*>* databases = nullptr);

}  // namespace statfeed

#endif  // STATFEED_RUN_SINKS_H_
