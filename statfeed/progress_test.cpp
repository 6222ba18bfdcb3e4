#include "statfeed/progress.h"

#include <gtest/gtest.h>

namespace statfeed {
namespace {

constexpr int64_t kMiB = 1024 * 1024;

TEST(ProgressTest, TheLineOfALongExport) {
  struct Case {
    const char* path;
    int64_t done, total;
    uint64_t points;
    double seconds;
    const char* line;
  };
  const Case cases[] = {
      // 10 MiB in 4 s is 2.5 MiB/s: the 30 MiB left take 12 s.
      {"logs/70040907.KSS", 10 * kMiB, 40 * kMiB, 2000000, 4.0,
       "70040907.KSS  10.0 of 40.0 MiB (25%)  500000 points/s  0:12 left"},
      // 1 MiB of 64 MiB in 2 s: 63 MiB left at 0.5 MiB/s is 126 s.
      {"A.LOG", kMiB, 64 * kMiB, 300, 2.0, "A.LOG  1.0 of 64.0 MiB (1%)  150 points/s  2:06 left"},
      // Hours once the time left is an hour or more: 1 MiB in 60 s, 99 MiB left: 5940 s.
      {"Y.KSS", kMiB, 100 * kMiB, 0, 60.0,
       "Y.KSS  1.0 of 100.0 MiB (1%)  0 points/s  1:39:00 left"},
      // No rate yet: no speed and no time left.
      {"Z.KSS", 0, 5 * kMiB, 0, 0.0, "Z.KSS  0.0 of 5.0 MiB (0%)"},
      {"E.KSS", 0, 0, 0, 0.0, "E.KSS  0.0 of 0.0 MiB (100%)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ProgressLine(c.path, c.done, c.total, c.points, c.seconds), c.line);
}

TEST(ProgressTest, TheSummaryLineCountsInWords) {
  FeedCounts counts;
  EXPECT_EQ(SummaryLine(counts), "statfeed: 0 files, 0 frames, 0 points, 0 rejected frames");
  counts = {1, 1, 1, 1};
  EXPECT_EQ(SummaryLine(counts), "statfeed: 1 file, 1 frame, 1 point, 1 rejected frame");
  counts = {2, 1440, 28800, 3};
  EXPECT_EQ(SummaryLine(counts), "statfeed: 2 files, 1440 frames, 28800 points, 3 rejected frames");
}

}  // namespace
}  // namespace statfeed
