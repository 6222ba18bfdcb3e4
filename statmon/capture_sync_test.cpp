#include "statmon/capture_sync.h"

#include <gtest/gtest.h>

#include <vector>

namespace statmon {
namespace {

// A moment of a run: the time, and whether data went to the file then.
struct Step {
  int64_t ms;
  bool written;
};

// Runs the steps as live reception does (the write first, then the look at the clock) and
// gives the times at which it synced.
std::vector<int64_t> SyncTimes(const std::vector<Step>& steps) {
  CaptureSyncer syncer;
  std::vector<int64_t> synced;
  for (const Step& step : steps) {
    if (step.written) syncer.Written(step.ms);
    if (!syncer.Due(step.ms)) continue;
    syncer.Synced(step.ms);
    synced.push_back(step.ms);
  }
  return synced;
}

struct SyncCase {
  const char* what;
  std::vector<Step> steps;
  std::vector<int64_t> synced;
};

TEST(CaptureSyncer, SyncsAtMostOnceASecondWhileDataComesAndNeverWithout) {
  const SyncCase cases[] = {
      {"nothing written", {{0, false}, {1000, false}, {5000, false}}, {}},
      // The first write is synced at once; the next ones wait for 1000, then 2000.
      {"a frame every 200 ms",
       {{0, true}, {200, true}, {400, true}, {600, true}, {800, true}, {1000, true}, {1200, true},
        {1400, true}, {1600, true}, {1800, true}, {2000, false}},
       {0, 1000, 2000}},
      // Written at 1500, more than a second after the sync at 0: synced at once.
      {"a quiet spell", {{0, true}, {1500, true}, {1700, false}, {2600, false}}, {0, 1500}},
      // Written at 300 while the sync of 0 is under a second old: due at 1000, and looked at
      // only at 1250, where it is done; the next one then waits for 2250.
      {"a late look",
       {{0, true}, {300, true}, {1250, false}, {1400, true}, {2249, false}, {2250, false}},
       {0, 1250, 2250}},
      {"nothing after the last sync", {{0, true}, {999, false}, {1000, false}, {9000, false}},
       {0}},
  };
  for (const SyncCase& c : cases) EXPECT_EQ(SyncTimes(c.steps), c.synced) << c.what;
}

TEST(CaptureSyncer, TheWaitEndsWhenTheSyncFallsDue) {
  CaptureSyncer syncer;
  EXPECT_EQ(syncer.WaitMs(0), -1);  // nothing written: wait as long as it takes
  syncer.Written(100);
  EXPECT_EQ(syncer.WaitMs(100), 0);
  syncer.Synced(100);
  EXPECT_EQ(syncer.WaitMs(150), -1);
  syncer.Written(400);
  EXPECT_EQ(syncer.WaitMs(400), 700);  // due at 1100, a second after the last sync
  EXPECT_EQ(syncer.WaitMs(1000), 100);
  EXPECT_EQ(syncer.WaitMs(1300), 0);  // overdue
}

}  // namespace
}  // namespace statmon
