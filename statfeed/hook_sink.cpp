/*
 * Turns station events into jobs for the hook runner and keeps the checkpoint informed of the
 * positions passed. Other points start no program; they just move the position on through Begin,
 * which acknowledges what is complete. Event does the same first and then posts its job, so an
 * acknowledgement made there covers earlier positions. The flag posted_ carries over to the next
 * acknowledgement whether the state must be saved at once.
 */
#include "statfeed/hook_sink.h"

#include "statfeed/event_text.h"
#include "statfeed/point_text.h"
#include "statfeed/utc_text.h"

namespace statfeed {

namespace {

// The value goes in as it is, without quoting: NAME and PANEL TEMP give "STATFEED_NAME=PANEL
// TEMP".
void Add(std::vector<std::string>* variables, const char* name, std::string_view value) {
  std::string variable = "STATFEED_";
  variable += name;
  variable += '=';
  variable += value;
  variables->push_back(std::move(variable));
}

// For limit events only: the reading's channel is used without a check for null.
void AddLimitVariables(const StationEvent& event, std::vector<std::string>* variables) {
  const Reading& reading = event.reading;
  const Channel& channel = *reading.channel;
  Add(variables, "CHANNEL", std::to_string(channel.number));
  Add(variables, "NAME", NameText(channel.Name()));
  Add(variables, "VALUE", ScreenValueText(reading.value, channel));
  Add(variables, "RAW", std::to_string(reading.raw));
  Add(variables, "UNIT", UnitText(channel.unit));
  std::string limit;
  AppendFloat(event.Limit(), &limit);
  Add(variables, "LIMIT", limit);
  Add(variables, "STATE", LimitStateName(reading.limit));
  Add(variables, "WAS", LimitStateName(event.was));
  Add(variables, "CROSSED", LimitEdgeName(event.edge));
}

}  // namespace

std::vector<std::string> HookVariables(const StationEvent& event, std::string_view station) {
  std::vector<std::string> variables;
  Add(&variables, "EVENT", EventKindName(event.kind));
  char time[kUtcTextSize];
  // Rfc3339Time returns the length of the text, which bounds the view over the buffer.
  Add(&variables, "TIME", std::string_view(time, static_cast<size_t>(Rfc3339Time(event.stamp, 0, time))));
  Add(&variables, "STAMP", std::to_string(event.stamp));
  Add(&variables, "TEXT", EventLine(event));
  // Without a station name the variable is absent, not empty.
  if (!station.empty()) Add(&variables, "STATION", station);
  switch (event.kind) {
    case EventKind::kLimit:
      AddLimitVariables(event, &variables);
      break;
    case EventKind::kStale:
    case EventKind::kStaleEnd:
      Add(&variables, "QUIET", std::to_string(event.quiet_seconds));
      break;
    case EventKind::kDeviceLost:
    case EventKind::kDeviceBack:
      Add(&variables, "DEVICE", event.device);
      break;
  }
  return variables;
}

HookSink::HookSink(std::unique_ptr<HookRunner> runner, std::string_view station,
                   Checkpoint* checkpoint, Reporter* reporter)
    : runner_(std::move(runner)), station_(station), checkpoint_(checkpoint), reporter_(reporter) {
  // What it has done cannot be undone: a restart passes over it, as over a file's lines.
  sink_ = checkpoint_->AddSink("on-limit", true, nullptr);
}

void HookSink::Acknowledge() {
  if (completion_.done().empty()) return;
  // There is no output file, so the length is 0 and there is no format state to resume.
  checkpoint_->Acknowledged(sink_, completion_.done(), 0, "");
  completion_.Taken();
  // A run of the program cannot be taken back: kept at once, a restart does not run it again.
  const bool now = posted_;
  posted_ = false;
  std::string error;
  if (checkpoint_->Save(now, &error) != 0) reporter_->Report(error);
}

// Returns 0 in every case, which is why Event can ignore the result; a failed save is just
// reported.
int HookSink::Begin(SourcePosition at) {
  if (completion_.Begin(at)) Acknowledge();
  return 0;
}

int HookSink::Event(const StationEvent& event, SourcePosition at) {
  Begin(at);
  HookRunner::Job job;
  if (event.kind == EventKind::kLimit) {
    // Channel 22 gets the key "channel 22", so channels do not hold each other back. The other
    // kinds share "link": a device that comes back within the interval of its loss has its job
    // held.
    job.key = "channel " + std::to_string(event.reading.channel->number);
    job.label = std::to_string(event.reading.channel->number) + " " +
                NameText(event.reading.channel->Name()) + " " +
                std::string(LimitStateWords(event.reading.limit));
  } else {
    job.key = "link";
    job.label = std::string(EventKindName(event.kind));
  }
  job.variables = HookVariables(event, station_);
  runner_->Post(std::move(job));
  // Set when the job is handed over, not when the program has ended; acknowledging does not wait
  // for the run.
  posted_ = true;
  return 0;
}

int HookSink::Flush() {
  // Completes the last position too, so that its event is among those acknowledged.
  completion_.Finish();
  Acknowledge();
  return 0;
}

int HookSink::Close() {
  // Acknowledged and saved before the runner is closed, which may wait for several runs, each up
  // to its timeout.
  Flush();
  runner_->Close();
  return 0;
}

}  // namespace statfeed
