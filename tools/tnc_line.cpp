/*
 * Keeps one queue of answers and frames and hands out its front at the pace the Pacer allows.
 * Received and TakeFrame fill the queue. Pending and Sent work as a pair: Pending notes in
 * offered_ how much it showed, and Sent takes at most that much off the front segment. A chunk
 * points into the queue, so it is to be used before Received or PeerGone changes it.
 */
#include "tools/tnc_line.h"

#include <algorithm>
#include <string>

namespace tncsim {

TncLine::TncLine(const LineSettings& settings, FrameSource* frames, int64_t start_us,
                 int64_t start_time)
    : tnc_(settings.start),
      frames_(frames),
      pacer_(settings.bit_rate),
      interval_us_(settings.interval_ms * 1000),
      start_us_(start_us),
      start_time_(start_time),
      next_frame_us_(start_us) {}

void TncLine::Received(const uint8_t* bytes, size_t count, int64_t now_us) {
  std::string reply;
  tnc_.Receive(bytes, count, &reply);
  // Entries are counted rather than modes compared: one batch of bytes may leave KISS mode and
  // enter it again.
  if (tnc_.kiss_entries() != kiss_entries_seen_) {
    kiss_entries_seen_ = tnc_.kiss_entries();
    frames_->Restart();
    frames_left_ = true;
    next_frame_us_ = now_us;
  }
  if (tnc_.mode() == Mode::kCommand)
    std::erase_if(queue_, [](const Segment& s) { return s.kiss && s.sent == 0; });
  QueueAnswer(reply);
}

// A peer that types on without reading gets no more answers once kAnswerRoom wait, as a TNC
// whose buffer is full drops them.
void TncLine::QueueAnswer(std::string answer) {
  size_t waiting = 0;
  for (const Segment& segment : queue_)
    if (!segment.kiss) waiting += segment.bytes.size() - segment.sent;
  // With 4092 bytes waiting, "\r\ncmd:" keeps its first 4. The comparison stops the unsigned
  // difference from wrapping.
  answer.resize(std::min(answer.size(), waiting < kAnswerRoom ? kAnswerRoom - waiting : 0));
  if (!answer.empty()) queue_.push_back({Bytes(answer.begin(), answer.end()), 0, false});
}

void TncLine::TakeFrame(int64_t now_us) {
  if (!frames_left_ || now_us < next_frame_us_) return;
  Segment frame{{}, 0, true};
  const int64_t now = start_time_ + (now_us - start_us_) / kMicrosecondsPerSecond;
  if (!frames_->Next(now, &frame.bytes)) {
    frames_left_ = false;
    return;
  }
  queue_.push_back(std::move(frame));
  // Counted from the actual start, so a frame taken late moves the later ones back instead of
  // bunching them.
  next_frame_us_ = now_us + interval_us_;
}

Chunk TncLine::Pending(int64_t now_us) {
  // Only an empty queue takes a frame, so answers go first and at most one frame waits.
  if (queue_.empty() && tnc_.mode() == Mode::kKiss) TakeFrame(now_us);
  offered_ = 0;
  if (queue_.empty()) {
    idle_ = true;
    return {};
  }
  if (idle_) {
    pacer_.Restart(now_us);
    idle_ = false;
  }
  const Segment& segment = queue_.front();
  const size_t left = segment.bytes.size() - segment.sent;
  offered_ =
      static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(left), pacer_.Allowed(now_us)));
  return {segment.bytes.data() + segment.sent, offered_, segment.kiss};
}

void TncLine::Sent(size_t count) {
  if (queue_.empty()) return;
  count = std::min(count, offered_);
  Segment& segment = queue_.front();
  segment.sent += count;
  pacer_.Sent(static_cast<int64_t>(count));
  if (count < offered_) idle_ = true;
  offered_ = 0;
  if (segment.sent == segment.bytes.size()) queue_.pop_front();
}

void TncLine::PeerGone() {
  queue_.clear();
  offered_ = 0;
  idle_ = true;
}

int64_t TncLine::NextWakeUs(int64_t now_us) const {
  if (!queue_.empty()) return std::max(pacer_.NextUs(), now_us + kSendTickUs);
  if (tnc_.mode() == Mode::kKiss && frames_left_) return std::max(next_frame_us_, now_us);
  return -1;
}

}  // namespace tncsim
