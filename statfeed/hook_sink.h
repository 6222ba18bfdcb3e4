// The events as runs of the operator's program (--on-limit): a sink that makes each event a
// job of the hook runner, keyed by its channel (the link's events share one key), with the
// event in environment variables and never in the arguments:
//   STATFEED_EVENT    LIMIT, STALE, STALE_END, DEVICE_LOST, DEVICE_BACK
//   STATFEED_TIME     2027-01-15T08:00:00Z        STATFEED_STAMP  seconds since 1970 UTC
//   STATFEED_TEXT     the events file's line
//   STATFEED_STATION  the --station name, when given
// a limit event also:
//   STATFEED_CHANNEL  22                          STATFEED_NAME   PANEL TEMP (UTF-8)
//   STATFEED_VALUE    61.2 (as the screen shows it)  STATFEED_RAW  the raw byte
//   STATFEED_UNIT     C (empty for none)          STATFEED_LIMIT  60 (the limit crossed)
//   STATFEED_STATE    above                       STATFEED_WAS    normal
//   STATFEED_CROSSED  high or low
// STALE and its end: STATFEED_QUIET (seconds without telemetry); the device events:
// STATFEED_DEVICE. The runner adds STATFEED_SUPPRESSED.
//
// It is a sink of the checkpoint like the others, so that a restarted run does not run the
// program again for the events it ran it for.
#ifndef STATFEED_HOOK_SINK_H_
#define STATFEED_HOOK_SINK_H_

#include <memory>
#include <string>
#include <vector>

#include "statfeed/checkpoint.h"
#include "statfeed/completion.h"
#include "statfeed/hook_runner.h"

namespace statfeed {

// The variables of event, "NAME=value" each.
std::vector<std::string> HookVariables(const StationEvent& event, std::string_view station);

class HookSink : public PointSink {
 public:
  HookSink(std::unique_ptr<HookRunner> runner, std::string_view station, Checkpoint* checkpoint,
           Reporter* reporter);

  int checkpoint_sink() const { return sink_; }
  const HookRunner& runner() const { return *runner_; }

  int TablesChanged(const Channel*, int) override { return 0; }
  int Telemetry(int64_t, const Reading*, int, SourcePosition at) override { return Begin(at); }
  int Recorded(int64_t, int, const Reading*, int, SourcePosition at) override {
    return Begin(at);
  }
  int Bulletin(TextLine, std::string_view, int64_t, SourcePosition at) override {
    return Begin(at);
  }
  int Calibration(int, int, int64_t, SourcePosition at) override { return Begin(at); }
  int Event(const StationEvent& event, SourcePosition at) override;
  int Flush() override;
  int Close() override;

 private:
  int Begin(SourcePosition at);
  void Acknowledge();

  std::unique_ptr<HookRunner> runner_;
  std::string station_;
  Checkpoint* checkpoint_;
  Reporter* reporter_;
  int sink_ = -1;
  Completion completion_;
  bool posted_ = false;  // a run of the program waits to be acknowledged
};

}  // namespace statfeed

#endif  // STATFEED_HOOK_SINK_H_
