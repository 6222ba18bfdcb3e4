// What the monitor's fuzz harnesses share: a run's context on the headless console with
// buffers of exactly their sizes (so that the address sanitizer sees every byte past them),
// a small calibration table and channel list for the telemetry, recorded-data and download
// handlers, a scratch working directory for the files they write, a stdio stream over the
// input, and a sink that dispatches and records each frame.
#ifndef FUZZ_STATMON_FUZZ_SUPPORT_H_
#define FUZZ_STATMON_FUZZ_SUPPORT_H_

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "core/texts.h"
#include "fuzz/expect.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/headless.h"
#include "statmon/context.h"
#include "statmon/frames.h"
#include "statmon/playback.h"
#include "statmon/reader_context.h"
#include "statmon/screen.h"

namespace fuzz {

using Bytes = std::vector<uint8_t>;

class NoOutput : public statmon::TextOutput {
 public:
  void Write(std::string_view) override {}
};

// The whole of a file, or nothing if it cannot be read.
inline std::string FileText(const char* name) {
  std::string text;
  std::FILE* file = std::fopen(name, "rb");
  if (file == nullptr) return text;
  char block[4096];
  for (size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;) text.append(block, n);
  std::fclose(file);
  return text;
}

inline bool Exists(const char* name) {
  std::FILE* file = std::fopen(name, "rb");
  if (file != nullptr) std::fclose(file);
  return file != nullptr;
}

// The time text of seconds in UTC, as the C library writes the fields.
inline std::string PlainTimeText(int64_t seconds) {
  const time_t time = static_cast<time_t>(seconds);
  std::tm utc{};
  gmtime_r(&time, &utc);
  char text[64];
  std::strftime(text, sizeof text, "%a %b %d %H:%M:%S %Y", &utc);
  return text;
}

// While an input runs, the working directory is a temporary one of the fuzz run's own, so
// that the files the handlers write (recorded data, downloads, the dump) land nowhere else;
// between inputs it is the one libFuzzer was started in, where its corpus and findings go.
class InScratchDirectory {
 public:
  InScratchDirectory() : previous_(open(".", O_RDONLY | O_DIRECTORY)) {
    // A plain array: it outlives the static destructors, for the clean-up at exit.
    static char scratch[] = "/tmp/statmon-fuzz-XXXXXX";
    static const bool made = [] {
      if (mkdtemp(scratch) == nullptr) return false;
      std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(scratch, ignored);
      });
      return true;
    }();
    if (previous_ < 0 || !made || chdir(scratch) != 0) std::abort();
  }
  ~InScratchDirectory() {
    if (fchdir(previous_) != 0) std::abort();
    close(previous_);
  }
  InScratchDirectory(const InScratchDirectory&) = delete;
  InScratchDirectory& operator=(const InScratchDirectory&) = delete;

 private:
  int previous_;
};

struct Monitor {
  Monitor() : backend(platform::kColourTextMode, &clock), console(backend), ctx(os) {
    statmon::DescrambleTextBlock();
    ctx.raw = raw.data();
    ctx.tables.token_scratch = raw.data();
    ctx.decoded = decoded.data();
    ctx.tables.cal_table = table.data();
    ctx.tables.recorded_channels = list.data();
    char** buffers[] = {&ctx.equations_name, &ctx.limits_name, &ctx.capture_name,
                        &ctx.recorded_name, &ctx.channel_list_name};
    for (size_t i = 0; i < std::size(buffers); ++i) *buffers[i] = names[i].data();
    std::snprintf(ctx.recorded_name, statmon::kNameBufferSize, "REC.CSV");
    // Each input starts with files of its own, so that they do not grow over the run.
    for (const char* name : {"REC.CSV", "NEWEQUAT.DAT", "NEWCHANS.DAT"}) std::remove(name);
    Define(0, "VOLTS", 0, 0.5f, 10, 20);
    Define(5, "TEMPERATURE", -40, -0.5f, -10, 40);
    Define(59, "LAST", 1e30f, 1e30f, 0, 0);
    ctx.tables.lowest_channel = 0;
    ctx.tables.cal_version = 12;
    ctx.tables.blink_margin = 4;
    ctx.tables.set_number = 3;
    const uint8_t channels[] = {0, 7, 59, 200, 5};
    std::copy(std::begin(channels), std::end(channels), list.begin());
    ctx.tables.list_count = static_cast<int16_t>(std::size(channels));
    ctx.dump_flag = true;
    ctx.log_file = std::fopen("DUMP.CSV", "wb");
    if (ctx.log_file == nullptr) std::abort();
    statmon::OpenFramedWindow(ctx, 1, 1, 80, 25, "");
  }
  ~Monitor() { std::fclose(ctx.log_file); }
  void Define(int channel, const char* name, float a0, float a1, float low, float high) {
    statmon::ChannelCal& cal = table[static_cast<size_t>(channel)];
    std::snprintf(cal.name, sizeof cal.name, "%s", name);
    cal.a0 = a0;
    cal.a1 = a1;
    cal.low_limit = low;
    cal.high_limit = high;
    cal.unit = 'U';
  }
  InScratchDirectory in_scratch;  // first: the files below are opened in it
  std::vector<uint8_t> raw = std::vector<uint8_t>(statmon::kRawBufferSize);
  std::vector<uint8_t> decoded = std::vector<uint8_t>(statmon::kDecodedBufferSize);
  std::vector<statmon::ChannelCal> table = std::vector<statmon::ChannelCal>(statmon::kChannelCount);
  std::vector<uint8_t> list = std::vector<uint8_t>(statmon::kRecordedListSize);
  std::vector<char> names[5] = {
      std::vector<char>(statmon::kNameBufferSize), std::vector<char>(statmon::kNameBufferSize),
      std::vector<char>(statmon::kNameBufferSize), std::vector<char>(statmon::kNameBufferSize),
      std::vector<char>(statmon::kNameBufferSize)};
  platform::FakeClock clock{0};
  platform::HeadlessBackend backend;
  platform::Console console;
  NoOutput out;
  statmon::HeapAllocator allocator;
  statmon::Platform os{console, clock, out, allocator};
  statmon::Context ctx;
};

