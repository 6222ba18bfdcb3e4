/*
 * Checks the midnight arithmetic with plain numbers, then with a fake clock moved across midnight,
 * then the retry after a failed change. Opened and RetryAfter set the one value that Due and
 * WaitMs compare with, so each test calls them first. The expected waits hold only if kMidnight is
 * a multiple of 86400.
 */
#include "statfeed/daily_rotation.h"

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "statfeed/rotation_test_support.h"

namespace statfeed {
namespace {

using testing::kMidnight;

TEST(DailyRotationTest, TheChangeComesAtTheFirstSecondOfTheNextUtcDay) {
  struct Case {
    const char* what;
    int64_t opened, now;
    bool due;
    int64_t wait_ms;
  };
  // The wait is the next midnight less now: opened at kMidnight + 5 the change is due at kMidnight
  // + 86400, so a clock set back to kMidnight - 1 waits 86401 seconds.
  const Case cases[] = {
      {"a run started at 23:59, a minute on", kMidnight - 60, kMidnight - 60, false, 60000},
      {"... at 23:59:59", kMidnight - 60, kMidnight - 1, false, 1000},
      {"... at 00:00:00", kMidnight - 60, kMidnight, true, 0},
      {"... and a while after", kMidnight - 60, kMidnight + 3600, true, 0},
      {"opened at noon, seen at 23:59:59", kMidnight - 43200, kMidnight - 1, false, 1000},
      {"stopped and started again right at 00:00:00: the next change a day later", kMidnight,
       kMidnight, false, 86400000},
      {"... not at 23:59:59 of that day", kMidnight, kMidnight + 86399, false, 1000},
      {"... but at the next midnight", kMidnight, kMidnight + 86400, true, 0},
      {"a clock set back a day is no new day", kMidnight + 5, kMidnight - 1, false, 86401000},
      {"before 1970: the day is rounded down", -1, 0, true, 0},
  };
  for (const Case& c : cases) {
    DailyRotation rotation;
    rotation.Opened(c.opened);
    EXPECT_EQ(rotation.Due(c.now), c.due) << c.what;
    EXPECT_EQ(rotation.WaitMs(c.now), c.wait_ms) << c.what;
  }
}

// The system's clock gives whole seconds: 23:59:59.9 is still the old day, and 100 ms later
// the new one has begun.
TEST(DailyRotationTest, ReceptionOverMidnightChangesOnceAtMidnight) {
  platform::FakeClock clock(kMidnight - 60);
  DailyRotation rotation;
  rotation.Opened(clock.Now());
  clock.SleepMs(59900);  // 23:59:59.9
  EXPECT_FALSE(rotation.Due(clock.Now()));
  clock.SleepMs(100);  // 00:00:00.0
  ASSERT_TRUE(rotation.Due(clock.Now()));
  // The new capture, opened then, lasts the whole day.
  rotation.Opened(clock.Now());
  EXPECT_EQ(rotation.next(), kMidnight + 86400);
  // One millisecond short of a full day, so the clock still reads kMidnight + 86399.
  clock.SleepMs(86399999);  // 23:59:59.999 of the new day
  EXPECT_FALSE(rotation.Due(clock.Now()));
  clock.SleepMs(1);
  EXPECT_TRUE(rotation.Due(clock.Now()));
}

TEST(DailyRotationTest, AFailedChangeIsTriedAgainLater) {
  DailyRotation rotation;
  rotation.Opened(kMidnight - 60);
  ASSERT_TRUE(rotation.Due(kMidnight));
  // The retry time replaces the midnight already passed, so Due turns false again until kMidnight
  // + 60.
  rotation.RetryAfter(kMidnight, 60);
  EXPECT_FALSE(rotation.Due(kMidnight + 59));
  EXPECT_EQ(rotation.WaitMs(kMidnight + 59), 1000);
  EXPECT_TRUE(rotation.Due(kMidnight + 60));
}

}  // namespace
}  // namespace statfeed
