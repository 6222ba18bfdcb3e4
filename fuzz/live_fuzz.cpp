// Live reception fed through the PC model: the UART driver, its rings and flow control, and
// the receive loop, with random bytes in random bursts, keys, timer ticks and a device that
// goes and comes back at random points. The binary capture must be the completed pieces as a
// plain reading of the piece rules cuts the stream, every stretch of it (from one loss or
// return to the next) afresh, with what came before the frame a loss or return cut off; the
// text log one line for each data piece with its unframed content; the TNC gets the set-up strings at the
// start and after every return, and the KISS exit when it is asked for; the frame around the
// main window stands. A lost device gives nothing, and one that is back nothing before the
// monitor resumes it, as the real links do.
//
// Input: a settings byte, then events. Settings: bits 0-1 the log mode (3 reads as 0), bit 2
// the answer to the question after ESC is y, bits 3-4 the port less one. Events, by their
// first byte c:
//   0x00-0xBF  a burst of the next c + 1 bytes
//   0xC0-0xCF  an ordinary key, the next byte (0 reads as 'x'); ESC ends the loop
//   0xD0-0xDF  an extended key, the next byte its scan code
//   0xE0-0xEF  a timer tick
//   0xF0-0xF7  the device is lost; 0xF8-0xFB it is back
//   0xFC-0xFF  a burst of the byte after the next two, as many as they say (little-endian),
//              at most 17000: enough for a piece beyond the raw buffer
// The bursts stop at 40000 bytes in all, which keeps a run short. After the last event, ESC.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "core/texts.h"
#include "fuzz/expect.h"
#include "fuzz/kiss_plain.h"
#include "fuzz/statmon_fuzz_support.h"
#include "platform/console.h"
#include "platform/headless.h"
#include "platform/pc_model.h"
#include "statmon/context.h"
#include "statmon/live.h"
#include "statmon/screen.h"
#include "reception/serial_ports.h"
#include "statmon/startup.h"

namespace {

using fuzz::Bytes;
using fuzz::Expect;

constexpr uint8_t kFend = 0xC0;
constexpr size_t kRawBuffer = statmon::kRawBufferSize;
constexpr int kEscape = platform::kEscape;
const char kCaptureName[] = "LIVE.CAP";

// ---- The plain reading of the piece rules -----------------------------------------------------

size_t FindFend(const Bytes& s, size_t from) {
  while (from < s.size() && s[from] != kFend) ++from;
  return from;
}

// The completed pieces of one stretch of the stream (the device stayed): from where the last
// one ended up to the second FEND, a run of FENDs at a piece's start counting as its last
// one. A piece that would pass the 16384-byte raw buffer is dropped: when its first FEND lies
// in its last place that FEND starts the next piece; when a frame had opened in it, the rest
// of that frame through its closing FEND goes too; else the next piece starts right after it.
// What is left at the end is in progress: *rest (empty while an overlong frame is dropped).
void CutPieces(const Bytes& s, std::vector<Bytes>& pieces, Bytes* rest) {
  size_t start = 0;
  rest->clear();
  auto in_progress = [&] { rest->assign(s.begin() + static_cast<long>(start), s.end()); };
  while (start < s.size()) {
    if (s[start] == kFend)
      while (start + 1 < s.size() && s[start + 1] == kFend) ++start;
    const size_t first = FindFend(s, start);
    if (first - start >= kRawBuffer) {  // no FEND in a whole buffer
      start += kRawBuffer;
      continue;
    }
    if (first == s.size()) return in_progress();
    const size_t second = FindFend(s, first + 1);
    if (second - start < kRawBuffer && second < s.size()) {
      pieces.emplace_back(s.begin() + static_cast<long>(start),
                          s.begin() + static_cast<long>(second) + 1);
      start = second + 1;
      continue;
    }
    if (s.size() - start < kRawBuffer) return in_progress();
    if (first == start + kRawBuffer - 1) {
      start = first;
      continue;
    }
    start = second + 1;  // the open frame goes through its closing FEND
  }
}

// ---- The far end ------------------------------------------------------------------------------

// Whose sleeps run the PC's timer tick every 54.925 ms, as time passes.
class TickingClock : public platform::Clock {
 public:
  int64_t Now() override { return now_ns_ / 1000000000; }
  void SleepMs(int ms) override {
    const int64_t end = now_ns_ + int64_t{ms} * 1000000;
    for (; next_tick_ns_ <= end; next_tick_ns_ += kTickNs) {
      now_ns_ = next_tick_ns_;
      if (on_tick) on_tick();
    }
    now_ns_ = end;
  }
  std::function<void()> on_tick;

