// Points a second into a real influxd: statfeed's InfluxDB sink (batches of 5,000 points over
// one kept-alive connection, and over four) side by side with InfluxDB's own importer
// (influx -import, 5,000-point batches on one connection) on the same points, each into a
// fresh database of the same server; medians of 3 runs. Also the processor time statfeed
// spends beside influxd's, which shows which of the two is the bound.
//
// Usage: influx_bench [points, default 1000000]
// Exit status: 0 when four connections reach at least 3 times the importer's rate, 1 when a
// run fails or a database does not hold every point, 2 when the goal is missed.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "statfeed/influx_sink.h"
#include "statfeed/influxd_process.h"

namespace {

using statfeed::Channel;
using statfeed::Reading;

constexpr int kReadings = 20;
constexpr double kGoal = 3.0;
constexpr int kRuns = 3;
// Time of frame 0. Frame f is stamped k0907 + f, because InfluxDB keeps one point per series and
// time: frames sharing a time would overwrite each other and the count would fall short.
constexpr int64_t k0907 = 1483607220;

// The channel table and the readings made from it. Values depend on the frame and channel numbers
// alone, so the importer and the sink get the same points without storing them. Readings point
// into channels, so the Station must outlive them.
struct Station {
  Station() {
    for (int c = 0; c < kReadings; ++c) {
      const std::string name = "CHANNEL " + std::to_string(c);
      channels[c].number = static_cast<uint8_t>(c);
      channels[c].name_length = static_cast<uint8_t>(name.size());
      // copy writes no terminating zero; name_length tells where the name ends.
      name.copy(channels[c].name, name.size());
      channels[c].unit = 'V';
    }
  }
  void Frame(int frame, Reading* readings) const {
    for (int c = 0; c < kReadings; ++c) {
      // Frame 1, channel 2 gives raw 7 + 26 = 33 and the value 33 * 0.0625 - 3.5 = -1.4375.
      const auto raw = static_cast<uint8_t>((frame * 7 + c * 13) % 256);
      readings[c] = {&channels[c], raw, statfeed::LimitState::kNormal, raw * 0.0625f - 3.5f};
    }
  }
  Channel channels[kReadings];
};

class Quiet : public statfeed::Reporter {
 public:
  // Goes to standard error, which keeps the sink's messages out of the figure lines on standard
  // output.
  void Report(std::string_view line) override {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  }
};

// Processor seconds of a process so far (user and system), from /proc.
double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The program name in parentheses may itself hold blanks or parentheses, so splitting starts
  // after the last ")". The + 2 also skips the blank, which makes the first field read number 3 of
  // the stat line.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  // Fields 14 and 15 are the user and system time in clock ticks; the ones before are read only to
  // get past them.
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i >= 14) ticks += std::stod(field);
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// RUSAGE_SELF adds up all threads of this process but not its children, so an influx importer
// started by TimeRun is not counted here.
double OwnCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The count is column 1 of the first row, after the time in column 0. An answer that is not JSON,
// or an empty database whose result has no series, makes a lookup throw and gives -1, which never
// equals the expected total.
int64_t CountIn(const statfeed::testing::InfluxdProcess& influxd, const std::string& db) {
  const nlohmann::json answer = nlohmann::json::parse(
      influxd.Query("SELECT count(value) FROM telemetry", db), nullptr, false);
  try {
    return answer.at("results").at(0).at("series").at(0).at("values").at(0).at(1).get<int64_t>();
  } catch (const nlohmann::json::exception&) {
    return -1;
  }
}

// A negative seconds marks a failed run, so the early returns in RunSink need no other signal.
struct Timed {
  double seconds = -1;
  double own_cpu = 0;
  double influxd_cpu = 0;
};

