// What the simulated TNC sends in KISS mode, one frame at a time, framed as it goes on the
// line: the sample station's endless stream, or the frames of a binary KISS capture.
#ifndef TOOLS_TNC_FRAMES_H_
#define TOOLS_TNC_FRAMES_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/station_frames.h"

namespace tncsim {

using Bytes = std::vector<uint8_t>;

class FrameSource {
 public:
  virtual ~FrameSource() = default;
  // Called at each entry into KISS mode.
  virtual void Restart() = 0;
  // Puts the next frame, framed, into *framed; false when there is none left. now is the
  // calendar time (seconds since 1970 UTC) for the frame's time stamps.
  virtual bool Next(int64_t now, Bytes* framed) = 0;
};

// The sample station (tools/station_frames): every frame type, telemetry in and out of
// limits; the stream goes on where it was after a stay in command mode.
class StationSource : public FrameSource {
 public:
  void Restart() override {}
  bool Next(int64_t now, Bytes* framed) override;

 private:
  station::StationFrames station_;
};

// A capture's bytes as they stand, in its frames, sent from its start at each entry into
// KISS mode and then no more.
class CaptureSource : public FrameSource {
 public:
  explicit CaptureSource(Bytes capture);
  void Restart() override { next_ = 0; }
  bool Next(int64_t now, Bytes* framed) override;

 private:
  Bytes capture_;
  std::vector<size_t> ends_;  // SplitAtFrameEnds(capture_)
  size_t next_ = 0;           // index into ends_
};

// Where a capture's pieces end: just after each FEND that closes a frame, and at the end of
// the capture when bytes follow the last one. A FEND closes a frame when at least one byte
// stands between it and an earlier FEND (so a doubled FEND closes nothing), and it opens the
// next frame too. Bytes before the first FEND belong to the first piece. Ascending; empty
// for an empty capture.
std::vector<size_t> SplitAtFrameEnds(const Bytes& capture);

}  // namespace tncsim

#endif  // TOOLS_TNC_FRAMES_H_