 private:
  static constexpr int64_t kTickNs = 54925401;
  int64_t now_ns_ = 0;
  int64_t next_tick_ns_ = kTickNs;
};

struct Event {
  enum Kind { kBurst, kKey, kTick, kLose, kReturn } kind;
  Bytes bytes = {};
  int key = 0;
  int answer = 0;  // typed ahead of the question after an ESC, if not 0
};

// The serial side: the PC model, whose UART at the port takes each burst a byte at a time
// while flow control lets it; what the UART sends, and the device's state.
class FarEnd : public statmon::SerialPorts {
 public:
  int Open(int port, std::string*) override {
    index_ = port - 1;
    Change(platform::LinkState::kUp);
    return 0;
  }
  void Close(int) override { Change(platform::LinkState::kClosed); }
  std::string Device(int) override { return "/dev/fuzz"; }
  platform::LinkStatus Status(int) override { return status_; }
  void Resume(int) override {
    Expect(status_.held, "only a return that is held is resumed");
    status_.held = false;
    ++resumes;
    resumed_ = true;
    pending_.insert(pending_.end(), held_.begin(), held_.end());
    held_.clear();
    Feed();
  }
  int WakeFd() override { return -1; }  // the headless wait never looks at it
  void DrainWakeups() override {}
  platform::PcOperations& Pc() override { return pc; }

  void Tick() {
    pc.Tick();
    for (int byte; (byte = pc.TakeTransmitted(index_)) >= 0;)
      sent.push_back(static_cast<uint8_t>(byte));
  }
  // The next thing that happens while the monitor waits; false when nothing is left.
  bool Next(platform::HeadlessBackend& keyboard);

  platform::PcModel pc;
  std::deque<Event> events;
  Bytes sent;  // what the TNC got
  // The bytes the monitor took, cut at each loss and return, and the clock when each was
  // taken (it moves only while the TNC is set up again after a return).
  std::vector<Bytes> stretches = {Bytes()};
  std::vector<int64_t> stretch_times = {-1};
  bool escaped = false;  // ESC reached the keyboard
  int resumes = 0;
  TickingClock* clock = nullptr;

 private:
  void Change(platform::LinkState state) {
    platform::LinkStatus changed;
    changed.state = state;
    changed.device = "/dev/fuzz";
    changed.reason = "lost";
    changed.changes = status_.changes + 1;
    status_ = changed;
  }
  void Cut() {
    stretches.emplace_back();
    stretch_times.push_back(clock->Now());
  }
  void Feed() {
    const size_t taken = pc.Feed(index_, pending_.data(), pending_.size());
    stretches.back().insert(stretches.back().end(), pending_.begin(),
                            pending_.begin() + static_cast<long>(taken));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(taken));
    stalled_ = taken == 0 ? stalled_ + 1 : 0;
  }

  int index_ = 0;
  platform::LinkStatus status_;
  Bytes pending_;  // of the last burst, waiting for the UART
  Bytes held_;     // came after a return, before the monitor resumed it
  bool resumed_ = false;
  int stalled_ = 0;
};

