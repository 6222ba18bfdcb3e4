// The feed's view of a capture reader: the frames of a capture from an offset to its end as
// it is now, each with the offset just after it, and where to read on once the file has
// grown. A frame that the end cuts is left for that later read: it is never handed on half.
#ifndef STATFEED_CAPTURE_READER_H_
#define STATFEED_CAPTURE_READER_H_

#include <cstdint>
#include <memory>

#include "platform/read_only_file.h"
#include "statfeed/sources.h"

namespace statfeed {

class FrameTaker {
 public:
  virtual ~FrameTaker() = default;
  // One frame's content (header, type, payload) and the offset just after its last byte in
  // the capture. false stops the reading: no further frame is handed on.
  virtual bool Take(const uint8_t* frame, int length, int64_t end) = 0;
};

class CaptureReader {
 public:
  virtual ~CaptureReader() = default;
  // Reads file from offset from (0, or an offset this reader returned before) to its end.
  // Returns the offset to read on from (after the last whole frame: the bytes of a cut frame
  // are read again then), or -1 with errno set when a read failed (the frames before the
  // failure have been handed on).
  virtual int64_t ReadOn(const platform::ReadOnlyFile& file, int64_t from, FrameTaker& taker) = 0;
};

std::unique_ptr<CaptureReader> MakeCaptureReader(CaptureKind kind);

}  // namespace statfeed

#endif  // STATFEED_CAPTURE_READER_H_
