// Bytes written to the terminal, and time taken, for the updates the monitor makes: a
// telemetry update (20 values of 8 characters at scattered places on the framed blue
// screen) and a full repaint of the framed main window with text. The "bytes" counter is the
// number to watch: a slow serial console or an ssh link pays for every byte. Then what the
// monitor itself sends for the sample station's screen: one telemetry frame that changes all
// 20 values, drawn on the terminal as the frame before it left it, and a full repaint. The
// "figure:" lines carry the results for the report of tools/run-bench.
//
// Exit status: 0, or 2 when a goal for the sample station's screen is missed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>

#include "bench/bench_support.h"
#include "bench/kept_runs.h"
#include "bench/sample_telemetry.h"
#include "core/table_reader.h"
#include "platform/console.h"
#include "platform/key_decoder.h"
#include "platform/renderer.h"
#include "statmon/caltable.h"
#include "statmon/frames.h"
#include "statmon/telemetry.h"
#include "statmon/test_support.h"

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

// A run's main window with the sample tables loaded, as in a replay.
struct SampleRun : statmon::testing::RunningMonitor {
  SampleRun() {
    statmon::testing::MemoryFile equations(statmon::testing::ReadFile(SAMPLES_DIR "/EQUATION.DAT"));
    statmon::TableReader equations_reader(equations.get());
    const statmon::EquationsRead read = statmon::ReadEquations(m.ctx.tables, equations_reader, nullptr);
    statmon::testing::MemoryFile limits(statmon::testing::ReadFile(SAMPLES_DIR "/LIMITS.DAT"));
    statmon::TableReader limits_reader(limits.get());
    statmon::ReadLimits(m.ctx.tables, limits_reader, read.highest_channel);
  }
  Picture Show(station::Bytes frame) {
    statmon::ShowTelemetryFrame(m.ctx, frame.data() + 5, static_cast<int16_t>(frame.size() - 5));
    return m.console.Snapshot();
  }
};

// Where an update's bytes go, and what the change it draws is made of.
struct UpdateBreakdown {
  int changed_cells = 0;  // cells whose character or attribute differs
  int places = 0;         // stretches of changed cells next to each other in a row
  int rows = 0;
  int attributes = 0;  // different attributes among the changed cells
  size_t character_bytes = 0;
  size_t move_bytes = 0;  // CR, BS, index and the cursor sequences
  size_t sgr_bytes = 0;
  int sgr_count = 0;
  size_t other_bytes = 0;  // erases, showing or hiding the cursor
};

struct SampleBytes {
  size_t update = 0;          // the second of two frames whose 20 values all differ
  size_t repaint = 0;         // the whole screen after it, on a terminal whose contents are unknown
  UpdateBreakdown breakdown;  // of the update
};

void CountChange(const Picture& before, const Picture& after, UpdateBreakdown* breakdown) {
  std::array<bool, 256> attributes{};
  for (int row = 1; row <= kScreenRows; ++row) {
    bool row_changed = false;
    bool in_place = false;
    for (int column = 1; column <= kScreenColumns; ++column) {
      const Cell& was = before.At(column, row);
      const Cell& now = after.At(column, row);
      const bool changed = was.ch != now.ch || was.attr != now.attr;
      if (changed) {
        ++breakdown->changed_cells;
        attributes[now.attr] = true;
        if (!in_place) ++breakdown->places;
        row_changed = true;
      }
      in_place = changed;
    }
    if (row_changed) ++breakdown->rows;
  }
  breakdown->attributes = static_cast<int>(std::count(attributes.begin(), attributes.end(), true));
}

// Sorts the bytes the renderer wrote: control sequences by their final byte, the rest glyphs.
void CountBytes(std::string_view bytes, UpdateBreakdown* breakdown) {
  for (size_t i = 0; i < bytes.size();) {
    const char c = bytes[i];
    if (c == '\r' || c == '\b') {
      ++breakdown->move_bytes;
      ++i;
    } else if (c == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] != '[') {
      breakdown->move_bytes += 2;  // index, reverse index, next line
      i += 2;
    } else if (c == '\x1b') {
      size_t end = i + 2;
      while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E)) ++end;
      const size_t length = std::min(end + 1, bytes.size()) - i;
      const char final_byte = end < bytes.size() ? bytes[end] : '\0';
      if (final_byte == 'm') {
        breakdown->sgr_bytes += length;
        ++breakdown->sgr_count;
      } else if (std::string_view("ABCDGHd").find(final_byte) != std::string_view::npos) {
        breakdown->move_bytes += length;
      } else {
        breakdown->other_bytes += length;
      }
      i += length;
    } else {
      ++breakdown->character_bytes;
      ++i;
    }
  }
}

