// The sinks of a run behind the one PointSink the feed calls: each call goes to every sink
// but those that have its position already from an earlier run (the checkpoint says which).
#ifndef STATFEED_SINK_SET_H_
#define STATFEED_SINK_SET_H_

#include <memory>
#include <vector>

#include "statfeed/checkpoint.h"

namespace statfeed {

class SinkSet : public PointSink {
 public:
  explicit SinkSet(const Checkpoint* checkpoint) : checkpoint_(checkpoint) {}

  // sink is the sink's id in the checkpoint; kNoCheckpoint for a sink that keeps nothing
  // across runs (the web view), which gets every call.
  static constexpr int kNoCheckpoint = -1;
  void Add(std::unique_ptr<PointSink> sink, int checkpoint_sink);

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

 private:
  struct Member {
    std::unique_ptr<PointSink> sink;
    int checkpoint_sink;
    uint32_t source = UINT32_MAX;  // the source skip_below was looked up for
    int64_t skip_below = 0;
  };
  // Whether member has the point at `at` already.
  bool Has(Member& member, SourcePosition at);
  template <class Call>
  int Each(SourcePosition at, Call call);

  const Checkpoint* checkpoint_;
  std::vector<Member> members_;
};

}  // namespace statfeed

#endif  // STATFEED_SINK_SET_H_
