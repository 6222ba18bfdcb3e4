/*
 * Holds the latest state of the feed, with capped histories, for web threads to read. The feed's
 * calls change the state under one mutex and end in Changed, which raises the sequence number and
 * wakes the waiters. A reader passes the last number it saw to WaitForChange, then takes a copy
 * with Live. History copies only pointers to full chunks and the short open chunk under the lock,
 * and puts the points together after releasing it, so a long history does not hold up the feed.
 */
#include "statfeed/web/web_model.h"

#include <algorithm>

#include "statfeed/event_text.h"
#include "statfeed/point_text.h"

namespace statfeed {

// Steady time has no fixed epoch, so these seconds are good only for differences such as now minus
// arrived; setting the system clock does not disturb them.
double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The cap is at least 4, so a chunk holds at least one point. A cap of 100 gives chunks of 25
// points; a cap of 10000 gives 1024, not 2500.
WebModel::WebModel(WebModelSettings settings, WebClock clock)
    : history_cap_(std::max<size_t>(settings.history_cap, 4)),
      chunk_points_(std::min<size_t>(history_cap_ / 4, 1024)),
      settings_(settings),
      clock_(std::move(clock)) {
  live_.stale_seconds = settings_.stale_seconds;
}

int WebModel::TablesChanged(const Channel* defined, int count) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A channel that stays defined keeps its history and its last reading: the values were what
  // they were, whatever the new tables say.
  std::vector<Kept> kept;
  // kept is built in the order of the new tables, and a channel they no longer define loses its
  // history when kept_ is replaced.
  kept.reserve(count);
  for (int i = 0; i < count; ++i) {
    const Channel& channel = defined[i];
    Kept* before = Find(channel.number);
    kept.push_back(before != nullptr ? std::move(*before) : Kept{});
    ChannelView& view = kept.back().view;
    view.number = channel.number;
    view.name = NameText(channel.Name());
    view.unit = UnitText(channel.unit);
    view.low_limit = channel.low_limit;
    view.high_limit = channel.high_limit;
  }
  kept_ = std::move(kept);
  Changed();
  return 0;
}

// Call with mutex_ held; the pointer is good only until TablesChanged replaces kept_.
WebModel::Kept* WebModel::Find(int channel) {
  for (Kept& kept : kept_)
    if (kept.view.number == channel) return &kept;
  return nullptr;
}

// Makes room before adding. With a cap of 8 and chunks of 2, the ninth point first merges two
// chunks, taking size from 8 to 6, and is then added as the seventh.
void WebModel::Append(Kept& kept, const HistoryPoint& point) {
  if (kept.size >= history_cap_) MergeOldest(kept);
  kept.open.push_back(point);
  ++kept.size;
  if (kept.open.size() == chunk_points_) {
    kept.full.push_back({std::make_shared<const Chunk>(std::move(kept.open)), 0});
    // A moved-from vector has no promised contents, so open is set to an empty one.
    kept.open = Chunk();
  }
}

void WebModel::MergeOldest(Kept& kept) const {
  if (kept.full.size() < 2) return;  // a cap below two chunks: cannot happen (chunks are cap / 4)
  // Levels only fall from the oldest chunk to the newest. Where no two neighbours share one (a
  // small cap), the two oldest merge: the bound holds whatever the levels.
  size_t i = 0;
  while (i + 1 < kept.full.size() && kept.full[i].level != kept.full[i + 1].level) ++i;
  if (i + 1 == kept.full.size()) i = 0;
  Chunk merged;
  merged.reserve(chunk_points_);
  // Takes every second point of each chunk as it was received, with no averaging: a b and c d
  // become a c.
  for (const Stored* stored : {&kept.full[i], &kept.full[i + 1]})
    for (size_t at = 0; at < stored->points->size(); at += 2)
      merged.push_back((*stored->points)[at]);
  // Must come before kept.full[i] is replaced, as it reads the old sizes.
  kept.size -= kept.full[i].points->size() + kept.full[i + 1].points->size() - merged.size();
  const int level = std::max(kept.full[i].level, kept.full[i + 1].level) + 1;
  // A new chunk is made rather than the old one altered, because History may still be reading the
  // old one without the lock.
  kept.full[i] = {std::make_shared<const Chunk>(std::move(merged)), level};
  kept.full.erase(kept.full.begin() + static_cast<std::ptrdiff_t>(i) + 1);
}

int WebModel::Telemetry(int64_t stamp, const Reading* readings, int count, SourcePosition) {
  const double now = clock_();
  std::lock_guard<std::mutex> lock(mutex_);
  live_.has_frame = true;
  live_.stamp = stamp;
  live_.arrived = now;
  for (int i = 0; i < count; ++i) {
    const Reading& reading = readings[i];
    Kept* kept = Find(reading.channel->number);
    // A reading of a channel outside the tables in force is dropped, though its frame still counts
    // for stamp and arrived.
    if (kept == nullptr) continue;
    ChannelView& view = kept->view;
    view.has_reading = true;
    view.raw = reading.raw;
    view.value = reading.value;
    view.value_text = ScreenValueText(reading.value, *reading.channel);
    view.limit = reading.limit;
    view.stamp = stamp;
    view.arrived = now;
    Append(*kept, {stamp, reading.value, reading.limit});
  }
  // Once for the whole frame, so waiters wake to all of its readings together.
  Changed();
  return 0;
}