// The first frame is drawn whole, the second over it from where the first left the terminal.
SampleBytes SampleScreenBytes(RenderStyle style) {
  SampleRun run;
  std::mt19937 random(7);
  const Picture before = run.Show(bench::SampleTelemetryFrame(0, random));
  station::Bytes next = bench::SampleTelemetryFrame(1, random);
  for (size_t i = 10; i < next.size(); i += 2) next[i] = static_cast<uint8_t>(next[i] ^ 0x55);
  const Picture after = run.Show(next);
  TerminalState state;
  std::string first, update, repaint;
  RenderPicture(nullptr, before, style, &first, &state);
  RenderPicture(&before, after, style, &update, &state);
  RenderPicture(nullptr, after, style, &repaint);
  SampleBytes result{update.size(), repaint.size(), {}};
  CountChange(before, after, &result.breakdown);
  CountBytes(update, &result.breakdown);
  return result;
}

}  // namespace
}  // namespace platform

namespace {

constexpr size_t kUpdateGoal = 240;    // bytes
constexpr size_t kRepaintGoal = 2500;  // bytes

// The sample station's screen in colour UTF-8, colour ASCII and monochrome, as a terminal that
// erases in the background colour gets it (xterm, tmux, the Linux console), and in colour on
// one that is not known to (GNU screen's type). Returns whether the goals are met.
bool PrintSampleScreenFigures() {
  using platform::RenderStyle;
  const platform::SampleBytes utf8 = platform::SampleScreenBytes(RenderStyle{true, false, true});
  const platform::SampleBytes ascii = platform::SampleScreenBytes(RenderStyle{false, false, true});
  const platform::SampleBytes mono = platform::SampleScreenBytes(RenderStyle{true, true, true});
  const platform::SampleBytes plain_utf8 = platform::SampleScreenBytes(RenderStyle{true, false});
  const platform::SampleBytes plain_ascii = platform::SampleScreenBytes(RenderStyle{false, false});
  const bool update_met = std::max({utf8.update, ascii.update, mono.update}) <= kUpdateGoal;
  const bool repaint_met = std::max({utf8.repaint, ascii.repaint, mono.repaint}) <= kRepaintGoal;
  bench::PrintFigure(
      {bench::Format("terminal bytes, %d-value telemetry update", bench::kSamplePairs),
       bench::Format("%zu UTF-8, %zu ASCII, %zu mono", utf8.update, ascii.update, mono.update), "-",
       "-", bench::Format("at most %zu", kUpdateGoal), bench::Judge(update_met)});
  const platform::UpdateBreakdown& b = ascii.breakdown;
  bench::PrintFigure(
      {"terminal bytes, the update's parts (ASCII)",
       bench::Format("%d changed cells in %d places on %d rows, %d attributes; bytes: %zu "
                     "characters, %zu moves, %zu SGR in %d, %zu other",
                     b.changed_cells, b.places, b.rows, b.attributes, b.character_bytes,
                     b.move_bytes, b.sgr_bytes, b.sgr_count, b.other_bytes)});
  bench::PrintFigure(
      {"terminal bytes, full repaint",
       bench::Format("%zu UTF-8, %zu ASCII, %zu mono", utf8.repaint, ascii.repaint, mono.repaint),
       "-", "-", bench::Format("at most %zu", kRepaintGoal), bench::Judge(repaint_met)});
  bench::PrintFigure(
      {"terminal bytes, as above, erase not in colour",
       bench::Format("update %zu UTF-8, %zu ASCII; repaint %zu UTF-8, %zu ASCII", plain_utf8.update,
                     plain_ascii.update, plain_utf8.repaint, plain_ascii.repaint)});
  return update_met && repaint_met;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::KeptRuns reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const bool met = PrintSampleScreenFigures();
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
  return met ? 0 : 2;
}
