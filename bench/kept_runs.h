// A console reporter for Google Benchmark that also keeps, for each benchmark, its best time
// per iteration and the counters of that run, for the figure lines printed after the runs.
#ifndef BENCH_KEPT_RUNS_H_
#define BENCH_KEPT_RUNS_H_

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

class KeptRuns : public benchmark::ConsoleReporter {
 public:
  // In colour on a terminal only, so that a log holds plain lines.
  KeptRuns() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

  struct Kept {
    double seconds = 0;  // real time per iteration
    std::map<std::string, double> counters;
  };

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.iterations == 0 || run.run_type != Run::RT_Iteration) continue;
      const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
      Kept& kept = kept_[run.benchmark_name()];
      if (kept.seconds != 0 && kept.seconds <= seconds) continue;
      kept.seconds = seconds;
      for (const auto& [name, counter] : run.counters) kept.counters[name] = counter.value;
    }
  }

  // The first benchmark whose name starts with prefix; nullptr when none ran.
  const Kept* Find(const std::string& prefix) const {
    for (const auto& [name, kept] : kept_)
      if (name.rfind(prefix, 0) == 0) return &kept;
    return nullptr;
  }

 private:
  std::map<std::string, Kept> kept_;
};

}  // namespace bench

#endif  // BENCH_KEPT_RUNS_H_
