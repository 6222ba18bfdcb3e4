// What the web view shows, kept from the points as they arrive: the latest reading of each
// channel, the frame's stamp, the version pair, the two bulletin lines, the link's health, the
// station's events (limit events as the run's limit watch tells them, STALE, the device lost
// and back) and the last bulletins, and a bounded history per channel for the plots.
//
// The feed's thread writes, the server's threads read copies: a reader holds the lock only to
// copy (never to format or send), so reception never waits for a client. Each change raises
// the sequence number, and WaitForChange wakes the live streams.
//
// History: at most history_cap points per channel, kept in stretches (chunks) of up to 1,024.
// When a channel's history is full, the two oldest neighbouring stretches of the same
// resolution become one at half of it (every second point), so the whole run stays on view,
// the recent part at full resolution and older parts ever more sparsely, and no frame pays
// for more than one such merge per channel. A day at one reading a second (86,400 points)
// fits whole under the default cap.
#ifndef STATFEED_WEB_WEB_MODEL_H_
#define STATFEED_WEB_WEB_MODEL_H_

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "statfeed/points.h"

namespace statfeed {

struct WebModelSettings {
  size_t history_cap = 100000;  // points per channel; at least 4
  size_t event_cap = 100;       // events kept
  size_t bulletin_cap = 100;    // bulletins kept
  int stale_seconds = 120;      // a value older than this (by arrival) is shown dimmed
};

// Seconds on a clock that only goes forward: when a reading arrived, not its stamp.
using WebClock = std::function<double()>;
double SteadySeconds();

struct ChannelView {
  int number = 0;
  std::string name;  // UTF-8
  std::string unit;  // UTF-8, empty for none
  float low_limit = 0, high_limit = 0;
  bool has_reading = false;
  int raw = 0;
  float value = 0;
  std::string value_text;  // as the monitor's telemetry screen shows it
  LimitState limit = LimitState::kNone;
  int64_t stamp = 0;     // the reading's frame stamp
  double arrived = 0;    // on the model's clock
};

struct EventView {
  int64_t stamp = 0;
  EventKind kind = EventKind::kLimit;
  int channel = -1;  // a limit event's; -1 for the others
  std::string text;  // the line the events file has for it
};

struct BulletinView {
  int64_t stamp_ns = 0;
  TextLine line = TextLine::kUpper;
  std::string text;  // UTF-8
};

// A copy of what the page shows live, taken at one moment.
struct LiveView {
  uint64_t sequence = 0;
  double now = 0;  // on the model's clock, when the copy was taken
  int stale_seconds = 0;
  bool has_frame = false;
  int64_t stamp = 0;     // the last telemetry frame's
  double arrived = 0;    // when it arrived
  bool device_up = true;
  int received_version = -1, local_version = -1;  // -1: none yet
  std::string upper_line, lower_line;
  std::vector<ChannelView> channels;  // channel order
  std::vector<EventView> events;  // oldest first
  std::vector<BulletinView> bulletins;  // oldest first
};

struct HistoryPoint {
  int64_t stamp;
  float value;
  LimitState limit;
};

struct ChannelHistory {
  bool found = false;
  ChannelView channel;
  std::vector<HistoryPoint> points;  // in stamp order
};

class WebModel : public PointSink {
 public:
  explicit WebModel(WebModelSettings settings = {}, WebClock clock = SteadySeconds);

  int TablesChanged(const Channel* defined, int count) override;
  int Telemetry(int64_t stamp, const Reading* readings, int count, SourcePosition at) override;
  int Recorded(int64_t stamp, int set, const Reading* readings, int count,
               SourcePosition at) override;
  int Bulletin(TextLine line, std::string_view text, int64_t stamp_ns, SourcePosition at) override;
  int Calibration(int received, int local, int64_t stamp, SourcePosition at) override;
  // Keeps the event for the list; the device's events also say whether it is up.
  int Event(const StationEvent& event, SourcePosition at) override;
  int Link(const LinkCounts& counts, SourcePosition at) override;
  int Flush() override { return 0; }
  int Close() override { return 0; }

  LiveView Live() const;
  ChannelHistory History(int channel) const;
  uint64_t Sequence() const;
  double Now() const { return clock_(); }
  // Waits until the sequence differs from seen, stop() holds or timeout passes; the sequence.
  uint64_t WaitForChange(uint64_t seen, std::chrono::milliseconds timeout,
                         const std::function<bool()>& stop) const;
  // Wakes every WaitForChange, so that a server that stops need not wait for a timeout.
  void WakeAll() const;

 private:
  // A channel's history in chunks: full ones are never changed again, so a reader copies the
  // pointers to them under the lock, not the points. level: how often halved.
  using Chunk = std::vector<HistoryPoint>;
  struct Stored {
    std::shared_ptr<const Chunk> points;
    int level;
  };
  struct Kept {
    ChannelView view;
    std::vector<Stored> full;  // oldest first
    Chunk open;
    size_t size = 0;
  };

  Kept* Find(int channel);
  void Append(Kept& kept, const HistoryPoint& point);
  void MergeOldest(Kept& kept) const;

  const size_t history_cap_;
  const size_t chunk_points_;
  void Changed();  // with the lock held

  const WebModelSettings settings_;
  const WebClock clock_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  uint64_t sequence_ = 0;
  LiveView live_;  // all but the channels, which live in kept_
  std::vector<Kept> kept_;
  std::deque<EventView> events_;
  std::deque<BulletinView> bulletins_;
};

}  // namespace statfeed

#endif  // STATFEED_WEB_WEB_MODEL_H_
