// The replay path against memcpy, over the same 256 MiB binary KISS capture of frames of
// types 3 to 5 (accepted, no action): the real binary reader reading 16384-byte blocks from a
// stdio stream, KissUnframe and FrameDispatcher, through the replay's own sink. Two streams:
// a memory stream (fmemopen), and a file in the temporary directory replayed by PlayCapture,
// which the page cache serves. Prints each replay's bandwidth as a fraction of memcpy's.
//
// Exit status: 0 when both replays reach at least 1/30 of memcpy's bandwidth, 1 when the
// replay misses frames, 2 when the goal is missed. The "figure:" lines carry the results for
// the report of tools/run-bench.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_support.h"
#include "bench/kept_runs.h"
#include "core/kiss.h"
#include "statmon/frames.h"
#include "statmon/playback.h"
#include "statmon/test_support.h"

namespace {

constexpr size_t kCaptureBytes = size_t{256} << 20;
constexpr double kGoal = 30.0;  // the replay may be at most this many times slower

struct Capture {
  std::vector<uint8_t> bytes;
  size_t frames = 0;
};

// Frames of types 3 to 5 with random payloads of 1 to 250 bytes, escapes included, until
// the capture holds kCaptureBytes.
const Capture& TheCapture() {
  static const Capture capture = [] {
    Capture made;
    made.bytes.reserve(kCaptureBytes);
    std::mt19937_64 random(20240612);
    uint8_t content[5 + 250];
    uint8_t framed[statmon::KissFramedSize(sizeof content)];
    for (;;) {
      const int payload = 1 + static_cast<int>(random() % 250);
      const uint8_t head[] = {0x00, 0x00, 0x00, 0x03, static_cast<uint8_t>(3 + random() % 3)};
      std::memcpy(content, head, sizeof head);
      for (int i = 0; i < payload; ++i) content[5 + i] = static_cast<uint8_t>(random());
      const int n = statmon::KissFrame(framed, content, 5 + payload);
      if (made.bytes.size() + static_cast<size_t>(n) > kCaptureBytes) break;
      made.bytes.insert(made.bytes.end(), framed, framed + n);
      ++made.frames;
    }
    made.bytes.resize(kCaptureBytes, 0x55);  // filler without a FEND: skipped by the reader
    return made;
  }();
  return capture;
}

// A run's context on the headless console, with its buffers and main window.
struct Monitor : statmon::testing::RunningMonitor {
  statmon::Context& ctx = m.ctx;
};

// Counts what the dispatcher makes of each frame, to check the capture before it is timed.
class CheckingSink : public statmon::FrameSink {
 public:
  explicit CheckingSink(statmon::Context& ctx) : ctx_(ctx) {}
  bool Take(uint8_t* frame, int16_t length, int64_t) override {
    const int16_t type = statmon::FrameDispatcher(ctx_, frame, length);
    if (type >= 3 && type <= 5) ++accepted;
    return true;
  }
  size_t accepted = 0;

 private:
  statmon::Context& ctx_;
};

std::FILE* MemoryStream(const Capture& capture) {
  return fmemopen(const_cast<uint8_t*>(capture.bytes.data()), capture.bytes.size(), "rb");
}

void BM_Memcpy(benchmark::State& state) {
  const Capture& capture = TheCapture();
  std::vector<uint8_t> copy(capture.bytes.size(), 1);  // touched, so no page faults are timed
  for (auto _ : state) {
    std::memcpy(copy.data(), capture.bytes.data(), capture.bytes.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * capture.bytes.size()));
}

void BM_ReplayMemoryStream(benchmark::State& state) {
  const Capture& capture = TheCapture();
  Monitor run;
  statmon::DispatchingSink sink(run.ctx);
  for (auto _ : state) {
    std::FILE* stream = MemoryStream(capture);
    statmon::ReplayBinaryCapture(run.ctx, stream, sink);
    std::fclose(stream);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * capture.bytes.size()));
}

std::string g_capture_file;

void BM_ReplayFile(benchmark::State& state) {
  Monitor run;
  for (auto _ : state) statmon::PlayCapture(run.ctx, g_capture_file.c_str(), 0);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TheCapture().bytes.size()));
}

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ReplayMemoryStream)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ReplayFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

bool CaptureReplaysWhole() {
  const Capture& capture = TheCapture();
  Monitor run;
  CheckingSink sink(run.ctx);
  std::FILE* stream = MemoryStream(capture);
  statmon::ReplayBinaryCapture(run.ctx, stream, sink);
  std::fclose(stream);
  std::printf("capture: %zu bytes, %zu frames, %zu accepted by the dispatcher\n",
              capture.bytes.size(), capture.frames, sink.accepted);
  return sink.accepted == capture.frames;
}

bool WriteCaptureFile() {
  char pattern[] = "/tmp/replay-bench-XXXXXX";
  const int fd = mkstemp(pattern);
  if (fd < 0) return false;
  close(fd);
  g_capture_file = pattern;
  std::FILE* file = std::fopen(pattern, "wb");
  const std::vector<uint8_t>& bytes = TheCapture().bytes;
  const bool written =
      file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return file != nullptr && std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!CaptureReplaysWhole()) {
    std::printf("the replay did not hand every frame to the dispatcher\n");
    return 1;
  }
  if (!WriteCaptureFile()) {
    std::perror("capture file");
    return 1;
  }
  bench::KeptRuns reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::remove(g_capture_file.c_str());

  const bench::KeptRuns::Kept* copy = reporter.Find("BM_Memcpy");
  if (copy == nullptr || copy->seconds <= 0) return 0;  // a filter left memcpy out
  const double bytes = static_cast<double>(TheCapture().bytes.size());
  int status = 0;
  struct Row {
    const char* name;
    const char* what;
  };
  for (const Row& row : {Row{"BM_ReplayMemoryStream", "replay, 256 MiB capture in memory"},
                         Row{"BM_ReplayFile", "replay, 256 MiB capture file"}}) {
    const bench::KeptRuns::Kept* replay = reporter.Find(row.name);
    if (replay == nullptr) continue;
    const double slower = replay->seconds / copy->seconds;
    const bool met = slower <= kGoal;
    std::printf("%-22s bandwidth = 1/%.1f of memcpy's (goal: at least 1/%.0f)\n", row.name, slower,
                kGoal);
    bench::PrintFigure({row.what, bench::Format("%.0f MiB/s", bytes / replay->seconds / (1 << 20)),
                        bench::Format("memcpy %.0f MiB/s", bytes / copy->seconds / (1 << 20)),
                        bench::Format("1/%.1f", slower), bench::Format("at least 1/%.0f", kGoal),
                        bench::Judge(met)});
    if (!met) status = 2;
  }
  return status;
}
