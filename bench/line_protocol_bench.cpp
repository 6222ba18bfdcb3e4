// statfeed's line protocol writer: telemetry frames of 20 readings, raw bytes at random, made
// into line protocol in memory, and through the line sink into /dev/null (the whole path of a
// point but the reading of the capture: cache, buffer, write). Reports points a second.
//
// Exit status: 0 when the sink into /dev/null writes at least 10 million points a second,
// 2 when it does not. The "figure:" lines carry the results for the report of tools/run-bench.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/kept_runs.h"
#include "statfeed/file_sink.h"
#include "statfeed/line_format.h"
#include "statfeed/sink_set.h"

namespace {

using statfeed::Channel;
using statfeed::Reading;

constexpr int kReadings = 20;
constexpr int kFrames = 1 << 16;  // of random readings, fed round and round
constexpr double kGoal = 10e6;    // points a second into /dev/null

struct Frames {
  Frames() {
    for (int c = 0; c < kReadings; ++c) {
      Channel& channel = channels[c];
      channel.number = static_cast<uint8_t>(c);
      const std::string name = "CHANNEL " + std::to_string(c);
      channel.name_length = static_cast<uint8_t>(name.size());
      name.copy(channel.name, name.size());
      channel.unit = 'V';
    }
    std::mt19937 random(20170105);
    readings.resize(static_cast<size_t>(kFrames) * kReadings);
    for (size_t i = 0; i < readings.size(); ++i) {
      const auto raw = static_cast<uint8_t>(random());
      readings[i] = {&channels[i % kReadings], raw, statfeed::LimitState::kNormal,
                     static_cast<float>(raw) * 0.0625f - 3.5f};
    }
  }
  const Reading* Frame(int i) const {
    return &readings[static_cast<size_t>(i % kFrames) * kReadings];
  }

  Channel channels[kReadings];
  std::vector<Reading> readings;
};

const Frames& TheFrames() {
  static const Frames frames;
  return frames;
}

void BM_LineFormatterInMemory(benchmark::State& state) {
  const Frames& frames = TheFrames();
  statfeed::LineFormatter format("Home station");
  format.TablesChanged(frames.channels, kReadings);
  statfeed::TextBuffer out;
  int64_t points = 0;
  int frame = 0;
  for (auto _ : state) {
    for (int i = 0; i < 1024; ++i, ++frame) {
      points += format.Telemetry(1483607220 + frame, frames.Frame(frame), kReadings, &out);
      if (out.size() > (size_t{4} << 20)) out.Clear();
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(points);
}

class QuietReporter : public statfeed::Reporter {
 public:
  void Report(std::string_view line) override {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  }
};

void BM_LineSinkToDevNull(benchmark::State& state) {
  const Frames& frames = TheFrames();
  statfeed::Checkpoint checkpoint;
  std::string error;
  checkpoint.Open({""}, &error);
  QuietReporter reporter;
  auto sink = statfeed::FileSink::Open("line:/dev/null", "/dev/null",
                                       std::make_unique<statfeed::LineFormatter>("Home station"),
                                       &checkpoint, &reporter, &error);
  if (sink == nullptr) {
    state.SkipWithError(error.c_str());
    return;
  }
  statfeed::SinkSet sinks(&checkpoint);
  sinks.Add(std::move(sink), 0);
  sinks.TablesChanged(frames.channels, kReadings);
  int64_t points = 0;
  int frame = 0;
  for (auto _ : state) {
    for (int i = 0; i < 1024; ++i, ++frame) {
      sinks.Telemetry(1483607220 + frame, frames.Frame(frame), kReadings, {0, int64_t{frame} * 47});
      points += kReadings;
    }
  }
  sinks.Close();
  state.SetItemsProcessed(points);
}

BENCHMARK(BM_LineFormatterInMemory)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LineSinkToDevNull)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::KeptRuns reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  int status = 0;
  const auto rate = [&](const char* name) {
    const bench::KeptRuns::Kept* kept = reporter.Find(name);
    return kept == nullptr ? -1.0 : kept->counters.at("items_per_second");
  };
  const double memory = rate("BM_LineFormatterInMemory");
  const double devnull = rate("BM_LineSinkToDevNull");
  if (memory >= 0)
    bench::PrintFigure({"line protocol, 20-reading frames, in memory",
                        bench::Format("%.1f M points/s", memory / 1e6)});
  if (devnull >= 0) {
    const bool met = devnull >= kGoal;
    bench::PrintFigure({"line protocol sink to /dev/null",
                        bench::Format("%.1f M points/s", devnull / 1e6), "-", "-",
                        bench::Format("at least %.0f M points/s", kGoal / 1e6), bench::Judge(met)});
    if (!met) status = 2;
  }
  return status;
}
