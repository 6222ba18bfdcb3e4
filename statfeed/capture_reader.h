// The feed's view of a capture reader: the frames of a capture, each with the offset just
// after it, read on from where the last read stopped to the end the file has now. A frame
// that the end cuts is kept until its rest arrives: it is never handed on half.
#ifndef STATFEED_CAPTURE_READER_H_
#define STATFEED_CAPTURE_READER_H_

#include <cstdint>
#include <cstdio>
#include <memory>

#include "core/capture_format.h"

namespace statfeed {

class FrameTaker {
 public:
  virtual ~FrameTaker() = default;
  // One frame's content (header, type, payload), writable one byte past length, and the
  // offset just after its last byte in the capture. false stops the reading: no further frame is
  // handed on.
  virtual bool Take(uint8_t* frame, int length, int64_t end) = 0;
  // A frame the reader cannot vouch for (a text-log line with a pair that is not two
  // hexadecimal digits, whose byte there is a guess): why says so. It must give no point.
  virtual bool Refuse(uint8_t* frame, int length, int64_t end, const char* why) = 0;
};

class CaptureReader {
 public:
  enum class Result { kToEnd, kStopped, kFailed };
  virtual ~CaptureReader() = default;
  // Reads file (from its start at the first call) to its end. kFailed with errno set when a
  // read failed, after the frames before the failure; a reader that stopped is not read again.
  virtual Result ReadOn(std::FILE* file, FrameTaker& taker) = 0;
};

// The core's reader of that kind of capture, with buffers of its own.
std::unique_ptr<CaptureReader> MakeCaptureReader(statmon::CaptureKind kind);

}  // namespace statfeed

#endif  // STATFEED_CAPTURE_READER_H_
