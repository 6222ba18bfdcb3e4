// When reception changes its capture for a new one with --rotate daily: at the first look
// after each UTC midnight that follows the opening of the capture. A clock set back is no new
// day, so a capture is never changed for one of an earlier day.
#ifndef STATFEED_DAILY_ROTATION_H_
#define STATFEED_DAILY_ROTATION_H_

#include <cstdint>

namespace statfeed {

class DailyRotation {
 public:
  static constexpr int64_t kSecondsPerDay = 86400;

  // A capture was opened at now (seconds since 1970 UTC).
  void Opened(int64_t now);
  // Whether the capture is to be changed at now: a later UTC day has begun.
  bool Due(int64_t now) const { return now >= next_; }
  // The first second of that day.
  int64_t next() const { return next_; }
  // Milliseconds from now until Due, 0 when it is: how long an idle line may wait.
  int64_t WaitMs(int64_t now) const;
  // A change that could not be made is tried again at now + seconds.
  void RetryAfter(int64_t now, int64_t seconds) { next_ = now + seconds; }

 private:
  int64_t next_ = 0;
};

}  // namespace statfeed

#endif  // STATFEED_DAILY_ROTATION_H_
