#include "tools/tnc_pacing.h"

#include <gtest/gtest.h>

namespace tncsim {
namespace {

constexpr int64_t kStart = 5000000;  // where the schedule is restarted

TEST(Pacer, AllowsTheBytesDueAtTenBitsEach) {
  struct Case {
    int64_t bit_rate;
    int64_t elapsed_us;
    int64_t sent;
    int64_t allowed;
  };
  const Case cases[] = {
      // 4800 bit/s: a byte every 2083.33 us, the first at once.
      {4800, 0, 0, 1},
      {4800, 2083, 0, 1},
      {4800, 2084, 0, 2},
      {4800, 1000000, 0, 481},
      {4800, 1000000, 400, 81},
      {4800, 1000000, 481, 0},
      {4800, 1000000, 500, 0},  // more sent than due: none, never fewer than none
      // 19200 bit/s: a byte every 520.83 us.
      {19200, 520, 0, 1},
      {19200, 521, 0, 2},
      {19200, 1000000, 0, 1921},
      // 300 bit/s: a byte every 33333.3 us.
      {300, 33333, 0, 1},
      {300, 33334, 0, 2},
      // A year of the highest rate, far beyond what elapsed * rate could hold in 64 bits.
      {10000000, 31536000000000, 0, 31536000000001},
      {10000000, 31536000000000, 31536000000000, 1},
  };
  for (const Case& c : cases) {
    Pacer pacer(c.bit_rate);
    pacer.Restart(kStart);
    pacer.Sent(c.sent);
    EXPECT_EQ(pacer.Allowed(kStart + c.elapsed_us), c.allowed)
        << c.bit_rate << " bit/s after " << c.elapsed_us << " us, " << c.sent << " sent";
  }
}

TEST(Pacer, NothingBeforeItsStart) {
  Pacer pacer(4800);
  pacer.Restart(kStart);
  EXPECT_EQ(pacer.Allowed(kStart - 1), 0);
}

TEST(Pacer, TellsWhenTheNextByteIsDue) {
  struct Case {
    int64_t bit_rate;
    int64_t sent;
    int64_t next_after_start_us;  // rounded up
  };
  const Case cases[] = {
      {4800, 0, 0},
      {4800, 1, 2084},
      {4800, 3, 6250},
      {4800, 480, 1000000},
      {19200, 1, 521},
      {300, 2, 66667},
      {10000000, 31536000000000, 31536000000000},
  };
  for (const Case& c : cases) {
    Pacer pacer(c.bit_rate);
    pacer.Restart(kStart);
    pacer.Sent(c.sent);
    EXPECT_EQ(pacer.NextUs(), kStart + c.next_after_start_us) << c.bit_rate << " " << c.sent;
  }
}

TEST(Pacer, TheNextByteIsAllowedAtItsTimeAndNotBefore) {
  for (int64_t bit_rate : {50, 300, 1200, 4800, 9600, 19200, 115200, 10000000}) {
    Pacer pacer(bit_rate);
    pacer.Restart(kStart);
    for (int64_t sent = 0; sent < 2000; ++sent) {
      const int64_t due = pacer.NextUs();
      ASSERT_EQ(pacer.Allowed(due), 1) << bit_rate << " " << sent;
      if (sent > 0) {
        ASSERT_EQ(pacer.Allowed(due - 1), 0) << bit_rate << " " << sent;
      }
      pacer.Sent(1);
    }
  }
}

TEST(Pacer, RestartForgetsTheOldSchedule) {
  Pacer pacer(4800);
  pacer.Restart(0);
  pacer.Sent(10);
  // An idle spell of a second would allow 481 more on the old schedule; after the restart
  // only the one byte that may go at once.
  pacer.Restart(1000000);
  EXPECT_EQ(pacer.Allowed(1000000), 1);
  EXPECT_EQ(pacer.NextUs(), 1000000);
}

}  // namespace
}  // namespace tncsim
