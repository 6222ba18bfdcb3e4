// The lag of a live feed: the real statfeed following a capture that grows as live reception
// writes it at 19200 bit/s (the sample station's telemetry frames of 20 readings, one after the
// other as fast as the line carries them), into a real influxd; for every tenth frame, the
// time from the frame's last byte reaching the file to its points being answered by a query.
// Prints the median and the largest lag.
//
// Usage: statfeed_follow_bench [frames, default 600]
// Exit status: 0 when every lag is under a second, 1 when a run fails, 2 when the goal is
// missed.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "bench/sample_telemetry.h"
#include "statfeed/influxd_process.h"
#include "statfeed/program_process.h"
#include "statfeed/test_support.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kBytesASecond = 19200 / 10.0;  // 8 data bits, a start and a stop bit
constexpr double kGoalSeconds = 1.0;
constexpr int64_t k0907 = 1483607220;

// Whether the database has the points of the frame stamped stamp.
bool Arrived(const statfeed::testing::InfluxdProcess& influxd, int64_t stamp) {
  const nlohmann::json answer =
      nlohmann::json::parse(influxd.Query("SELECT count(raw) FROM telemetry WHERE time = " +
                                              std::to_string(stamp * 1000000000),
                                          "live"),
                            nullptr, false);
  return answer.contains("results") && answer["results"][0].contains("series");
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 600;
  if (frames < 10) {
    std::fprintf(stderr, "usage: statfeed_follow_bench [frames, at least 10]\n");
    return 1;
  }
  statfeed::testing::TempDir dir;
  for (const char* table : {"EQUATION.DAT", "LIMITS.DAT", "CHANNELS.DAT"})
    fs::copy_file(fs::path(SAMPLES_DIR) / table, fs::path(dir.path()) / table);
  statfeed::testing::InfluxdProcess influxd;
  std::string error;
  if (influxd.Start(&error) != 0) {
    std::fprintf(stderr, "influxd: %s\n", error.c_str());
    return 1;
  }
  influxd.Query("CREATE DATABASE live");
  statfeed::testing::WriteFile(dir.File("LIVE.KSS"), "");
  statfeed::testing::ProgramProcess feed(
      STATFEED_BINARY, {"--follow", "--influx", influxd.url(), "--database", "live", "LIVE.KSS"},
      dir.path(), "feed");

  std::mt19937 random(20170105);
  std::vector<double> lags;
  const auto start = Clock::now();
  double sent_bytes = 0;
  for (int n = 0; n < frames; ++n) {
    const std::string frame = bench::SampleKissFrame(static_cast<uint32_t>(n), random);
    sent_bytes += static_cast<double>(frame.size());
    // The line's own pace: the frame's last byte arrives when the line has carried it.
    std::this_thread::sleep_until(start +
                                  std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(sent_bytes / kBytesASecond)));
    statfeed::testing::AppendFile(dir.File("LIVE.KSS"), frame);
    if (n % 10 != 0) continue;
    const auto written = Clock::now();
    while (!Arrived(influxd, k0907 + n)) {
      if (Clock::now() - written > std::chrono::seconds(30) || feed.Ended()) {
        std::fprintf(stderr, "frame %d never arrived\n%s", n, feed.Err().c_str());
        return 1;
      }
    }
    lags.push_back(std::chrono::duration<double>(Clock::now() - written).count());
  }
  feed.Signal(SIGTERM);
  feed.Wait();
  const double median = bench::Median(lags);
  const double longest = *std::max_element(lags.begin(), lags.end());
  std::printf("%zu frames timed of %d at 19200 bit/s: lag median %.0f ms, longest %.0f ms\n",
              lags.size(), frames, median * 1000, longest * 1000);
  bench::PrintFigure(
      {"statfeed --follow, frame to queryable point at 19200 bit/s",
       bench::Format("median %.0f ms, longest %.0f ms", median * 1000, longest * 1000), "-", "-",
       "under 1 s", bench::Judge(longest < kGoalSeconds)});
  return longest < kGoalSeconds ? 0 : 2;
}
