// Watches the limit state of every channel in the telemetry on its way to the sinks, and tells
// them of each change as a limit event, at the position of the frame that settled it.
//
// A state counts once `persistence` readings in a row have it (1: at once), so that one noisy
// reading pages nobody; the event carries the last of them. A channel starts as normal, so
// a first reading out of its limits is an event; a channel without limits ("none") has no
// events, and keeps what it had for when it has limits again. Recorded data is history, not
// the station's state now: it makes no events.
//
// The states are kept in the state file (section "limit_states"), as of the frames every sink
// has: a restarted run reads on from there, so it neither repeats nor misses an event.
//   "limit_states": {"channels": [[CHANNEL, "counted", "candidate", RUN], ...]}
// for each channel whose state is not a settled normal: the state counted, the one seen last
// and how many readings in a row have had it.
#ifndef STATFEED_LIMIT_WATCH_H_
#define STATFEED_LIMIT_WATCH_H_

#include <array>
#include <deque>
#include <mutex>
#include <string>

#include "statfeed/checkpoint.h"

namespace statfeed {

class LimitWatch : public PointSink, private StateSection {
 public:
  static constexpr int kChannels = 60;

  // Every call goes on to next, events after the frame's own call. persistence is 1 or more.
  LimitWatch(PointSink* next, int persistence, Checkpoint* checkpoint);

  // Takes up the states the checkpoint read. 0, or -1 with a message in *error when the state
  // file's section is not one of ours.
  int Open(std::string* error);

  // The position of the last call, for the live events that come between frames.
  SourcePosition last_position() const { return last_at_; }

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
  struct ChannelState {
    LimitState counted = LimitState::kNormal;
    LimitState candidate = LimitState::kNormal;
    uint16_t run = 0;  // readings in a row of candidate, while it is not counted
    bool operator==(const ChannelState&) const = default;
  };
  using States = std::array<ChannelState, kChannels>;
  struct Snapshot {
    SourcePosition at;
    States states;
  };

  // The reading's step; true when it changed the channel's state, with *event set when that
  // settled a new state.
  bool Step(const Reading& reading, int64_t stamp, StationEvent* event, bool* settled);
  std::string Saved(const std::function<int64_t(uint32_t)>& acknowledged) override;

  PointSink* next_;
  int persistence_;
  Checkpoint* checkpoint_;
  SourcePosition last_at_;
  States states_;
  std::mutex saved_mutex_;      // the snapshots, against the checkpoint's saves
  States saved_;                // as of the last snapshot every sink has
  std::deque<Snapshot> taken_;  // after that, oldest first
};

}  // namespace statfeed

#endif  // STATFEED_LIMIT_WATCH_H_
