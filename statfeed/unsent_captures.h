// The queue a restart of reception takes up: the captures an earlier run wrote whose end not
// every sink has yet (the database was down, or the run ended before the feed had read the
// old day's capture to its end). Each is read to its end, oldest first, before the capture
// reception writes now. Those every sink has to their end are not opened again: a station
// running for months has hundreds in its state.
#ifndef STATFEED_UNSENT_CAPTURES_H_
#define STATFEED_UNSENT_CAPTURES_H_

#include <string>
#include <vector>

#include "core/capture_format.h"
#include "statfeed/checkpoint.h"
#include "statfeed/report.h"
#include "statfeed/sources.h"

namespace statfeed {

// The recorded captures of *checkpoint (its sinks added) that a sink of this run does not
// have to their end (Checkpoint::OwedFrom), in the order the state has them, left out those
// being received now (receiving: their paths). A recorded capture that is gone, or is another
// file now, is reported and forgotten, so that the report comes once; one that cannot be read
// is reported and kept for the next run. A name of neither capture kind is read as
// received_kind.
std::vector<Capture> UnsentCaptures(Checkpoint* checkpoint,
                                    const std::vector<std::string>& receiving,
                                    statmon::CaptureKind received_kind, Reporter* reporter);

}  // namespace statfeed

#endif  // STATFEED_UNSENT_CAPTURES_H_
