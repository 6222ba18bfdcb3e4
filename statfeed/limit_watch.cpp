/*
 * Finds lasting changes of limit state in the telemetry that passes through to the next sink.
 * Telemetry hands a frame on, runs each reading through Step, which counts repeats of a new state,
 * and sends the events that settle. When a frame changed a state and the checkpoint keeps state, a
 * copy of all states is queued with the frame's position, and Saved later picks the newest copy
 * the acknowledgements cover. Open has to come before the first frame, since it loads the states
 * and registers the section.
 */
#include "statfeed/limit_watch.h"

#include <nlohmann/json.hpp>

namespace statfeed {

namespace {

using nlohmann::json;
constexpr const char* kSection = "limit_states";

// "none" is not in the list, so a file that names it is refused: Step never stores that state. On
// false *state is left as it was.
bool StateOfName(const std::string& name, LimitState* state) {
  for (const LimitState s : {LimitState::kNormal, LimitState::kAbove, LimitState::kBelow,
                             LimitState::kFarAbove, LimitState::kFarBelow}) {
    if (LimitStateName(s) == name) {
      *state = s;
      return true;
    }
  }
  return false;
}

// The limit an event into `state` from `was` crossed.
LimitEdge EdgeOf(LimitState state, LimitState was) {
  // A return to normal crossed the limit the channel had been beyond, so there `was` decides:
  // normal from far below gives low. Otherwise the new state decides: below straight from above
  // gives low too.
  const LimitState beyond = state == LimitState::kNormal ? was : state;
  return beyond == LimitState::kBelow || beyond == LimitState::kFarBelow ? LimitEdge::kLow
                                                                         : LimitEdge::kHigh;
}

}  // namespace

LimitWatch::LimitWatch(PointSink* next, int persistence, Checkpoint* checkpoint)
    : next_(next), persistence_(persistence < 1 ? 1 : persistence), checkpoint_(checkpoint) {}

int LimitWatch::Open(std::string* error) {
  const std::string text = checkpoint_->SectionText(kSection);
  if (!text.empty()) {
    // With exceptions turned off, bad JSON gives a discarded value; at() throws on that, so broken
    // text and wrong fields both end in the catch below.
    const json section = json::parse(text, nullptr, false);
    try {
      for (const json& c : section.at("channels")) {
        const int channel = c.at(0).get<int>();
        ChannelState state;
        const int run = c.at(3).get<int>();
        if (channel < 0 || channel >= kChannels || run < 0 || run > UINT16_MAX ||
            !StateOfName(c.at(1).get<std::string>(), &state.counted) ||
            !StateOfName(c.at(2).get<std::string>(), &state.candidate))
          throw json::other_error::create(501, "no channel state", &c);
        state.run = static_cast<uint16_t>(run);
        states_[static_cast<size_t>(channel)] = state;
      }
    } catch (const json::exception&) {
      *error = "the state file's limit states are not statfeed's";
      return -1;
    }
  }
  // Until a snapshot is acknowledged, a save writes back the states read here, so saved_ is set
  // before the section is registered.
  saved_ = states_;
  if (checkpoint_->keeps_state()) checkpoint_->AddSection(kSection, this);
  return 0;
}

// With persistence 2 and normal counted, the readings above, far above, above give runs of 1, 1, 1
// and no event, as each new candidate restarts the count. One more above makes 2 and settles.
bool LimitWatch::Step(const Reading& reading, int64_t stamp, StationEvent* event, bool* settled) {
  *settled = false;
  // Leaves the run untouched, so above, none, above counts as two in a row.
  if (reading.limit == LimitState::kNone || reading.channel->number >= kChannels) return false;
  ChannelState& state = states_[reading.channel->number];
  const ChannelState before = state;
  if (reading.limit == state.counted) {
    state.candidate = state.counted;
    state.run = 0;
  } else {
    if (reading.limit != state.candidate) {
      state.candidate = reading.limit;
      state.run = 0;
    }
    // Stops at the top of the type's range; wrapping to 0 would lose the run.
    if (state.run < UINT16_MAX) ++state.run;
    if (state.run >= persistence_) {
      *event = StationEvent{};
      event->kind = EventKind::kLimit;
      event->stamp = stamp;
      event->reading = reading;
      event->was = state.counted;
      event->edge = EdgeOf(reading.limit, state.counted);
      state.counted = reading.limit;
      state.run = 0;
      *settled = true;
    }
  }
  // True for a run still being counted as well, so that a restart can go on from the middle of it.
  return !(state == before);
}

int LimitWatch::Telemetry(int64_t stamp, const Reading* readings, int count, SourcePosition at) {
  last_at_ = at;
  int status = next_->Telemetry(stamp, readings, count, at);
  bool changed = false;
  for (int i = 0; i < count; ++i) {
    StationEvent event;
    bool settled = false;
    // Step must stand first: after the || it would be skipped once changed is true, and later
    // channels would miss their reading.
    changed = Step(readings[i], stamp, &event, &settled) || changed;
    if (settled && next_->Event(event, at) != 0) status = -1;
  }
  // Without a kept state Open registers no section, and Saved would not be there to empty the
  // queue.
  if (changed && checkpoint_->keeps_state()) {
    std::lock_guard lock(saved_mutex_);
    taken_.push_back({at, states_});
  }
  return status;
}

std::string LimitWatch::Saved(const std::function<int64_t(uint32_t)>& acknowledged) {
  std::lock_guard lock(saved_mutex_);
  // The sinks acknowledge in order: the snapshots they all have are the oldest ones.
  while (!taken_.empty() && taken_.front().at.offset <= acknowledged(taken_.front().at.source)) {
    saved_ = taken_.front().states;
    taken_.pop_front();
  }
  json channels = json::array();
  for (int c = 0; c < kChannels; ++c) {
    const ChannelState& state = saved_[static_cast<size_t>(c)];
    // Open leaves a channel the file does not list at this same default.
    if (state == ChannelState{}) continue;
    channels.push_back({c, LimitStateName(state.counted), LimitStateName(state.candidate),
                        state.run});
  }
  return json{{"channels", channels}}.dump();
}

// The states are not reset: a channel's counted state and run carry over into the new tables.
int LimitWatch::TablesChanged(const Channel* defined, int count) {
  return next_->TablesChanged(defined, count);
}

int LimitWatch::Recorded(int64_t stamp, int set, const Reading* readings, int count,
                         SourcePosition at) {
  last_at_ = at;
  return next_->Recorded(stamp, set, readings, count, at);
}

int LimitWatch::Bulletin(TextLine line, std::string_view text, int64_t stamp_ns,
                         SourcePosition at) {
  last_at_ = at;
  return next_->Bulletin(line, text, stamp_ns, at);
}

int LimitWatch::Calibration(int received, int local, int64_t stamp, SourcePosition at) {
  last_at_ = at;
  return next_->Calibration(received, local, stamp, at);
}

// Does not move last_at_, so last_position() stays at the last frame passed on.
int LimitWatch::Event(const StationEvent& event, SourcePosition at) {
  return next_->Event(event, at);
}

int LimitWatch::Link(const LinkCounts& counts, SourcePosition at) {
  return next_->Link(counts, at);
}

int LimitWatch::Flush() { return next_->Flush(); }
int LimitWatch::Close() { return next_->Close(); }

}  // namespace statfeed
