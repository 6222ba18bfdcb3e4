/*
 * Builds a run's sinks from its options: the file sinks in the order given, then the database sink
 * if asked for, then the event sinks. They share one checkpoint and one reporter, and the file and
 * database sinks join the set under their ids in the checkpoint. The first failure ends the build
 * with nullptr, and the set made so far is destroyed with the sinks it owns.
 */
#include "statfeed/run_sinks.h"

#include <filesystem>

#include "statfeed/csv_format.h"
#include "statfeed/event_sinks.h"
#include "statfeed/file_sink.h"
#include "statfeed/influx_sink.h"
#include "statfeed/jsonl_format.h"
#include "statfeed/line_format.h"

namespace statfeed {

namespace {

const char* FormatName(OutputFormat format) {
  switch (format) {
    case OutputFormat::kLine:
      return "line";
    case OutputFormat::kJsonl:
      return "jsonl";
    case OutputFormat::kCsv:
      return "csv";
  }
  // The switch has no default, so a compiler can warn of a format left out; only a value outside
  // the enumeration gets here.
  return "line";
}

std::unique_ptr<PointFormatter> MakeFormatter(const Options& options, OutputFormat format) {
  switch (format) {
    case OutputFormat::kJsonl:
      return std::make_unique<JsonLinesFormatter>(options.station);
    case OutputFormat::kCsv:
      return std::make_unique<CsvFormatter>(options.separator);
    // Leaves the switch for the return below, which so serves the line format and any value
    // outside the enumeration.
    case OutputFormat::kLine:
      break;
  }
  return std::make_unique<LineFormatter>(options.station);
}

// The key a file sink has in the state: its format and the file's absolute path, so that the
// same output is known again from another working directory.
std::string SinkKey(const OutputRequest& out) {
  std::string path = out.path;
  // A lone "-" is kept as it is: made absolute, it would turn into a file name in the working
  // directory.
  if (path != "-") {
    std::error_code failed;
    const std::filesystem::path absolute = std::filesystem::absolute(path, failed);
    // Normalised as text only, without following links: in /data, out/../a.csv as CSV gives the
    // key csv:/data/a.csv. If absolute() fails, the path stays as given.
    if (!failed) path = absolute.lexically_normal().string();
  }
  return std::string(FormatName(out.format)) + ":" + path;
}

}  // namespace

std::unique_ptr<SinkSet> MakeRunSinks(const Options& options, Checkpoint* checkpoint,
                                      Reporter* reporter, const char* (*getenv)(const char*),
                                      std::string* error, std::vector<InfluxSink*>* databases) {
  auto sinks = std::make_unique<SinkSet>(checkpoint);
  for (const OutputRequest& out : options.outputs) {
    auto sink = FileSink::Open(SinkKey(out), out.path, MakeFormatter(options, out.format),
                               checkpoint, reporter, error);
    if (sink == nullptr) return nullptr;
    // Read before the move below, which leaves sink null.
    const int id = sink->checkpoint_sink();
    sinks->Add(std::move(sink), id);
  }
  if (options.influx) {
    // A copy, because options is const and the credentials are filled in here.
    InfluxTarget target = options.target;
    if (LoadCredentials(options.credentials_file, getenv, &target.credentials, error) != 0)
      return nullptr;
    auto sink = InfluxSink::Open(target, BatchLimits{}, OutboxSettings{}, options.station,
                                 checkpoint, reporter, error);
    if (sink == nullptr) return nullptr;
    // The set becomes the owner, so this plain pointer must not be used once the set is gone.
    if (databases != nullptr) databases->push_back(sink.get());
    const int id = sink->checkpoint_sink();
    sinks->Add(std::move(sink), id);
  }
  if (AddEventSinks(options.events, options.station, checkpoint, sinks.get(), reporter, error) != 0)
    return nullptr;
  return sinks;
}

}  // namespace statfeed
