// What a long export shows on standard error when that is a terminal: the file, the bytes done
// of the total, points a second and the time left, on one line redrawn a few times a second;
// and the summary line every run ends with.
#ifndef STATFEED_PROGRESS_H_
#define STATFEED_PROGRESS_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace statfeed {

struct FeedCounts {
  uint64_t files = 0;
  uint64_t frames = 0;    // whole frames read (this run)
  uint64_t points = 0;    // points handed to the sinks
  uint64_t rejected = 0;  // frames refused as bad input
};

// "70040907.KSS  10.0 of 40.0 MiB (25%)  500000 points/s  0:12 left": the file's last path
// component; the time left at the byte rate so far, left out until there is a rate.
std::string ProgressLine(std::string_view path, int64_t done, int64_t total, uint64_t points,
                         double seconds);

// "statfeed: 2 files, 1440 frames, 28800 points, 1 rejected frame"
std::string SummaryLine(const FeedCounts& counts);

}  // namespace statfeed

#endif  // STATFEED_PROGRESS_H_