// The importer's file: the database made first, then every point.
std::string ImportFile(const std::string& dir, const std::string& db, int frames) {
  const Station station;
  statfeed::LineFormatter format("");
  format.TablesChanged(station.channels, kReadings);
  statfeed::TextBuffer text;
  text.Append("# DDL\nCREATE DATABASE " + db + "\n# DML\n# CONTEXT-DATABASE: " + db + "\n");
  Reading readings[kReadings];
  for (int frame = 0; frame < frames; ++frame) {
    station.Frame(frame, readings);
    format.Telemetry(k0907 + frame, readings, kReadings, &text);
  }
  const std::string path = dir + "/" + db + ".txt";
  std::ofstream(path, std::ios::binary)
      .write(text.data(), static_cast<std::streamsize>(text.size()));
  return path;
}

// The file is written before TimeRun starts its clock, so making the lines costs the importer
// nothing. own_cpu stays 0, as the work is done in a child process.
Timed RunImporter(const statfeed::testing::InfluxdProcess& influxd, const std::string& dir,
                  const std::string& db, int frames) {
  const std::string file = ImportFile(dir, db, frames);
  // The text after the last colon: a URL ending in ":8086" gives "8086".
  const std::string port = influxd.url().substr(influxd.url().rfind(':') + 1);
  Timed timed;
  const double cpu = CpuSeconds(influxd.pid());
  timed.seconds = bench::TimeRun(dir, {"influx", "-host", "127.0.0.1", "-port", port, "-import",
                                       "-path=" + file, "-precision=ns"});
  timed.influxd_cpu = CpuSeconds(influxd.pid()) - cpu;
  std::remove(file.c_str());
  return timed;
}

// Unlike the importer's time, this one includes making the readings and formatting them. The
// database is created before the clock and the processor baselines are taken, so that query is
// left out.
Timed RunSink(const statfeed::testing::InfluxdProcess& influxd, const std::string& db, int frames,
              int connections) {
  influxd.Query("CREATE DATABASE " + db);
  statfeed::Checkpoint checkpoint;
  std::string error;
  checkpoint.Open({""}, &error);
  Quiet reporter;
  statfeed::InfluxTarget target;
  target.url = influxd.url();
  target.database = db;
  statfeed::OutboxSettings settings;
  settings.connections = connections;
  // 5000 matches the importer's batch size; changing it would make the comparison uneven.
  const statfeed::BatchLimits limits{5000, size_t{8} << 20, std::chrono::milliseconds(1000)};
  const Station station;
  Timed timed;
  const double cpu = CpuSeconds(influxd.pid());
  const double own = OwnCpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  auto sink =
      statfeed::InfluxSink::Open(target, limits, settings, "", &checkpoint, &reporter, &error);
  if (sink == nullptr) return timed;
  sink->TablesChanged(station.channels, kReadings);
  Reading readings[kReadings];
  for (int frame = 0; frame < frames; ++frame) {
    station.Frame(frame, readings);
    if (sink->Telemetry(k0907 + frame, readings, kReadings, {0, int64_t{frame} * 47}) != 0)
      return timed;
  }
  // Close belongs inside the timed span, since points may still be on their way when the loop
  // ends. If it fails, seconds stays -1.
  if (sink->Close() != 0) return timed;
  timed.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  timed.own_cpu = OwnCpuSeconds() - own;
  timed.influxd_cpu = CpuSeconds(influxd.pid()) - cpu;
  return timed;
}

// Returns a whole run rather than a median for each field, so the processor times belong to the
// seconds shown beside them. One failed run is returned at once and fails the group. Needs at
// least one run.
Timed MedianOf(std::vector<Timed> runs) {
  std::vector<double> seconds;
  for (const Timed& run : runs) {
    if (run.seconds < 0) return run;
    seconds.push_back(run.seconds);
  }
  const double median = bench::Median(seconds);
  // Exact comparison works because the median of an odd count is one of the values: 4.1, 3.9 and
  // 4.6 find the run of 4.1. With an even kRuns the average may match no run, and the first would
  // be returned.
  for (const Timed& run : runs)
    if (run.seconds == median) return run;
  return runs[0];
}

}  // namespace

