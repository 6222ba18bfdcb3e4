/*
 * Formats each record as text into one buffer and hands the buffer to the outbox in batches. Every
 * record takes the same path: Begin, which may first send what has gathered, then the formatter,
 * then Wrote to count the points. Flush sends the remainder, and Close also drains and stops the
 * outbox and saves the checkpoint.
 */
#include "statfeed/influx_sink.h"

namespace statfeed {

// The target is checked first, so a bad one registers nothing. AddSink must come before the
// outbox, which is given the sink number. checkpoint and reporter are kept as plain pointers and
// have to outlive the sink.
std::unique_ptr<InfluxSink> InfluxSink::Open(const InfluxTarget& target, const BatchLimits& limits,
                                             const OutboxSettings& settings,
                                             std::string_view station, Checkpoint* checkpoint,
                                             Reporter* reporter, std::string* error) {
  if (CheckTarget(target, error) != 0) return nullptr;
  std::unique_ptr<InfluxSink> sink(new InfluxSink(limits, station));
  sink->sink_ = checkpoint->AddSink(TargetKey(target), true, nullptr);
  sink->checkpoint_ = checkpoint;
  sink->reporter_ = reporter;
  sink->outbox_ = std::make_unique<Outbox>(target, settings, checkpoint, sink->sink_, reporter);
  return sink;
}

// Leaves outbox_ null; Open sets it before anyone gets the sink, and the other methods rely on
// that.
InfluxSink::InfluxSink(const BatchLimits& limits, std::string_view station)
    : limits_(limits), format_(station) {}

InfluxSink::~InfluxSink() = default;

int InfluxSink::Begin(SourcePosition at) {
  if (outbox_->failed()) return -1;
  if (completion_.Begin(at)) {
    // The limits are tested before the new record is written, so they trigger a send and are no
    // hard ceiling: 4990 points plus 30 more make 5020. The age counts only with points present,
    // as first_point_ means nothing before.
    const bool full =
        batch_.points >= limits_.max_points || body_.size() >= limits_.max_bytes ||
        (batch_.points > 0 && std::chrono::steady_clock::now() - first_point_ >= limits_.max_age);
    if (full && Send() != 0) return -1;
  }
  // Comes after a possible Send, so that the offset refers to the new, empty body. Consecutive
  // records at one position share an entry.
  if (batch_.frames.empty() || !(batch_.frames.back().at == at))
    batch_.frames.push_back({body_.size(), at});
  return 0;
}

void InfluxSink::Wrote(int points) {
  // Tested before the count grows; a record that gave no points does not start the clock.
  if (batch_.points == 0 && points > 0) first_point_ = std::chrono::steady_clock::now();
  batch_.points += points;
}

// Hands the batch of every complete position over; the pending frame starts the next one.
int InfluxSink::Send() {
  batch_.done = completion_.done();
  completion_.Taken();
  // Positions whose records produced no text are still submitted.
  if (batch_.done.empty() && body_.empty()) return 0;
  batch_.body.assign(body_.data(), body_.size());
  body_.Clear();
  const int status = outbox_->Submit(std::move(batch_));
  // Resets the moved-from batch, points and frames included, whether or not Submit succeeded.
  batch_ = Batch{};
  return status;
}

int InfluxSink::TablesChanged(const Channel* defined, int count) {
  format_.TablesChanged(defined, count);
  return outbox_->failed() ? -1 : 0;
}

int InfluxSink::Telemetry(int64_t stamp, const Reading* readings, int count, SourcePosition at) {
  // Must precede the formatting, since it may clear body_ and notes its size as the frame's start.
  if (Begin(at) != 0) return -1;
  Wrote(format_.Telemetry(stamp, readings, count, &body_));
  return 0;
}

int InfluxSink::Recorded(int64_t stamp, int set, const Reading* readings, int count,
                         SourcePosition at) {
  if (Begin(at) != 0) return -1;
  Wrote(format_.Recorded(stamp, set, readings, count, &body_));
  return 0;
}

int InfluxSink::Bulletin(TextLine line, std::string_view text, int64_t stamp_ns,
                         SourcePosition at) {
  if (Begin(at) != 0) return -1;
  Wrote(format_.Bulletin(line, text, stamp_ns, &body_));
  return 0;
}

int InfluxSink::Calibration(int received, int local, int64_t stamp, SourcePosition at) {
  if (Begin(at) != 0) return -1;
  Wrote(format_.Calibration(received, local, stamp, &body_));
  return 0;
}

int InfluxSink::Event(const StationEvent& event, SourcePosition at) {
  if (Begin(at) != 0) return -1;
  Wrote(format_.Event(event, &body_));
  return 0;
}

int InfluxSink::Link(const LinkCounts& counts, SourcePosition at) {
  if (Begin(at) != 0) return -1;
  Wrote(format_.Link(counts, &body_));
  return 0;
}

int InfluxSink::Flush() {
  // Before Send, which reads done().
  completion_.Finish();
  return Send();
}

int InfluxSink::Close() {
  if (Flush() != 0) return -1;
  // The result of Drain is what the caller gets; Stop and the save run even when it failed, and a
  // failed save is only reported.
  const int status = outbox_->Drain();
  outbox_->Stop();
  std::string error;  // the last acknowledgements may wait for the interval: not at the end
  if (checkpoint_->Save(true, &error) != 0) reporter_->Report(error);
  return status;
}

// Does not flush, so text still in body_ is never submitted.
void InfluxSink::Abandon() { outbox_->Stop(); }

}  // namespace statfeed
