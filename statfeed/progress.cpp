/*
 * Builds the progress and summary texts purely from the arguments and returns them as strings;
 * printing and redrawing are left to the caller, and no state is kept between calls.
 */
#include "statfeed/progress.h"

#include <cinttypes>
#include <cstdio>

namespace statfeed {

namespace {

std::string Plural(uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Minutes are not padded below an hour: 3599 gives 59:59, while 3661 gives 1:01:01.
std::string Clock(int64_t seconds) {
  char text[32];
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%" PRId64 ":%02d:%02d", seconds / 3600,
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  } else {
    std::snprintf(text, sizeof text, "%d:%02d", static_cast<int>(seconds / 60),
                  static_cast<int>(seconds % 60));
  }
  return text;
}

}  // namespace

std::string ProgressLine(std::string_view path, int64_t done, int64_t total, uint64_t points,
                         double seconds) {
  const size_t slash = path.rfind('/');
  const std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
  constexpr double kMiB = 1024.0 * 1024.0;
  // Truncated, so 100% does not show while bytes remain: 199 of 200 gives 99. An empty file counts
  // as done, which also avoids dividing by zero.
  const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 100;
  char text[160];
  // The view need not end in a null, hence the explicit precision; its cap of 60 bytes keeps a
  // long name from filling the buffer. The returned length is where the speed is appended.
  int length =
      std::snprintf(text, sizeof text, "%.*s  %.1f of %.1f MiB (%d%%)",
                    static_cast<int>(std::min<size_t>(file.size(), 60)), file.data(),
                    static_cast<double>(done) / kMiB, static_cast<double>(total) / kMiB, percent);
  if (seconds > 0) {
    length += std::snprintf(text + length, sizeof text - static_cast<size_t>(length),
                            "  %.0f points/s", static_cast<double>(points) / seconds);
    // Without bytes done there is no rate to divide by, and a total below done would make the time
    // negative.
    if (done > 0 && total >= done) {
      // Remaining bytes at the average rate so far: 3 of 4 MiB in 10 s leaves 3.33 s, and adding
      // 0.5 before the cast rounds that to 0:03.
      const double left = static_cast<double>(total - done) * seconds / static_cast<double>(done);
      return std::string(text, static_cast<size_t>(length)) + "  " +
             Clock(static_cast<int64_t>(left + 0.5)) + " left";
    }
  }
  return std::string(text, static_cast<size_t>(length));
}

std::string SummaryLine(const FeedCounts& counts) {
  return "statfeed: " + Plural(counts.files, "file", "files") + ", " +
         Plural(counts.frames, "frame", "frames") + ", " +
         Plural(counts.points, "point", "points") + ", " +
         Plural(counts.rejected, "rejected frame", "rejected frames");
}

}  // namespace statfeed