int main(int argc, char** argv) {
  const int points = argc > 1 ? std::atoi(argv[1]) : 1000000;
  // Points are rounded down to whole frames, with at least one: 1005 points become 50 frames and a
  // total of 1000, while 7 become one frame of 20.
  const int frames = std::max(1, points / kReadings);
  const int64_t total = int64_t{frames} * kReadings;
  statfeed::testing::InfluxdProcess influxd;
  std::string error;
  if (influxd.Start(&error) != 0) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  statfeed::testing::TempDir dir;
  std::printf("%lld points of %d readings a frame, %ld cores, influxd at %s\n",
              static_cast<long long>(total), kReadings, sysconf(_SC_NPROCESSORS_ONLN),
              influxd.url().c_str());
  std::vector<Timed> importer, one, four;
  int status = 0;
  for (int run = 0; run < kRuns; ++run) {
    const std::string n = std::to_string(run);
    // The run number in the name gives every run an empty database, so CountIn sees the points of
    // that run alone.
    importer.push_back(RunImporter(influxd, dir.path(), "imported" + n, frames));
    one.push_back(RunSink(influxd, "one" + n, frames, 1));
    four.push_back(RunSink(influxd, "four" + n, frames, 4));
    for (const char* db : {"imported", "one", "four"}) {
      const int64_t count = CountIn(influxd, db + n);
      std::printf("run %d: %s holds %lld points\n", run, (db + n).c_str(),
                  static_cast<long long>(count));
      // A wrong count does not stop the runs; the figures are still printed and the exit status is
      // 1.
      if (count != total) status = 1;
    }
    std::printf("run %d: importer %.2f s, 1 connection %.2f s, 4 connections %.2f s\n", run,
                importer.back().seconds, one.back().seconds, four.back().seconds);
  }
  const Timed anchor = MedianOf(importer), single = MedianOf(one), several = MedianOf(four);
  // Also keeps the divisions below away from zero and from the -1 of a failed run.
  if (anchor.seconds <= 0 || single.seconds <= 0 || several.seconds <= 0) return 1;
  const double anchor_rate = static_cast<double>(total) / anchor.seconds;
  const auto rate = [&](const Timed& t) { return static_cast<double>(total) / t.seconds; };
  const std::string anchor_text = bench::Format("influx -import %.0f points/s", anchor_rate);
  bench::PrintFigure({"into influxd, 5,000-point batches, 1 connection",
                      bench::Format("%.0f points/s", rate(single)), anchor_text,
                      bench::Format("%.2f", rate(single) / anchor_rate)});
  // With equal totals this is the importer's time over the sink's: 12 s against 3 s gives 4.00,
  // which meets the goal of 3.
  const double ratio = rate(several) / anchor_rate;
  const bool met = ratio >= kGoal;
  bench::PrintFigure({"into influxd, 5,000-point batches, 4 connections",
                      bench::Format("%.0f points/s", rate(several)), anchor_text,
                      bench::Format("%.2f", ratio), bench::Format("at least %.0f", kGoal),
                      bench::Judge(met)});
  // The last cell sets statfeed's processor time against influxd's: 0.5 s beside 8 s prints 1/16.
  // The floor of 0.001 s avoids dividing by zero in very short runs.
  bench::PrintFigure(
      {"into influxd, 4 connections: processor time",
       bench::Format("statfeed %.2f s, influxd %.2f s", several.own_cpu, several.influxd_cpu),
       bench::Format("importer run: influxd %.2f s", anchor.influxd_cpu),
       bench::Format("1/%.0f", several.influxd_cpu / std::max(0.001, several.own_cpu))});
  // A missed goal must not hide a wrong count, so 2 replaces only a status of 0.
  if (status == 0 && !met) status = 2;
  return status;
}