// A context with only what the table readers fill.
using Tables = statmon::ReaderContext;

// The cells outside the main window, the full-screen frame around it, as drawn at the start;
// Intact says whether they still stand.
class FrameAround {
 public:
  explicit FrameAround(const platform::Picture& drawn) : drawn_(drawn) {}
  bool Intact(const platform::Picture& now) const {
    for (int row = 1; row <= platform::kScreenRows; ++row)
      for (int column = 1; column <= platform::kScreenColumns; ++column)
        if (!InMainWindow(column, row) && !(now.At(column, row) == drawn_.At(column, row)))
          return false;
    return true;
  }
  static bool InMainWindow(int column, int row) {
    return column > 1 && column < platform::kScreenColumns && row > 1 &&
           row < platform::kScreenRows;
  }

 private:
  platform::Picture drawn_;
};

// Dispatches each frame as a replay does (the screen takes the text lines) and keeps a copy,
// and the numbers of those handed on as damaged; stops the replay at the frame numbered
// stop_at (from 1), if given.
class RecordingSink : public statmon::FrameSink {
 public:
  RecordingSink(statmon::Context& ctx, size_t stop_at) : ctx_(ctx), stop_at_(stop_at) {}
  bool Take(uint8_t* frame, int16_t length, int64_t end) override {
    Expect(length >= 0 && length <= statmon::kDecodedBufferSize - 1,
           "a frame fits the decoded-frame buffer with its text-line zero");
    Expect(ends.empty() || end > ends.back(), "each frame ends after the one before");
    ends.push_back(end);
    frames.emplace_back(frame, frame + length);
    const int16_t type = statmon::FrameDispatcher(ctx_, frame, length);
    Expect(type == statmon::kFrameRejected || (type >= 1 && type <= 11), "a type or 255");
    Expect(Bytes(frame, frame + length) == frames.back(), "the dispatcher keeps the frame");
    return frames.size() != stop_at_;
  }
  bool TakeDamaged(uint8_t* frame, int16_t length, int64_t end) override {
    damaged.push_back(frames.size());
    return Take(frame, length, end);
  }
  std::vector<Bytes> frames;
  std::vector<size_t> damaged;  // the numbers (from 0) of the frames handed on as damaged
  std::vector<int64_t> ends;  // the offset after each frame

 private:
  statmon::Context& ctx_;
  size_t stop_at_;
};

// The input behind `shift` filler bytes, so that short inputs cross the 16384-byte reads at
// any offset and long frames or lines occur: the first two bytes give the shift (0 to 65535);
// the third the frame at which to stop (low four bits, 0: none) and the filler (bit 4 clear:
// `quiet`, bytes that make nothing; set: `lead`, then `body` bytes that make one long frame
// or line of which the input is the rest).
struct Filler {
  uint8_t quiet;
  Bytes lead;
  uint8_t body;
};

struct Shaped {
  Bytes stream;
  size_t stop_at = 0;
};

inline Shaped Shape(const uint8_t* data, size_t size, const Filler& filler) {
  Shaped shaped;
  if (size < 3) return shaped;
  const size_t shift = data[0] | (data[1] << 8);
  shaped.stop_at = data[2] & 0x0F;
  if ((data[2] & 0x10) != 0) {
    shaped.stream = filler.lead;
    shaped.stream.insert(shaped.stream.end(), shift, filler.body);
  } else {
    shaped.stream.assign(shift, filler.quiet);
  }
  shaped.stream.insert(shaped.stream.end(), data + 3, data + size);
  return shaped;
}

// Replays stream with reader; the frames handed on, and in *damaged the numbers of those
// handed on as damaged, or the process aborts on a bad result.
template <typename Reader>
std::vector<Bytes> Replay(const Bytes& stream, size_t stop_at, Reader reader,
                          std::vector<size_t>* damaged) {
  Monitor monitor;
  RecordingSink sink(monitor.ctx, stop_at);
  damaged->clear();
  if (stream.empty()) return sink.frames;
  std::FILE* file = fmemopen(const_cast<uint8_t*>(stream.data()), stream.size(), "rb");
  if (file == nullptr) std::abort();
  const int result = reader(monitor.ctx, file, sink);
  std::fclose(file);
  const bool stopped = stop_at != 0 && sink.frames.size() == stop_at;
  Expect(result == (stopped ? 1 : 0), "the reader's result tells a stop");
  for (const int64_t end : sink.ends) {
    Expect(end >= 1 && end <= static_cast<int64_t>(stream.size()), "a frame ends in the stream");
    const uint8_t last = stream[static_cast<size_t>(end - 1)];
    Expect(last == 0xC0 || last == '\n', "a frame ends at its closing FEND or its line end");
  }
  *damaged = sink.damaged;
  return sink.frames;
}

// The expected frames, cut to the stop.
inline void ExpectFrames(std::vector<Bytes> expected, size_t stop_at,
                         const std::vector<Bytes>& got) {
  if (stop_at != 0 && expected.size() > stop_at) expected.resize(stop_at);
  Expect(expected == got, "the frames are the plain reading's");
}

}  // namespace fuzz

#endif  // FUZZ_STATMON_FUZZ_SUPPORT_H_