bool FarEnd::Next(platform::HeadlessBackend& keyboard) {
  if (stretch_times.front() < 0) stretch_times.front() = clock->Now();
  if (resumed_) stretch_times.back() = clock->Now();  // the set-up is over by now
  resumed_ = false;
  if (!pending_.empty()) {  // the receive ring is empty now: a tick lets the lines up again
    Tick();
    Feed();
    Expect(stalled_ < 3, "flow control lets bytes in again once the ring is empty");
    return true;
  }
  if (events.empty() || escaped) return false;
  Event event = events.front();
  events.pop_front();
  switch (event.kind) {
    case Event::kBurst:  // lost, the device gives nothing
      if (status_.held) held_.insert(held_.end(), event.bytes.begin(), event.bytes.end());
      if (status_.state != platform::LinkState::kLost && !status_.held) {
        pending_ = event.bytes;
        Feed();
      }
      break;
    case Event::kKey:
      keyboard.AddKey(event.key);
      if (event.answer != 0) keyboard.AddKey(event.answer);
      escaped = event.key == kEscape;
      break;
    case Event::kTick:
      Tick();
      break;
    case Event::kLose:
      Change(platform::LinkState::kLost);
      held_.clear();
      Cut();
      break;
    case Event::kReturn:
      Change(platform::LinkState::kBack);
      status_.held = true;
      held_.clear();
      Cut();
      break;
  }
  return true;
}

constexpr size_t kLongestRun = 17000;
constexpr size_t kMostBytes = 40000;

std::deque<Event> ReadEvents(const uint8_t* data, size_t size, bool answer_yes) {
  std::deque<Event> events;
  size_t at = 0, bytes = 0;
  auto next = [&]() -> int { return at < size ? data[at++] : 0; };
  while (at < size && bytes < kMostBytes) {
    const int c = data[at++];
    if (c < 0xC0) {
      const size_t count =
          std::min<size_t>({static_cast<size_t>(c) + 1, size - at, kMostBytes - bytes});
      events.push_back({Event::kBurst, Bytes(data + at, data + at + count)});
      at += count;
      bytes += count;
    } else if (c < 0xD0) {
      const int key = next();
      events.push_back({Event::kKey, {}, key == 0 ? 'x' : key});
    } else if (c < 0xE0) {
      events.push_back({Event::kKey, {}, platform::kExtendedKey | next()});
    } else if (c < 0xF0) {
      events.push_back({Event::kTick});
    } else if (c < 0xF8) {
      events.push_back({Event::kLose});
    } else if (c < 0xFC) {
      events.push_back({Event::kReturn});
    } else {
      const int low = next();
      const int high = next();
      const size_t count =
          std::min({static_cast<size_t>(low | high << 8), kLongestRun, kMostBytes - bytes});
      events.push_back({Event::kBurst, Bytes(count, static_cast<uint8_t>(next()))});
      bytes += count;
    }
  }
  events.push_back({Event::kKey, {}, kEscape, answer_yes ? 'y' : 'n'});
  return events;
}

// ---- The monitor ------------------------------------------------------------------------------

struct LiveMonitor {
  LiveMonitor() : console(backend), os{console, clock, out, allocator, &far}, ctx(os) {
    statmon::DescrambleTextBlock();
    for (const char* name : {kCaptureName, "REC.CSV", "NEWEQUAT.DAT", "NEWCHANS.DAT"})
      std::remove(name);
    Expect(statmon::AllocateBuffers(ctx) == 0, "the buffers are had");
    std::snprintf(ctx.capture_name, statmon::kNameBufferSize, "%s", kCaptureName);
    std::snprintf(ctx.recorded_name, statmon::kNameBufferSize, "REC.CSV");
    statmon::ChannelCal& volts = ctx.tables.cal_table[0];
    std::snprintf(volts.name, sizeof volts.name, "VOLTS");
    volts.a1 = 0.5f;
    volts.high_limit = 20;
    volts.unit = 'V';
    ctx.tables.lowest_channel = 0;
    ctx.tables.cal_version = 12;
    ctx.tables.recorded_channels[0] = 0;
    ctx.tables.list_count = 1;
    statmon::OpenFramedWindow(ctx, 1, 1, 80, 25, "");
    far.clock = &clock;
    clock.on_tick = [this] { far.Tick(); };
  }
  ~LiveMonitor() {
    if (ctx.log_file != nullptr) std::fclose(ctx.log_file);
    statmon::ReleaseBuffers(ctx);
  }

