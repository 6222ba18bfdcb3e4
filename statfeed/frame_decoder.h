// The feed's view of the decoding: one frame of a capture into the sinks' calls, with the
// tables that the capture's downloads have made so far (each capture starts from the tables
// read at start-up, as a run of the monitor does).
#ifndef STATFEED_FRAME_DECODER_H_
#define STATFEED_FRAME_DECODER_H_

#include <cstdint>
#include <memory>
#include <string>

#include "statfeed/points.h"

namespace statfeed {

class FrameDecoder {
 public:
  virtual ~FrameDecoder() = default;

  // The capture begins: the start-up tables are in force again, and the sinks are told so.
  // 0, or -1 when a sink failed.
  virtual int Begin(PointSink& sinks) = 0;

  enum class Outcome {
    kTaken,       // decoded: its points (if it has any) went to the sinks
    kRejected,    // bad input: nothing went to the sinks, *why says what is wrong with it
    kSinkFailed,  // a sink failed for good
  };
  // frame: a frame's content as a capture reader hands it (writable one byte past length);
  // at: its position.
  virtual Outcome Frame(uint8_t* frame, int length, SourcePosition at, PointSink& sinks,
                        std::string* why) = 0;
  // The capture grows no more: what waits for a later frame goes to the sinks, at the last
  // frame's position, before the input pauses. 0, or -1 when a sink failed.
  virtual int End(PointSink& sinks) = 0;
};

// Makes a decoder for each capture, from the tables read at start-up.
class FrameDecoderMaker {
 public:
  virtual ~FrameDecoderMaker() = default;
  virtual std::unique_ptr<FrameDecoder> Make() const = 0;
};

}  // namespace statfeed

#endif  // STATFEED_FRAME_DECODER_H_
