// The simulated TNC on its line: the two modes, the answers and frames it has to send, and
// when each byte may go. Times come from the caller (microseconds of a monotonic clock), so
// tests drive it without waiting; the port side (tnc_port) moves the bytes.
#ifndef TOOLS_TNC_LINE_H_
#define TOOLS_TNC_LINE_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "tools/tnc_frames.h"
#include "tools/tnc_pacing.h"
#include "tools/tnc_simulator.h"

namespace tncsim {

struct LineSettings {
  int64_t bit_rate = 4800;     // bit/s, 10 bits a byte
  int64_t interval_ms = 2000;  // from the start of one frame to the start of the next
  Mode start = Mode::kCommand;
};

// Bytes that may go on the line now, all of one kind.
struct Chunk {
  const uint8_t* data = nullptr;
  size_t size = 0;
  bool kiss = false;  // part of a frame sent in KISS mode, not a command-mode answer
};

class TncLine {
 public:
  // frames outlives the line. start_us is now on the monotonic clock, start_time the
  // calendar time (seconds since 1970 UTC) at that moment.
  TncLine(const LineSettings& settings, FrameSource* frames, int64_t start_us, int64_t start_time);

  // Bytes from the peer. Answers queue behind what is on its way (up to kAnswerRoom bytes of
  // them); on leaving KISS mode a frame already begun goes out whole before the prompt, one
  // not begun is dropped.
  void Received(const uint8_t* bytes, size_t count, int64_t now_us);
  // What may go now: the next bytes of the oldest answer or frame, no more than the bit rate
  // allows. In KISS mode a new frame is taken when the last has gone and the interval since
  // its start has passed. Empty when nothing is due.
  Chunk Pending(int64_t now_us);
  // count of the last Pending's bytes were taken by the peer. Fewer than offered: the peer
  // holds the line (flow control); the bytes wait, and sending goes on at the bit rate from
  // the moment the peer takes bytes again.
  void Sent(size_t count);
  // The peer left the line: what waits to be sent is dropped; the mode stays.
  void PeerGone();
  // When Pending will next have bytes to give: a moment at least kSendTickUs after now_us
  // while bytes wait (so bytes go in small batches, not one wake-up each), the start of the
  // next frame in KISS mode, or -1 when only the peer's bytes can bring anything.
  int64_t NextWakeUs(int64_t now_us) const;

  Mode mode() const { return tnc_.mode(); }

  static constexpr int64_t kSendTickUs = 10000;
  // Command-mode answers that may wait to be sent; more are dropped.
  static constexpr size_t kAnswerRoom = 4096;

 private:
  struct Segment {
    Bytes bytes;
    size_t sent = 0;
    bool kiss = false;
  };

  void QueueAnswer(std::string answer);
  void TakeFrame(int64_t now_us);

  TncSimulator tnc_;
  FrameSource* frames_;
  Pacer pacer_;
  int64_t interval_us_;
  int64_t start_us_;
  int64_t start_time_;
  std::deque<Segment> queue_;
  size_t offered_ = 0;  // by the last Pending
  bool idle_ = true;    // the line stood still since the last byte: restart the schedule
  int kiss_entries_seen_ = 0;
  bool frames_left_ = true;
  int64_t next_frame_us_;
};

}  // namespace tncsim

#endif  // TOOLS_TNC_LINE_H_
