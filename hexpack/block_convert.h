// The conversion block by block on the calling thread: each block is read as one read of 512
// bytes (less a character that waits from the block before) would give it, its count printed,
// its frames written, then the keys checked.
#ifndef HEXPACK_BLOCK_CONVERT_H_
#define HEXPACK_BLOCK_CONVERT_H_

#include <cstdint>

#include "hexpack/convert.h"
#include "hexpack/frame_walker.h"
#include "hexpack/io.h"
#include "hexpack/progress_counts.h"

namespace hexpack {

// Goes on from `walker`, which has walked the first `byte_count` bytes of the input as blocks
// would have (`input` gives the rest); byte_count is the count printed after the last block.
ConvertResult ConvertBlocks(ByteSource& input, ByteSink& output, KeySource& keys, Console& console,
                            FrameWalker& walker, uint64_t byte_count);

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
