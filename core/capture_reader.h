// The readers of the two capture formats (core/capture_format.h): they cut a capture into
// frames and hand each to a FrameSink with the byte offset just after it. Both read
// incrementally: at the end of what a file holds for now they keep what they have of a frame
// or line, and the next Read, once the file has grown, goes on where they stopped; a frame
// cut by the end of the file is handed on only once its rest has arrived, never half.
#ifndef CORE_CAPTURE_READER_H_
#define CORE_CAPTURE_READER_H_

#include <cstdint>
#include <cstdio>

namespace statmon {

constexpr int kRawBufferSize = 16384;
constexpr int kDecodedBufferSize = 16384;

// Where the readers hand each frame.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // frame[0, length) is writable one byte past length. end is the offset in the capture just
  // after the frame's last byte (its closing FEND, or the LF of its line). false stops the
  // reader at once: no further byte is looked at.
  virtual bool Take(uint8_t* frame, int16_t length, int64_t end) = 0;
  // As Take, for a text-log line with a pair that was not two hexadecimal digits: its bytes
  // are as Take's would be, but one of them is a guess. The replay shows it as any line; a
  // sink that must not pass on a guess refuses it here.
  virtual bool TakeDamaged(uint8_t* frame, int16_t length, int64_t end) {
    return Take(frame, length, end);
  }
};

// What the readers work in; neither allocates. raw holds kRawBufferSize bytes, decoded
// kDecodedBufferSize. They must stay with the reader from one Read to the next.
struct CaptureBuffers {
  uint8_t* raw;
  uint8_t* decoded;
};

// Read's results: the end of what the file holds (0), the sink stopped the reader, a read
// failed (errno set; what it and the reads before gave is handed on first).
constexpr int kReadToEnd = 0;
constexpr int kReadStopped = 1;
constexpr int kReadFailed = -1;

// Binary: a FEND opens a frame (of two FENDs in a row, the later one); the next FEND closes
// it and is not used again. A frame whose command byte is 0x00 is unframed and handed on;
// any other is skipped. The file is read in blocks of 16384 bytes into raw; a frame cut by a
// block boundary is moved to the buffer's start and completed by the next read; one of 16384
// bytes or more is dropped. Where the blocks fall never changes what is handed on for frames
// shorter than that.
class BinaryCaptureReader {
 public:
  // start: the offset in the capture of the file's position, for the offsets handed on.
  explicit BinaryCaptureReader(CaptureBuffers buffers, int64_t start = 0)
      : buffers_(buffers), base_(start) {}
  // Reads file from its position to its end; kReadToEnd, kReadStopped or kReadFailed. A
  // reader that was stopped is not read again.
  int Read(std::FILE* file, FrameSink& sink);
  // The offset up to which every byte is used: what follows is the frame being gathered.
  int64_t Consumed() const { return base_; }

 private:
  struct Scan;
  Scan ScanBlock(int total, FrameSink& sink);

  CaptureBuffers buffers_;
  int carry_ = 0;  // bytes of an incomplete frame at the start of raw
  int64_t base_;   // the offset in the capture of raw[0]
};

// Text: text between "[" and "]" is skipped; blanks and CR drop a lone digit; two other
// characters make one byte, read as a hexadecimal number of at most two digits ("5G" gives
// 0x05; a first character that is no hexadecimal digit gives 0); LF hands on the line's
// bytes, if any. The bracket state and a half pair carry over line ends and block
// boundaries. A line of more than kLongestTextFrame bytes is dropped whole; a line without
// its LF waits in decoded for the rest. A line with a pair that is not two hexadecimal digits
// goes to the sink's TakeDamaged (a lone digit dropped by a blank is no such pair).
constexpr int kLongestTextFrame = kDecodedBufferSize - 1;  // room for the text-line zero
class TextLogReader {
 public:
  // start as for the binary reader. A reader started there begins as at the start of a log:
  // no bracket open, no half pair (after a line end the monitor wrote, there is neither).
  explicit TextLogReader(CaptureBuffers buffers, int64_t start = 0)
      : buffers_(buffers), consumed_(start), read_(start) {}
  // As BinaryCaptureReader::Read.
  int Read(std::FILE* file, FrameSink& sink);
  // The offset just after the last line end read: what follows is the line being gathered.
  int64_t Consumed() const { return consumed_; }

 private:
  bool TakeCharacter(char c, int64_t end, FrameSink& sink);

  CaptureBuffers buffers_;
  bool bracketed_ = false;
  char half_[2] = {};
  int half_count_ = 0;
  int count_ = 0;          // bytes of this line in decoded
  bool overlong_ = false;  // the line has more bytes than decoded can hand on
  bool damaged_ = false;   // a pair of the line was not two hexadecimal digits
  int64_t consumed_;
  int64_t read_;  // the offset of the next byte to read
};

}  // namespace statmon

#endif  // CORE_CAPTURE_READER_H_
