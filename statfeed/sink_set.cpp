/*
 * Fans the feed's calls out to the run's sinks, so that several of them look like one. Calls that
 * carry a point go through Each, which asks Has whether a sink already kept that position and
 * leaves the sink out if so. Table changes, link counts, flushes and closes do not ask, nor do
 * live events, and they reach every member. A sink that fails does not keep the others from their
 * call: its failure only turns the common result into -1.
 */
#include "statfeed/sink_set.h"

namespace statfeed {

void SinkSet::Add(std::unique_ptr<PointSink> sink, int checkpoint_sink) {
  members_.push_back({std::move(sink), checkpoint_sink});
}

bool SinkSet::Has(Member& member, SourcePosition at) {
  if (member.checkpoint_sink == kNoCheckpoint) return false;
  if (member.source != at.source) {
    // The checkpoint is asked only when the source changes, so the limit stays as first found
    // while points of one source follow each other.
    member.source = at.source;
    member.skip_below = checkpoint_->SkipOffset(member.checkpoint_sink, at.source);
  }
  // An offset equal to the limit counts as kept: with skip_below 2000, a point at 2000 is left out
  // and one at 2100 goes through.
  return at.offset <= member.skip_below;
}

template <class Call>
int SinkSet::Each(SourcePosition at, Call call) {
  int status = 0;
  for (Member& member : members_) {
    if (Has(member, at)) continue;
    if (call(*member.sink) != 0) status = -1;
  }
  return status;
}

int SinkSet::TablesChanged(const Channel* defined, int count) {
  int status = 0;
  for (Member& member : members_)
    if (member.sink->TablesChanged(defined, count) != 0) status = -1;
  return status;
}

int SinkSet::Telemetry(int64_t stamp, const Reading* readings, int count, SourcePosition at) {
  return Each(at, [&](PointSink& sink) { return sink.Telemetry(stamp, readings, count, at); });
}

int SinkSet::Recorded(int64_t stamp, int set, const Reading* readings, int count,
                      SourcePosition at) {
  return Each(at, [&](PointSink& sink) { return sink.Recorded(stamp, set, readings, count, at); });
}

int SinkSet::Bulletin(TextLine line, std::string_view text, int64_t stamp_ns, SourcePosition at) {
  return Each(at, [&](PointSink& sink) { return sink.Bulletin(line, text, stamp_ns, at); });
}

int SinkSet::Calibration(int received, int local, int64_t stamp, SourcePosition at) {
  return Each(at, [&](PointSink& sink) { return sink.Calibration(received, local, stamp, at); });
}

int SinkSet::Event(const StationEvent& event, SourcePosition at) {
  const auto call = [&](PointSink& sink) { return sink.Event(event, at); };
  if (!event.live) return Each(at, call);
  // Nothing in the capture makes a live event again: no earlier run can have it.
  int status = 0;
  for (Member& member : members_)
    if (call(*member.sink) != 0) status = -1;
  return status;
}

int SinkSet::Link(const LinkCounts& counts, SourcePosition at) {
  int status = 0;
  for (Member& member : members_)
    if (member.sink->Link(counts, at) != 0) status = -1;
  return status;
}

int SinkSet::Flush() {
  int status = 0;
  for (Member& member : members_)
    if (member.sink->Flush() != 0) status = -1;
  return status;
}

int SinkSet::Close() {
  int status = 0;
  for (Member& member : members_)
    if (member.sink->Close() != 0) status = -1;
  return status;
}

}  // namespace statfeed