  fuzz::InScratchDirectory in_scratch;  // first: the files below are made in it
  FarEnd far;
  TickingClock clock;
  platform::HeadlessBackend backend;
  platform::Console console;
  fuzz::NoOutput out;
  statmon::HeapAllocator allocator;
  statmon::Platform os;
  statmon::Context ctx;
};

std::string TextLogLine(int64_t seconds, const Bytes& content) {
  std::string line = "[" + fuzz::PlainTimeText(seconds) + "]";
  for (uint8_t byte : content) {
    char hex[4];
    std::snprintf(hex, sizeof hex, " %02X", byte);
    line += hex;
  }
  return line + "\r\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const bool zone_set = platform::SetTimeZone("TZ=UTC0") == 0;
  Expect(zone_set, "the time zone is set");
  const int log_mode = (data[0] & 3) == 3 ? 0 : data[0] & 3;
  const bool answer_yes = (data[0] & 4) != 0;
  const int port = ((data[0] >> 3) & 3) + 1;

  LiveMonitor monitor;
  const fuzz::FrameAround around(monitor.console.Snapshot());
  FarEnd& far = monitor.far;
  far.events = ReadEvents(data + 1, size - 1, answer_yes);
  monitor.backend.SetWaitHook([&] {
    Expect(around.Intact(monitor.console.Snapshot()), "the frame around the main window stands");
    return far.Next(monitor.backend);
  });
  statmon::RunLiveReception(monitor.ctx, port, 9600, log_mode);
  Expect(monitor.ctx.log_file == nullptr, "the log file is closed at the end");
  Expect(around.Intact(monitor.console.Snapshot()), "the frame around the main window stands");

  std::string capture, log;
  for (size_t i = 0; i < far.stretches.size(); ++i) {
    std::vector<Bytes> pieces;
    Bytes rest;
    CutPieces(far.stretches[i], pieces, &rest);
    for (const Bytes& piece : pieces) {
      capture.append(piece.begin(), piece.end());
      if (piece[1] == 0x00) log += TextLogLine(far.stretch_times[i], fuzz::UnframePlainly(piece));
    }
    // Cut off by a loss or a return: what came before the frame it opened, as received (the
    // frame itself is left out); at ESC, all of it dropped.
    if (i + 1 < far.stretches.size())
      capture.append(rest.begin(), std::find(rest.begin(), rest.end(), 0xC0));
  }
  Expect(fuzz::Exists(kCaptureName) == (log_mode != 0), "a log file is made unless log mode is 0");
  const std::string written = fuzz::FileText(kCaptureName);
  Expect(log_mode != 1 || written == capture, "the binary capture is the completed pieces");
  Expect(log_mode != 2 || written == log, "the text log has a line for each data piece");

  std::string setup, sent;
  for (statmon::txt::Id id : {statmon::txt::kTncSetupCommandMode, statmon::txt::kTncSetupKissOn,
                              statmon::txt::kTncSetupRestart})
    setup += statmon::Text(id);
  for (int i = 0; i <= far.resumes; ++i) sent += setup;
  const bool leaves_kiss = answer_yes && far.events.empty();  // the ESC was the last event's
  if (leaves_kiss) sent += "\xC0\xC0\xFF\xC0";
  Expect(std::string(far.sent.begin(), far.sent.end()) == sent,
         "the TNC gets the set-up strings at the start and after each return, and the KISS exit "
         "when asked for");
  return 0;
}
