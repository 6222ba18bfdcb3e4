// A sink that writes the points to InfluxDB as line protocol, in batches of at most
// max_points points and max_bytes bytes (well under the server's 25 MB body limit), sent once
// full, once max_age old at a frame's end, and whenever the input pauses, so that a live point
// reaches the database well within a second. The batches go through an outbox.
#ifndef STATFEED_INFLUX_SINK_H_
#define STATFEED_INFLUX_SINK_H_

#include <chrono>
#include <memory>

#include "statfeed/completion.h"
#include "statfeed/line_format.h"
#include "statfeed/outbox.h"

namespace statfeed {

struct BatchLimits {
  int max_points = 5000;
  size_t max_bytes = size_t{4} << 20;
  std::chrono::milliseconds max_age{200};
};

class InfluxSink : public PointSink {
 public:
  // Registers with the checkpoint (under TargetKey) and starts the outbox. nullptr with a
  // message in *error when the target is not one to write to.
  static std::unique_ptr<InfluxSink> Open(const InfluxTarget& target, const BatchLimits& limits,
                                          const OutboxSettings& settings, std::string_view station,
                                          Checkpoint* checkpoint, Reporter* reporter,
                                          std::string* error);
  ~InfluxSink() override;

  int checkpoint_sink() const { return sink_; }
  const Outbox& outbox() const { return *outbox_; }

  int TablesChanged(const Channel* defined, int count) override;
  int Telemetry(int64_t stamp, const Reading* readings, int count, SourcePosition at) override;
  int Recorded(int64_t stamp, int set, const Reading* readings, int count,
               SourcePosition at) override;
  int Bulletin(TextLine line, std::string_view text, int64_t stamp_ns, SourcePosition at) override;
  int Calibration(int received, int local, int64_t stamp, SourcePosition at) override;
  int Event(const StationEvent& event, SourcePosition at) override;
  int Link(const LinkCounts& counts, SourcePosition at) override;
  int Flush() override;
  int Close() override;
  // Ends without waiting for what is not acknowledged (a later run sends it).
  void Abandon();
  // From any thread: a call waiting for the outbox, and Close, wait no more (they fail); what
  // is not acknowledged stays so.
  void Interrupt() { outbox_->Interrupt(); }

 private:
  InfluxSink(const BatchLimits& limits, std::string_view station);
  int Begin(SourcePosition at);
  void Wrote(int points);
  int Send();

  BatchLimits limits_;
  LineFormatter format_;
  int sink_ = -1;
  Checkpoint* checkpoint_ = nullptr;
  Reporter* reporter_ = nullptr;
  std::unique_ptr<Outbox> outbox_;
  TextBuffer body_;
  Batch batch_;
  Completion completion_;
  std::chrono::steady_clock::time_point first_point_{};
};

}  // namespace statfeed

#endif  // STATFEED_INFLUX_SINK_H_
