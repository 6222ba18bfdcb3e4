/*
 * Works out the first UTC midnight after a capture's opening and the wait until then.
 */
#include "statfeed/daily_rotation.h"

namespace statfeed {

namespace {

// Rounded down, also before 1970.
int64_t DayStart(int64_t time) {
  // Division truncates toward zero: -1 gives 0, less 1 is day -1.
  const int64_t day =
      time / DailyRotation::kSecondsPerDay - (time % DailyRotation::kSecondsPerDay < 0 ? 1 : 0);
  return day * DailyRotation::kSecondsPerDay;
}

}  // namespace

void DailyRotation::Opened(int64_t now) { next_ = DayStart(now) + kSecondsPerDay; }

int64_t DailyRotation::WaitMs(int64_t now) const { return Due(now) ? 0 : (next_ - now) * 1000; }

}  // namespace statfeed
