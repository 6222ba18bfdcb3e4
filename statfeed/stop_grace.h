// How long a stop waits for the frame in flight to finish: as long as the longest rest it can
// have takes at the line's rate, plus the link's delay in reading a slow line, and never more
// than two seconds, so that a stop is never held up for long.
#ifndef STATFEED_STOP_GRACE_H_
#define STATFEED_STOP_GRACE_H_

namespace statfeed {

constexpr int kStopGraceLimitMs = 2000;

// gathered: the frame's bytes received so far; bits_per_second 0: a line without a rate
// (TCP), which gets the limit.
int StopGraceMs(int gathered, long bits_per_second);

}  // namespace statfeed

#endif  // STATFEED_STOP_GRACE_H_
