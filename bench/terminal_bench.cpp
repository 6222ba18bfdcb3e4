// Bytes written to the terminal, and time taken, for the updates the monitor makes: a
// telemetry update (20 values of 8 characters at scattered places on the framed blue
// screen) and a full repaint of the framed main window with text. The "bytes" counter is the
// number to watch: a slow serial console or an ssh link pays for every byte. The "figure:"
// lines carry the results for the report of tools/run-bench.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/bench_support.h"
#include "bench/kept_runs.h"
#include "platform/console.h"
#include "platform/key_decoder.h"
#include "platform/renderer.h"

namespace platform {
namespace {

constexpr uint8_t kBorder = 0x13;  // cyan on blue
constexpr uint8_t kTitle = 0x30;   // black on cyan
constexpr uint8_t kNormal = 0x1A;  // light green on blue
constexpr uint8_t kLabel = 0x1F;   // white on blue
constexpr uint8_t kHigh = 0x1C;    // light red on blue
constexpr int kValues = 20;

void Put(Picture* picture, int column, int row, std::string_view text, uint8_t attr) {
  for (char c : text) picture->At(column++, row) = Cell{static_cast<uint8_t>(c), attr};
}

// Where value i sits: four columns of five, spread over the window.
int ValueColumn(int i) { return 14 + (i % 4) * 17; }
int ValueRow(int i) { return 4 + (i / 4) * 4; }

Picture MainWindow() {
  Picture picture;
  for (Cell& cell : picture.cells) cell = Cell{' ', kNormal};
  picture.At(1, 1) = Cell{0xC9, kBorder};
  picture.At(80, 1) = Cell{0xBB, kBorder};
  picture.At(1, 25) = Cell{0xC8, kBorder};
  picture.At(80, 25) = Cell{0xBC, kBorder};
  for (int c = 2; c < 80; ++c) picture.At(c, 1) = picture.At(c, 25) = Cell{0xCD, kBorder};
  for (int r = 2; r < 25; ++r) picture.At(1, r) = picture.At(80, r) = Cell{0xBA, kBorder};
  Put(&picture, 33, 1, " GROUND STATION ", kTitle);
  for (int i = 0; i < kValues; ++i) {
    char label[16];
    std::snprintf(label, sizeof label, "CH%02d", i + 1);
    Put(&picture, ValueColumn(i) - 6, ValueRow(i), label, kLabel);
    Put(&picture, ValueColumn(i), ValueRow(i), "  0.0000", kNormal);
  }
  Put(&picture, 3, 24, "Frames 1234   Errors 0   Last 12:34:56", kNormal);
  picture.cursor_visible = false;
  return picture;
}

// Every digit of every value differs from the generation before (only the point stays).
Picture WithNewValues(const Picture& before, int generation, bool some_out_of_limits) {
  Picture picture = before;
  for (int i = 0; i < kValues; ++i) {
    char value[9] = "000.0000";
    for (int k = 0; k < 8; ++k)
      if (k != 3) value[k] = static_cast<char>('0' + (i + k + generation * 5) % 10);
    bool high = some_out_of_limits && i % 5 == 0;
    Put(&picture, ValueColumn(i), ValueRow(i), value, high ? kHigh : kNormal);
  }
  return picture;
}

RenderStyle StyleFor(const benchmark::State& state) {
  return RenderStyle{state.range(0) != 0, state.range(1) != 0};
}

void BM_TelemetryUpdate(benchmark::State& state) {
  RenderStyle style = StyleFor(state);
  Picture before = WithNewValues(MainWindow(), 0, false);
  Picture after = WithNewValues(before, 1, state.range(2) != 0);
  std::string bytes;
  for (auto _ : state) {
    bytes.clear();
    RenderPicture(&before, after, style, &bytes);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_TelemetryUpdate)
    ->ArgNames({"utf8", "mono", "limits"})
    ->Args({1, 0, 0})
    ->Args({1, 0, 1})
    ->Args({0, 0, 0})
    ->Args({1, 1, 1});

void BM_FullRepaint(benchmark::State& state) {
  RenderStyle style = StyleFor(state);
  Picture picture = WithNewValues(MainWindow(), 0, false);
  std::string bytes;
  for (auto _ : state) {
    bytes.clear();
    RenderPicture(nullptr, picture, style, &bytes);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_FullRepaint)->ArgNames({"utf8", "mono"})->Args({1, 0})->Args({0, 0})->Args({1, 1});

// The cost of looking at an unchanged picture, which happens at every keyboard check.
void BM_UnchangedPicture(benchmark::State& state) {
  Picture picture = WithNewValues(MainWindow(), 0, false);
  std::string bytes;
  for (auto _ : state) {
    bytes.clear();
    RenderPicture(&picture, picture, RenderStyle{true, false}, &bytes);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_UnchangedPicture);

void BM_KeyDecoder(benchmark::State& state) {
  const std::string keys = "abc\x1b[A\x1b[15~\x1bOP\r\x7f\x1b[1;5D\xc3\xa9";
  for (auto _ : state) {
    KeyDecoder decoder(true);
    for (char c : keys) decoder.Feed(static_cast<uint8_t>(c));
    while (decoder.HasKey()) benchmark::DoNotOptimize(decoder.TakeKey());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * keys.size()));
}
BENCHMARK(BM_KeyDecoder);

}  // namespace
}  // namespace platform

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::KeptRuns reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  struct Row {
    const char* name;
    const char* what;
  };
  const Row rows[] = {
      {"BM_TelemetryUpdate/utf8:1/mono:0/limits:0", "renderer, 20-value update (UTF-8)"},
      {"BM_FullRepaint/utf8:1/mono:0", "renderer, full repaint (UTF-8)"},
  };
  for (const Row& row : rows) {
    const bench::KeptRuns::Kept* kept = reporter.Find(row.name);
    if (kept == nullptr) continue;  // a filter left it out
    bench::PrintFigure({row.what, bench::Format("%.1f us, %.0f bytes", kept->seconds * 1e6,
                                                kept->counters.at("bytes"))});
  }
  return 0;
}