int WebModel::Recorded(int64_t, int, const Reading*, int, SourcePosition) {
  // Recorded sets are older readings of the station's own choosing; the view shows the live
  // telemetry, and its history is the telemetry as received.
  return 0;
}

int WebModel::Bulletin(TextLine line, std::string_view text, int64_t stamp_ns, SourcePosition) {
  std::string utf8;
  // Converted before the lock is taken, so that readers wait less.
  AppendCp437AsUtf8(text, &utf8);
  std::lock_guard<std::mutex> lock(mutex_);
  (line == TextLine::kUpper ? live_.upper_line : live_.lower_line) = utf8;
  bulletins_.push_back({stamp_ns, line, std::move(utf8)});
  if (bulletins_.size() > settings_.bulletin_cap) bulletins_.pop_front();
  Changed();
  return 0;
}

int WebModel::Calibration(int received, int local, int64_t, SourcePosition) {
  std::lock_guard<std::mutex> lock(mutex_);
  live_.received_version = received;
  live_.local_version = local;
  Changed();
  return 0;
}

int WebModel::Event(const StationEvent& event, SourcePosition) {
  EventView view{event.stamp, event.kind, -1, EventLine(event)};
  // The reading's channel is looked at for limit events only; other kinds keep -1.
  if (event.kind == EventKind::kLimit) view.channel = event.reading.channel->number;
  std::lock_guard<std::mutex> lock(mutex_);
  if (event.kind == EventKind::kDeviceLost) live_.device_up = false;
  if (event.kind == EventKind::kDeviceBack) live_.device_up = true;
  events_.push_back(std::move(view));
  if (events_.size() > settings_.event_cap) events_.pop_front();
  Changed();
  return 0;
}

int WebModel::Link(const LinkCounts& counts, SourcePosition) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Counts that leave the device state as it was do not wake the waiters.
  if (live_.device_up == counts.device_up) return 0;
  live_.device_up = counts.device_up;
  Changed();
  return 0;
}

// Call with mutex_ held, after the state is changed, so that a woken waiter finds the new state.
void WebModel::Changed() {
  ++sequence_;
  changed_.notify_all();
}

LiveView WebModel::Live() const {
  const double now = clock_();
  std::lock_guard<std::mutex> lock(mutex_);
  LiveView view = live_;
  view.sequence = sequence_;
  view.now = now;
  view.channels.reserve(kept_.size());
  for (const Kept& kept : kept_) view.channels.push_back(kept.view);
  view.events.assign(events_.begin(), events_.end());
  view.bulletins.assign(bulletins_.begin(), bulletins_.end());
  return view;
}

ChannelHistory WebModel::History(int channel) const {
  ChannelHistory history;
  std::vector<Stored> full;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Kept& kept : kept_) {
      if (kept.view.number != channel) continue;
      history.found = true;
      history.channel = kept.view;
      full = kept.full;
      history.points = kept.open;
    }
  }
  size_t stored = 0;
  for (const Stored& chunk : full) stored += chunk.points->size();
  // Makes room for all the stored points at once, so the open ones, which are the newest, move
  // back only once.
  history.points.insert(history.points.begin(), stored, HistoryPoint{});
  auto to = history.points.begin();
  for (const Stored& chunk : full) to = std::copy(chunk.points->begin(), chunk.points->end(), to);
  // A station clock set back makes stamps go backwards; a plot wants them in order.
  const auto earlier = [](const HistoryPoint& a, const HistoryPoint& b) {
    return a.stamp < b.stamp;
  };
  // Points usually arrive in order, so the check saves a sort. The sort is stable: points with
  // equal stamps stay in the order they were received.
  if (!std::is_sorted(history.points.begin(), history.points.end(), earlier))
    std::stable_sort(history.points.begin(), history.points.end(), earlier);
  return history;
}

uint64_t WebModel::Sequence() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sequence_;
}

uint64_t WebModel::WaitForChange(uint64_t seen, std::chrono::milliseconds timeout,
                                 const std::function<bool()>& stop) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // Returns at once if the sequence has already moved past seen. A result equal to seen means a
  // timeout or a stop. stop runs with mutex_ held, so it must not call back into a method that
  // locks it.
  changed_.wait_for(lock, timeout, [&] { return sequence_ != seen || stop(); });
  return sequence_;
}

void WebModel::WakeAll() const {
  // Taking the lock orders the wake after any waiter's look at stop().
  std::lock_guard<std::mutex> lock(mutex_);
  changed_.notify_all();
}

}  // namespace statfeed
