// The conversion in memory, without files or a process: what the block walk costs by itself.
// The "figure:" line carries the result for the report of tools/run-bench.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "bench/bench_support.h"
#include "bench/kept_runs.h"
#include "hexpack/convert.h"
#include "hexpack/memory_io.h"

namespace {

class NullSink : public hexpack::ByteSink {
 public:
  int Write(const uint8_t*, size_t size) override {
    benchmark::DoNotOptimize(written_ += size);
    return 0;
  }
  int Close() override { return 0; }

 private:
  size_t written_ = 0;
};

class NullConsole : public hexpack::Console {
 public:
  void Print(std::string_view) override {}
};

// Lines as the monitor writes them ("[", time text, "]", " %02X" per byte, CR LF), or with
// the fields run together.
std::string MakeLog(size_t target_bytes, bool blanks) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::mt19937 random(7);
  std::string log;
  while (log.size() < target_bytes) {
    log += "[Mon Jan 05 09:07:00 1970]";
    const int size = 6 + static_cast<int>(random() % 245);
    for (int i = 0; i < size; ++i) {
      const unsigned value = random() & 0xFF;
      if (blanks) log += ' ';
      log += kDigits[value >> 4];
      log += kDigits[value & 15];
    }
    log += "\r\n";
  }
  return log;
}

void BM_Convert(benchmark::State& state) {
  const std::string log = MakeLog(16 << 20, state.range(0) != 0);
  for (auto _ : state) {
    state.PauseTiming();  // the source's own copy of the log is no part of the walk
    hexpack::MemorySource input(log);
    state.ResumeTiming();
    NullSink output;
    hexpack::ScriptedKeys keys;
    NullConsole console;
    benchmark::DoNotOptimize(hexpack::Convert(input, output, keys, console));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * log.size()));
}
BENCHMARK(BM_Convert)->Arg(0)->Arg(1)->ArgName("blanks")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::KeptRuns reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const bench::KeptRuns::Kept* kept = reporter.Find("BM_Convert/blanks:1");
  if (kept != nullptr)
    bench::PrintFigure(
        {"hexpack block walk, in memory",
         bench::Format("%.0f MiB/s", kept->counters.at("bytes_per_second") / (1 << 20))});
  return 0;
}
