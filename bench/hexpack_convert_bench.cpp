// The conversion in memory, without files or a process: what the walk costs by itself, block
// by block on one thread and in chunks on the default threads.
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
  hexpack::ConvertOptions options;
  if (state.range(1) == 0) options.threads = 0;
  for (auto _ : state) {
    state.PauseTiming();  // the source's own copy of the log is no part of the walk
    hexpack::MemorySource input(log);
    state.ResumeTiming();
    NullSink output;
    hexpack::ScriptedKeys keys;
    NullConsole console;
    benchmark::DoNotOptimize(hexpack::Convert(input, output, keys, console, options));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * log.size()));
}
BENCHMARK(BM_Convert)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"blanks", "chunks"})
    ->UseRealTime()  // the chunks are walked on other threads
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::KeptRuns reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const bench::KeptRuns::Kept* blocks = reporter.Find("BM_Convert/blanks:1/chunks:0");
  const bench::KeptRuns::Kept* chunks = reporter.Find("BM_Convert/blanks:1/chunks:1");
  if (blocks != nullptr && chunks != nullptr) {
    const auto mib_per_s = [](const bench::KeptRuns::Kept* kept) {
      return kept->counters.at("bytes_per_second") / (1 << 20);
    };
    bench::PrintFigure({"hexpack walk, in memory",
                        bench::Format("%.0f MiB/s in chunks on %zu threads, %.0f MiB/s in blocks",
                                      mib_per_s(chunks), hexpack::ConvertOptions::DefaultThreads(),
                                      mib_per_s(blocks))});
  }
  return 0;
}
