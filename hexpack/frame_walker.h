// The log walk as one unbroken stream: bytes go in in pieces of any size, KISS frames come out,
// one per log line. How the input is read (blocks, chunks) is the callers' business.
//
// Everything up to and including a `]` is skipped; after it, blanks are skipped, a CR ends the
// frame, and every other character starts a two-character field: a hexadecimal number of at
// most two digits (05 for "5 " and "5G"), or 0 if its first character is no digit. A field whose
// first character ends a piece waits for the next piece. Each frame is C0 00, its bytes with C0
// as DB DC and DB as DB DD, then C0.
#ifndef HEXPACK_FRAME_WALKER_H_
#define HEXPACK_FRAME_WALKER_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "hexpack/hex_fields.h"

namespace hexpack {

// A finished frame and where its line lay in the stream (offsets from the start of the input).
struct FrameSpan {
  const uint8_t* bytes;
  size_t size;
  uint64_t fields_from;  // behind the `]`
  // From fields_from to run_end the fields lie at a fixed stride (3: " XY", 2: "XY"), as the
  // first run of the line was read; stride 0 when it began with no such field.
  uint64_t run_end;
  uint8_t run_stride;
  uint64_t end;  // the CR, or the end of the stream for a last line without one
};

class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // Returns 0, or an errno value, which stops the walk.
  virtual int TakeFrame(const FrameSpan& frame) = 0;
};

class FrameWalker {
 public:
  // With keep_frames the frames stay one behind the other in buffer(), else each frame is
  // built at its start. `position` is the stream offset of the first byte walked.
  explicit FrameWalker(FrameSink* sink, bool keep_frames = false, uint64_t position = 0);

  // Back to the start state at `position`: outside a frame, nothing waiting, nothing kept.
  void Reset(uint64_t position);
  void set_sink(FrameSink* sink) { sink_ = sink; }

  // Walks in[0, size), which follows what was walked before. Bytes up to 48 behind in + size
  // are looked at (what they hold does not matter). Returns 0, or the sink's error, after
  // which the walker must not be used again.
  int Walk(const uint8_t* in, size_t size);
  // Closes the open frame and hands it over, if it holds at least one byte.
  int Finish();

  bool in_frame() const { return in_frame_; }
  // True when the last byte walked was a field's first character, whose second is to come.
  bool waiting() const { return waiting_class_ != kNoneWaiting; }
  uint64_t position() const { return position_; }
  // The open frame so far, C0 00 and its bytes; empty outside a frame.
  size_t open_size() const { return in_frame_ ? w_ - frame_start_ : 0; }
  // Kept frames, in order (keep_frames only), the open frame behind them.
  const uint8_t* buffer() const { return out_.data(); }
  // Where the open frame's line lies, as a FrameSpan would give it once finished.
  FrameSpan OpenSpan() const;

 private:
  static constexpr uint8_t kNoneWaiting = 0xFF;

  void Reserve(size_t more);
  void BeginFrame(uint64_t fields_from);
  size_t WalkFields(const uint8_t* in, size_t p, size_t size);
  void NoteRun(uint8_t stride, uint64_t from, size_t fields);
  int EndFrame(uint64_t end);

  FrameSink* sink_;
  bool keep_frames_;
  std::vector<uint8_t> out_;
  size_t frame_start_ = 0;  // of the open frame in out_
  size_t w_ = 0;            // write index into out_
  bool in_frame_ = false;
  uint8_t waiting_class_ = kNoneWaiting;  // of a field's first character that waits
  uint64_t position_ = 0;                 // of the next byte to walk
  uint64_t fields_from_ = 0;
  uint64_t run_end_ = 0;
  uint8_t run_stride_ = 0;
  bool run_noted_ = false;
  FieldReader read_blanked_;
};

}  // namespace hexpack

#endif  // HEXPACK_FRAME_WALKER_H_
