// The decoded dump: the real statmon replaying a 256 MiB binary KISS capture of telemetry
// frames (20 channel / raw-byte pairs each, raw bytes at random) with -OD into a dump file,
// side by side with `cat FILE > /dev/null` on the same file; prints the best times and their
// ratio. Then the bytes the terminal renderer sends for one telemetry frame that changes all
// 20 values (only changed cells are sent).
//
// Usage: dump_bench [MiB, default 256] [runs, default 3]
// Exit status: 0 when the replay reaches at least 1/100 of cat's speed, 1 when a run fails or
// the dump misses frames, 2 when the goal is missed.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/renderer.h"
#include "statmon/caltable.h"
#include "statmon/kiss.h"
#include "statmon/table_reader.h"
#include "statmon/telemetry.h"
#include "statmon/test_support.h"
#include "tools/station_frames.h"

namespace {

namespace fs = std::filesystem;

constexpr double kGoal = 100.0;  // the replay may take at most this many times cat's time
constexpr int kPairs = 20;
constexpr uint32_t kStart = 1483607220;  // 5 January 2017, 09:07:00 UTC

// The first 20 defined channels of the sample station.
std::vector<int> Channels() {
  std::vector<int> numbers;
  for (const station::Channel& channel : station::Channels())
    if (channel.a1 != 0 && numbers.size() < kPairs) numbers.push_back(channel.number);
  return numbers;
}

// Telemetry frame n: one a second, raw bytes at random.
station::Bytes TelemetryFrame(uint32_t n, std::mt19937& random) {
  std::vector<std::pair<int, int>> pairs;
  for (int channel : Channels()) pairs.emplace_back(channel, static_cast<int>(random() & 0xFF));
  return station::FrameContent(2, station::TelemetryPayload(kStart + n, pairs));
}

// Writes frames until the file holds target bytes; the number of frames.
size_t WriteCapture(const fs::path& path, size_t target) {
  std::ofstream out(path, std::ios::binary);
  std::mt19937 random(20240612);
  std::vector<uint8_t> framed;
  size_t bytes = 0, frames = 0;
  for (;;) {
    const station::Bytes content = TelemetryFrame(static_cast<uint32_t>(frames), random);
    framed.resize(static_cast<size_t>(statmon::KissFramedSize(static_cast<int>(content.size()))));
    const int n =
        statmon::KissFrame(framed.data(), content.data(), static_cast<int>(content.size()));
    if (bytes + static_cast<size_t>(n) > target) break;
    out.write(reinterpret_cast<const char*>(framed.data()), n);
    bytes += static_cast<size_t>(n);
    ++frames;
  }
  return frames;
}

// Runs args in dir with standard input and output on /dev/null; seconds, or -1 on failure.
double TimeRun(const fs::path& dir, const std::vector<std::string>& args) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    if (chdir(dir.c_str()) != 0 || null < 0) _exit(126);
    dup2(null, 0);
    dup2(null, 1);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? took.count() : -1;
}

size_t LinesOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return static_cast<size_t>(
      std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
}

// A run's main window with the sample tables loaded, as in a replay.
struct SampleRun : statmon::testing::RunningMonitor {
  SampleRun() {
    statmon::testing::MemoryFile equations(statmon::testing::ReadFile(SAMPLES_DIR "/EQUATION.DAT"));
    statmon::TableReader equations_reader(equations.get());
    const statmon::EquationsRead read = statmon::ReadEquations(m.ctx, equations_reader, nullptr);
    statmon::testing::MemoryFile limits(statmon::testing::ReadFile(SAMPLES_DIR "/LIMITS.DAT"));
    statmon::TableReader limits_reader(limits.get());
    statmon::ReadLimits(m.ctx, limits_reader, read.highest_channel);
  }
  void Show(station::Bytes frame) {
    statmon::ShowTelemetryFrame(m.ctx, frame.data() + 5, static_cast<int16_t>(frame.size() - 5));
  }
};

// The bytes for the second of two frames whose 20 values all differ.
size_t RenderedBytes(platform::RenderStyle style) {
  SampleRun run;
  std::mt19937 random(7);
  run.Show(TelemetryFrame(0, random));
  const platform::Picture before = run.m.console.Snapshot();
  station::Bytes next = TelemetryFrame(1, random);
  for (size_t i = 10; i < next.size(); i += 2) next[i] = static_cast<uint8_t>(next[i] ^ 0x55);
  run.Show(next);
  std::string bytes;
  platform::RenderPicture(&before, run.m.console.Snapshot(), style, &bytes);
  return bytes.size();
}

double MiB(size_t bytes) { return static_cast<double>(bytes) / (1 << 20); }

}  // namespace

int main(int argc, char** argv) {
  const size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  statmon::testing::TempDir temp;
  const fs::path dir = temp.path();
  if (temp.path().empty() || mib == 0 || runs < 1) {
    std::fprintf(stderr, "usage: dump_bench [MiB] [runs]\n");
    return 1;
  }
  for (const char* table : {"EQUATION.DAT", "LIMITS.DAT", "CHANNELS.DAT"})
    fs::copy_file(fs::path(SAMPLES_DIR) / table, dir / table);
  const size_t frames = WriteCapture(dir / "X.KSS", mib << 20);
  std::printf("capture: %.1f MiB, %zu telemetry frames of %d pairs\n",
              MiB(fs::file_size(dir / "X.KSS")), frames, kPairs);

  const std::vector<std::string> cat = {"cat", "X.KSS"};
  const std::vector<std::string> replay = {STATMON_BINARY, "-OD", "-LDUMP.CSV", "X.KSS"};
  TimeRun(dir, cat);  // the page cache holds the capture from here on
  double best_cat = 1e9, best_replay = 1e9;
  for (int run = 0; run < runs; ++run) {
    fs::remove(dir / "DUMP.CSV");  // the dump file is appended to
    const double times[] = {TimeRun(dir, replay), TimeRun(dir, cat)};
    if (times[0] < 0 || times[1] < 0) {
      std::fprintf(stderr, "a run failed (run %d)\n", run + 1);
      return 1;
    }
    std::printf("run %d: statmon -OD %.3f s, cat %.3f s\n", run + 1, times[0], times[1]);
    best_replay = std::min(best_replay, times[0]);
    best_cat = std::min(best_cat, times[1]);
  }
  const size_t lines = LinesOf(dir / "DUMP.CSV");
  std::printf("best of %d: statmon -OD %.3f s (%.1f MiB/s, %.0f ns a frame), cat %.3f s\n", runs,
              best_replay, MiB(fs::file_size(dir / "X.KSS")) / best_replay,
              best_replay * 1e9 / static_cast<double>(frames), best_cat);
  std::printf("replay speed / cat speed: 1/%.1f (goal: at least 1/%.0f)\n", best_replay / best_cat,
              kGoal);
  std::printf("dump lines: %zu of %zu frames\n", lines, frames);
  std::printf(
      "terminal bytes for a frame that changes %d values: %zu (UTF-8, colour), %zu "
      "(ASCII, colour), %zu (UTF-8, mono)\n",
      kPairs, RenderedBytes({true, false}), RenderedBytes({false, false}),
      RenderedBytes({true, true}));
  if (lines != frames) return 1;
  return best_replay / best_cat <= kGoal ? 0 : 2;
}
