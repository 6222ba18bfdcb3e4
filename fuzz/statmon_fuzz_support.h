// What the monitor's fuzz harnesses share: a run's context on the headless console with
// buffers of exactly their sizes (so that the address sanitizer sees every byte past them),
// a stdio stream over the input, and a sink that dispatches and records each frame.
#ifndef FUZZ_STATMON_FUZZ_SUPPORT_H_
#define FUZZ_STATMON_FUZZ_SUPPORT_H_

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/headless.h"
#include "statmon/context.h"
#include "statmon/frames.h"
#include "statmon/playback.h"
#include "statmon/screen.h"
#include "statmon/texts.h"

namespace fuzz {

using Bytes = std::vector<uint8_t>;

class NoOutput : public statmon::TextOutput {
 public:
  void Write(std::string_view) override {}
};

struct Monitor {
  Monitor() : backend(platform::kColourTextMode, &clock), console(backend), ctx(os) {
    statmon::DescrambleTextBlock();
    ctx.raw = raw.data();
    ctx.decoded = decoded.data();
    statmon::OpenFramedWindow(ctx, 1, 1, 80, 25, "");
  }
  std::vector<uint8_t> raw = std::vector<uint8_t>(statmon::kRawBufferSize);
  std::vector<uint8_t> decoded = std::vector<uint8_t>(statmon::kDecodedBufferSize);
  platform::FakeClock clock{0};
  platform::HeadlessBackend backend;
  platform::Console console;
  NoOutput out;
  statmon::HeapAllocator allocator;
  statmon::Platform os{console, clock, out, allocator};
  statmon::Context ctx;
};

// Dispatches each frame as a replay does (the screen takes the text lines) and keeps a copy;
// stops the replay at the frame numbered stop_at (from 1), if given.
class RecordingSink : public statmon::FrameSink {
 public:
  RecordingSink(statmon::Context& ctx, size_t stop_at) : ctx_(ctx), stop_at_(stop_at) {}
  bool Take(uint8_t* frame, int16_t length) override {
    if (length < 0 || length > statmon::kDecodedBufferSize - 1) std::abort();
    frames.emplace_back(frame, frame + length);
    const int16_t type = statmon::FrameDispatcher(ctx_, frame, length);
    if (type != statmon::kFrameRejected && (type < 1 || type > 11)) std::abort();
    if (Bytes(frame, frame + length) != frames.back()) std::abort();  // the frame is kept
    return frames.size() != stop_at_;
  }
  std::vector<Bytes> frames;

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

// Replays stream with reader; the frames handed on, or the process aborts on a bad result.
template <typename Reader>
std::vector<Bytes> Replay(const Bytes& stream, size_t stop_at, Reader reader) {
  Monitor monitor;
  RecordingSink sink(monitor.ctx, stop_at);
  if (stream.empty()) return sink.frames;
  std::FILE* file = fmemopen(const_cast<uint8_t*>(stream.data()), stream.size(), "rb");
  if (file == nullptr) std::abort();
  const int result = reader(monitor.ctx, file, sink);
  std::fclose(file);
  const bool stopped = stop_at != 0 && sink.frames.size() == stop_at;
  if (result != (stopped ? 1 : 0)) std::abort();
  return sink.frames;
}

// The expected frames, cut to the stop.
inline void ExpectFrames(std::vector<Bytes> expected, size_t stop_at,
                         const std::vector<Bytes>& got) {
  if (stop_at != 0 && expected.size() > stop_at) expected.resize(stop_at);
  if (expected != got) std::abort();
}

}  // namespace fuzz

#endif  // FUZZ_STATMON_FUZZ_SUPPORT_H_
