// A long export: the real statfeed turning a 64 MiB binary capture of the sample station's
// telemetry (20 readings a frame, raw bytes at random, some 26 million points) into line
// protocol on /dev/null, side by side with `cat FILE > /dev/null` on the same file; prints the
// median times, the points a second and the ratio of the two speeds. The "figure:" lines carry
// the results for the report of tools/run-bench.
//
// Usage: statfeed_export_bench [MiB, default 64] [runs, at least 3, default 3]
// Exit status: 0 when statfeed reaches at least 1/400 of cat's speed, 1 when a run fails or a
// point is missing, 2 when the goal is missed.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/sample_telemetry.h"
#include "statfeed/test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr double kGoal = 400.0;  // statfeed may take at most this many times cat's time

}  // namespace

int main(int argc, char** argv) {
  const size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  if (mib == 0 || runs < 3) {
    std::fprintf(stderr, "usage: statfeed_export_bench [MiB] [runs, at least 3]\n");
    return 1;
  }
  statfeed::testing::TempDir temp;
  const fs::path dir = temp.path();
  for (const char* table : {"EQUATION.DAT", "LIMITS.DAT", "CHANNELS.DAT"})
    fs::copy_file(fs::path(SAMPLES_DIR) / table, dir / table);
  const size_t frames = bench::WriteSampleCapture(dir / "X.KSS", mib << 20, 20170105);
  const double points = static_cast<double>(frames) * bench::kSamplePairs;
  std::printf("capture: %zu MiB, %zu telemetry frames of %d readings, %.0f points\n", mib, frames,
              bench::kSamplePairs, points);

  const std::vector<std::string> cat = {"cat", "X.KSS"};
  const std::vector<std::string> feed = {STATFEED_BINARY, "X.KSS"};
  bench::TimeRun(dir, cat);  // the page cache holds the capture from here on
  std::vector<double> cat_times, feed_times;
  for (int run = 0; run < runs; ++run) {
    const double times[] = {bench::TimeRun(dir, feed), bench::TimeRun(dir, cat)};
    if (times[0] < 0 || times[1] < 0) {
      std::fprintf(stderr, "a run failed (run %d)\n", run + 1);
      return 1;
    }
    std::printf("run %d: statfeed %.3f s, cat %.3f s\n", run + 1, times[0], times[1]);
    feed_times.push_back(times[0]);
    cat_times.push_back(times[1]);
  }
  // Every reading a line: what ran so fast wrote all of them. The sample's readings are
  // random, so many also cross a limit: those limit_event lines are part of the work timed.
  const std::vector<std::string> count = {
      "sh", "-c",
      std::string(STATFEED_BINARY) +
          " X.KSS 2>/dev/null | awk '/^telemetry,/ { ++t } /^limit_event,/ { ++e }"
          " END { print t + 0 >\"LINES\"; print e + 0 >\"EVENTS\" }'"};
  bench::TimeRun(dir, count, "LINES");
  const double lines = std::strtod(statfeed::testing::ReadFile(dir / "LINES").c_str(), nullptr);
  const double events = std::strtod(statfeed::testing::ReadFile(dir / "EVENTS").c_str(), nullptr);
  std::printf("telemetry lines: %.0f of %.0f points; limit_event lines: %.0f\n", lines, points,
              events);
  if (lines != points) return 1;
  const double feed_seconds = bench::Median(feed_times);
  const double cat_seconds = bench::Median(cat_times);
  const double slower = feed_seconds / cat_seconds;
  std::printf("median of %d: statfeed %.3f s (%.2f M points/s), cat %.3f s\n", runs, feed_seconds,
              points / feed_seconds / 1e6, cat_seconds);
  std::printf("statfeed speed / cat speed: 1/%.1f (goal: at least 1/%.0f)\n", slower, kGoal);
  bench::PrintFigure(
      {bench::Format("statfeed, %zu MiB capture to line protocol", mib),
       bench::Format("%.3f s, %.2f M points/s", feed_seconds, points / feed_seconds / 1e6),
       bench::Format("cat %.3f s", cat_seconds), bench::Format("1/%.1f", slower),
       bench::Format("at least 1/%.0f", kGoal), bench::Judge(slower <= kGoal)});
  return slower <= kGoal ? 0 : 2;
}
