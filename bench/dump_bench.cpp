// The decoded dump: the real statmon replaying a 64 MiB binary KISS capture of telemetry
// frames (20 channel / raw-byte pairs each, raw bytes at random) with -OD into a dump file,
// side by side with `cat FILE > /dev/null` on the same file; prints the median times and
// their ratio. The "figure:" line carries the result for the report of tools/run-bench.
//
// Usage: dump_bench [MiB, default 64] [runs, at least 3, default 5]
// Exit status: 0 when the replay reaches at least 1/40 of cat's speed, 1 when a run fails or
// the dump misses frames, 2 when the goal is missed.
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/sample_telemetry.h"
#include "statmon/test_support.h"
#include "tools/station_frames.h"

namespace {

namespace fs = std::filesystem;

constexpr double kGoal = 40.0;  // the replay may take at most this many times cat's time

size_t LinesOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return static_cast<size_t>(
      std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
}

double MiB(size_t bytes) { return static_cast<double>(bytes) / (1 << 20); }

}  // namespace

int main(int argc, char** argv) {
  const size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  statmon::testing::TempDir temp;
  const fs::path dir = temp.path();
  if (temp.path().empty() || mib == 0 || runs < 3) {
    std::fprintf(stderr, "usage: dump_bench [MiB] [runs, at least 3]\n");
    return 1;
  }
  for (const char* table : {"EQUATION.DAT", "LIMITS.DAT", "CHANNELS.DAT"})
    fs::copy_file(fs::path(SAMPLES_DIR) / table, dir / table);
  const size_t frames = bench::WriteSampleCapture(dir / "X.KSS", mib << 20, 20240612);
  std::printf("capture: %.1f MiB, %zu telemetry frames of %d pairs\n",
              MiB(fs::file_size(dir / "X.KSS")), frames, bench::kSamplePairs);

  const std::vector<std::string> cat = {"cat", "X.KSS"};
  const std::vector<std::string> replay = {STATMON_BINARY, "-OD", "-LDUMP.CSV", "X.KSS"};
  bench::TimeRun(dir, cat);  // the page cache holds the capture from here on
  std::vector<double> cat_times, replay_times;
  for (int run = 0; run < runs; ++run) {
    // The dump file is appended to: each run writes it anew.
    const double times[] = {bench::TimeRun(dir, replay, "DUMP.CSV"), bench::TimeRun(dir, cat)};
    if (times[0] < 0 || times[1] < 0) {
      std::fprintf(stderr, "a run failed (run %d)\n", run + 1);
      return 1;
    }
    std::printf("run %d: statmon -OD %.3f s, cat %.3f s\n", run + 1, times[0], times[1]);
    replay_times.push_back(times[0]);
    cat_times.push_back(times[1]);
  }
  const double replay_seconds = bench::Median(replay_times);
  const double cat_seconds = bench::Median(cat_times);
  const double slower = replay_seconds / cat_seconds;
  const size_t lines = LinesOf(dir / "DUMP.CSV");
  std::printf("median of %d: statmon -OD %.3f s (%.1f MiB/s, %.0f ns a frame), cat %.3f s\n", runs,
              replay_seconds, MiB(fs::file_size(dir / "X.KSS")) / replay_seconds,
              replay_seconds * 1e9 / static_cast<double>(frames), cat_seconds);
  std::printf("replay speed / cat speed: 1/%.1f (goal: at least 1/%.0f)\n", slower, kGoal);
  std::printf("dump lines: %zu of %zu frames\n", lines, frames);
  bench::PrintFigure(
      {bench::Format("dump, statmon -OD of %zu MiB", mib), bench::Format("%.3f s", replay_seconds),
       bench::Format("cat %.3f s", cat_seconds), bench::Format("1/%.1f", slower),
       bench::Format("at least 1/%.0f", kGoal), bench::Judge(lines == frames && slower <= kGoal)});
  if (lines != frames) return 1;
  return slower <= kGoal ? 0 : 2;
}
