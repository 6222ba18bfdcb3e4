// What the benchmarks share: their result lines, the median of runs, and a timed run of a
// whole program.
#ifndef BENCH_BENCH_SUPPORT_H_
#define BENCH_BENCH_SUPPORT_H_

#include <filesystem>
#include <string>
#include <vector>

namespace bench {

enum class Verdict { kNoGoal, kMet, kMissed };

// One row of the benchmark report: what was measured, this project's number, the anchor
// measured in the same run and the ratio of the two ("-" where there is none), and the goal.
struct Figure {
  std::string what;
  std::string project;
  std::string anchor = "-";
  std::string ratio = "-";
  std::string goal = "-";
  Verdict verdict = Verdict::kNoGoal;
};

// Prints the figure as one line on standard output, "figure: " and the six cells separated by
// " | ", the last "met", "MISSED" or "-"; tools/run-bench gathers these lines into the table.
void PrintFigure(const Figure& figure);

Verdict Judge(bool met);

// printf into a string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

double Median(std::vector<double> values);

// Runs args (args[0] looked up in PATH) in dir with standard input and output on /dev/null;
// the wall-clock seconds, or -1 when it fails or ends with a status other than 0. If output
// names a file in dir, the file of an earlier run is removed first; and everything written so
// far goes to the disk before the clock starts, so that neither freeing nor writing back those
// blocks falls into the time of this run.
double TimeRun(const std::filesystem::path& dir, const std::vector<std::string>& args,
               const char* output = nullptr);

}  // namespace bench

#endif  // BENCH_BENCH_SUPPORT_H_
