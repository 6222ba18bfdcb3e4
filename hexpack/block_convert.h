// The conversion block by block on the calling thread: each block is read as one read of 512
// bytes (less a character that waits from the block before) would give it, its count printed,
// its frames written, then the keys checked.
#ifndef HEXPACK_BLOCK_CONVERT_H_
#define HEXPACK_BLOCK_CONVERT_H_

#include <cstdint>
#include <string>

#include "hexpack/convert.h"
#include "hexpack/frame_walker.h"
#include "hexpack/io.h"

namespace hexpack {

// Goes on from `walker`, which has walked the first `byte_count` bytes of the input as blocks
// would have (`input` gives the rest); byte_count is the count printed after the last block.
ConvertResult ConvertBlocks(ByteSource& input, ByteSink& output, KeySource& keys,
                            Console& console, FrameWalker& walker, uint64_t byte_count);

// Prints progress counts a batch at a time: every count is printed, in order.
class ProgressCounts {
 public:
  explicit ProgressCounts(Console& console) : console_(console) {}
  void Note(uint64_t count);
  void Print();

 private:
  // The decimal digits of the last count, from digits_[0]: the next, a block on, is mostly its
  // last three digits anew, from a table.
  void Advance(uint64_t count);
  void CarryIntoThousands();

  Console& console_;
  std::string text_;
  size_t used_ = 0;  // of text_
  char digits_[24] = {};
  size_t width_ = 0;  // digits in digits_
  uint64_t count_ = 0;
  unsigned below_thousand_ = 0;  // count_ % 1000
};

// Writes each frame with one write.
class FrameWriter : public FrameSink {
 public:
  explicit FrameWriter(ByteSink& output) : output_(output) {}
  int TakeFrame(const FrameSpan& frame) override { return output_.Write(frame.bytes, frame.size); }

 private:
  ByteSink& output_;
};

}  // namespace hexpack

#endif  // HEXPACK_BLOCK_CONVERT_H_
