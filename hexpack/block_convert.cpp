#include "hexpack/block_convert.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "hexpack/hex_fields.h"

namespace hexpack {
namespace {

// The input is read this much at a time and walked block by block where it lies.
constexpr size_t kReadSize = 128 * kBlockSize;

class BlockConverter {
 public:
  BlockConverter(ByteSource& input, ByteSink& output, KeySource& keys, Console& console,
                 FrameWalker& walker, uint64_t byte_count)
      : input_(input),
        keys_(keys),
        walker_(walker),
        writer_(output),
        progress_(console),
        input_buffer_(kBlockSize + kReadSize + kFieldsPastEnd),
        byte_count_(byte_count) {
    walker_.set_sink(&writer_);
  }

  ConvertResult Run();

 private:
  size_t NextBlock();
  void Refill();
  ConvertResult Result(ConvertResult::End end, int error = 0) {
    progress_.Print();
    return {end, error, byte_count_};
  }

  ByteSource& input_;
  KeySource& keys_;
  FrameWalker& walker_;
  FrameWriter writer_;
  ProgressCounts progress_;
  // What was read and not yet walked lies in input_buffer_ from start_ to end_. Blocks are
  // walked where they lie, not copied.
  std::vector<uint8_t> input_buffer_;
  size_t start_ = 0;
  size_t end_ = 0;
  bool input_ended_ = false;
  uint64_t byte_count_;
};

ConvertResult BlockConverter::Run() {
  ConvertResult::End end = ConvertResult::End::kInputDone;
  for (;;) {
    const size_t carry = walker_.waiting() ? 1 : 0;
    const size_t got = NextBlock();
    if (const int error = walker_.Walk(input_buffer_.data() + start_, got)) {
      return Result(ConvertResult::End::kWriteFailed, error);
    }
    start_ += got;
    if (keys_.EscPressed()) {
      end = ConvertResult::End::kEscPressed;
      break;
    }
    if (got + carry < kBlockSize) break;
  }
  if (const int error = walker_.Finish()) return Result(ConvertResult::End::kWriteFailed, error);
  return Result(end);
}

// The next block: up to kBlockSize bytes less the character that waits, as one read of that
// many would give them. Returns how many bytes it adds.
size_t BlockConverter::NextBlock() {
  const size_t want = kBlockSize - (walker_.waiting() ? 1 : 0);
  if (end_ - start_ < want && !input_ended_) Refill();
  const size_t got = std::min(want, end_ - start_);
  byte_count_ += got;
  progress_.Note(byte_count_);
  return got;
}

// Moves what is left (less than a block) to the front and reads behind it; a short read is the
// end of the input.
void BlockConverter::Refill() {
  std::memmove(input_buffer_.data(), input_buffer_.data() + start_, end_ - start_);
  end_ -= start_;
  start_ = 0;
  const size_t got = input_.Read(input_buffer_.data() + end_, kReadSize);
  end_ += got;
  input_ended_ = got < kReadSize;
  progress_.Print();
}

}  // namespace

ConvertResult ConvertBlocks(ByteSource& input, ByteSink& output, KeySource& keys, Console& console,
                            FrameWalker& walker, uint64_t byte_count) {
  return BlockConverter(input, output, keys, console, walker, byte_count).Run();
}

}  // namespace hexpack
