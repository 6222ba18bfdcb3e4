// A feeder for the tests that kill it: reads a capture of the tests' own (one frame of the
// test station per 100-byte record, "F" and the frame number) from where the state says, and
// writes it to a line protocol file, a CSV file and InfluxDB through the real sinks, the sink
// set and the checkpoint, as statfeed will.
//
// Usage: statfeed_sink_driver STATE CAPTURE LINE_FILE CSV_FILE INFLUX_URL DATABASE [PACE_MS]
// PACE_MS: a pause after each frame (and no flush), so that a test can kill it midway. Exit status
// 0 when everything is acknowledged, 1 on a failure (told on standard error).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "statfeed/csv_format.h"
#include "statfeed/file_sink.h"
#include "statfeed/influx_sink.h"
#include "statfeed/line_format.h"
#include "statfeed/sink_set.h"
#include "statfeed/test_station.h"

namespace {

using namespace statfeed;

class ToStandardError : public Reporter {
 public:
  void Report(std::string_view line) override {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  }
};

// Small blocks, written and acknowledged every few frames, most of them between two saves of
// the state: a kill leaves the files longer than the state says.
constexpr size_t kBlock = 4096;

int Fail(const std::string& message) {
  std::fprintf(stderr, "statfeed_sink_driver: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7 && argc != 8) return Fail("usage: STATE CAPTURE LINE CSV URL DATABASE [PACE_MS]");
  const std::string capture = argv[2];
  const int pace_ms = argc == 8 ? std::atoi(argv[7]) : 0;
  ToStandardError reporter;
  Checkpoint checkpoint;
  std::string error;
  if (checkpoint.Open({argv[1]}, &error) != 0) return Fail(error);
  const int fd = open(capture.c_str(), O_RDONLY | O_CLOEXEC);
  SourceIdentity identity;
  if (fd < 0 || IdentifySource(fd, &identity) != 0) return Fail("cannot read " + capture);
  const uint32_t source = checkpoint.AddSource(capture, identity);

  SinkSet sinks(&checkpoint);
  auto line = FileSink::Open(std::string("line:") + argv[3], argv[3],
                             std::make_unique<LineFormatter>("HOME"), &checkpoint, &reporter,
                             &error, kBlock);
  if (line == nullptr) return Fail(error);
  auto csv =
      FileSink::Open(std::string("csv:") + argv[4], argv[4], std::make_unique<CsvFormatter>(','),
                     &checkpoint, &reporter, &error, kBlock);
  if (csv == nullptr) return Fail(error);
  InfluxTarget target;
  target.url = argv[5];
  target.database = argv[6];
  BatchLimits limits;
  limits.max_points = 100;
  auto influx =
      InfluxSink::Open(target, limits, OutboxSettings{}, "HOME", &checkpoint, &reporter, &error);
  if (influx == nullptr) return Fail(error);
  const int line_id = line->checkpoint_sink(), csv_id = csv->checkpoint_sink();
  const int influx_id = influx->checkpoint_sink();
  sinks.Add(std::move(line), line_id);
  sinks.Add(std::move(csv), csv_id);
  sinks.Add(std::move(influx), influx_id);

  const testing::Station station;
  sinks.TablesChanged(station.channels, testing::kStationChannels);
  char record[testing::kFrameBytes];
  for (int64_t at = checkpoint.StartOffset(source);
       pread(fd, record, sizeof record, at) == static_cast<ssize_t>(sizeof record);
       at += testing::kFrameBytes) {
    if (station.Frame(sinks, source, std::atoi(record + 1)) != 0) return Fail("a sink failed");
    if (pace_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pace_ms));
  }
  return sinks.Close() == 0 ? 0 : Fail("a sink failed at the end");
}
