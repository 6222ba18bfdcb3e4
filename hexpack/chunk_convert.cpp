#include "hexpack/chunk_convert.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "hexpack/block_convert.h"
#include "hexpack/chunk_pipeline.h"
#include "hexpack/frame_walker.h"

namespace hexpack {
namespace {

class DiscardFrames : public FrameSink {
 public:
  int TakeFrame(const FrameSpan&) override { return 0; }
};

// Pieces of bytes already read, then the rest of the input.
class ResumedSource : public ByteSource {
 public:
  ResumedSource(std::vector<std::span<const uint8_t>> pieces, ByteSource* rest)
      : pieces_(std::move(pieces)), rest_(rest) {}
  size_t Read(uint8_t* dest, size_t size) override {
    size_t done = 0;
    while (done < size && next_ < pieces_.size()) {
      std::span<const uint8_t>& piece = pieces_[next_];
      const size_t count = std::min(size - done, piece.size());
      std::memcpy(dest + done, piece.data(), count);
      done += count;
      piece = piece.subspan(count);
      if (piece.empty()) ++next_;
    }
    if (done < size && rest_ != nullptr) {
      const size_t got = rest_->Read(dest + done, size - done);
      if (got < size - done) rest_ = nullptr;
      done += got;
    }
    return done;
  }

 private:
  std::vector<std::span<const uint8_t>> pieces_;
  size_t next_ = 0;
  ByteSource* rest_;  // nullptr once it has ended
};

class ChunkConverter {
 public:
  ChunkConverter(ByteSource& input, ByteSink& output, KeySource& keys, Console& console,
                 size_t threads, size_t chunk_size)
      : input_(input),
        output_(output),
        keys_(keys),
        console_(console),
        writer_(output),
        progress_(console),
        pipeline_(input, threads, chunk_size) {}

  ConvertResult Run();

 private:
  Chunk& ChunkHolding(uint64_t offset);
  void Receive();
  int WriteFramesBefore(uint64_t offset);
  bool FieldStartsAt(uint64_t offset);
  void RetireBefore(uint64_t offset);
  FrameWalker WalkerAt(uint64_t offset, FrameSink& sink);
  ConvertResult StopAtEsc();
  ConvertResult GoOnInBlocks();
  ConvertResult Result(ConvertResult::End end, int error = 0) {
    progress_.Print();
    return {end, error, count_};
  }

  ByteSource& input_;
  ByteSink& output_;
  KeySource& keys_;
  Console& console_;
  FrameWriter writer_;
  ProgressCounts progress_;
  ChunkPipeline pipeline_;

  std::vector<std::unique_ptr<Chunk>> chunks_;  // received and still needed, in order
  uint64_t received_end_ = 0;                   // of the input received
  bool received_last_ = false;

  uint64_t count_ = 0;  // the byte count after the last block
  bool carry_ = false;  // the last block ended with a field's first character

  // The next line to write: line `cursor_line_` of chunks_[cursor_chunk_], its frame from
  // `write_from_` in the chunk's output.
  size_t cursor_chunk_ = 0;
  size_t cursor_line_ = 0;
  size_t write_from_ = 0;
  // How far FieldStartsAt walked the fields of the cursor's line, when scanning_.
  uint64_t scanned_to_ = 0;
  bool scanning_ = false;
};

ConvertResult ChunkConverter::Run() {
  for (;;) {
    const size_t want = kBlockSize - (carry_ ? 1 : 0);
    while (!received_last_ && count_ + want > received_end_) {
      if (!chunks_.empty() && chunks_.back()->walker.in_frame()) return GoOnInBlocks();
      Receive();
    }
    const size_t got = static_cast<size_t>(std::min<uint64_t>(want, received_end_ - count_));
    count_ += got;
    progress_.Note(count_);
    if (const int error = WriteFramesBefore(count_)) {
      return Result(ConvertResult::End::kWriteFailed, error);
    }
    if (got == want) carry_ = FieldStartsAt(count_ - 1);
    if (keys_.EscPressed()) return StopAtEsc();
    if (got < want) break;
    RetireBefore(count_);
  }
  if (!chunks_.empty()) {
    FrameWalker& last = chunks_.back()->walker;
    last.set_sink(&writer_);
    if (const int error = last.Finish()) return Result(ConvertResult::End::kWriteFailed, error);
  }
  return Result(ConvertResult::End::kInputDone);
}

void ChunkConverter::Receive() {
  progress_.Print();
  chunks_.push_back(pipeline_.Next());
  received_end_ = chunks_.back()->end();
  received_last_ = chunks_.back()->last;
}

Chunk& ChunkConverter::ChunkHolding(uint64_t offset) {
  for (const std::unique_ptr<Chunk>& chunk : chunks_) {
    if (offset < chunk->end()) return *chunk;
  }
  return *chunks_.back();
}

// Every frame whose CR lies before `offset`, each with one write, in order. The cursor then
// stands at the first line that ends at or behind offset, in the chunk that holds offset - 1.
int ChunkConverter::WriteFramesBefore(uint64_t offset) {
  for (;;) {
    const Chunk& chunk = *chunks_[cursor_chunk_];
    const size_t finished = chunk.frame_ends.size();
    size_t line = cursor_line_;
    const uint64_t at = offset - chunk.start;
    while (line < finished && chunk.lines[line].end < at) ++line;
    if (line > cursor_line_) {
      scanning_ = false;
      const int error = output_.WriteFrames(chunk.walker.buffer(), write_from_,
                                            &chunk.frame_ends[cursor_line_], line - cursor_line_);
      if (error != 0) return error;
      write_from_ = chunk.frame_ends[line - 1];
      cursor_line_ = line;
    }
    if (line < finished || chunk.end() >= offset) return 0;  // frames end behind offset
    ++cursor_chunk_;  // held: offset lies behind this chunk and not behind the input received
    cursor_line_ = 0;
    write_from_ = 0;
    scanning_ = false;
  }
}

// Whether the character at `offset` is a field's first one, as the walk took it, with the
// cursor as WriteFramesBefore(offset + 1) leaves it. Walks again only what lies outside a
// line's first run.
bool ChunkConverter::FieldStartsAt(uint64_t offset) {
  const Chunk& chunk = *chunks_[cursor_chunk_];
  if (cursor_line_ == chunk.lines.size()) return false;
  const LineRecord& line = chunk.lines[cursor_line_];
  const uint64_t at = offset - chunk.start;
  if (at < line.fields_from) return false;
  if (at < line.run_end) {
    // " XY" has its first digit at 1 of 3, "XY" at 0 of 2; strides known here divide faster.
    const uint64_t into = at - line.fields_from;
    return line.run_stride == 3 ? into % 3 == 1 : into % 2 == 0;
  }
  if (!scanning_) {
    scanned_to_ = chunk.start + line.run_end;
    scanning_ = true;
  }
  // Blanks are skipped, every other character takes two; no CR lies before the line's end.
  while (scanned_to_ < offset) scanned_to_ += *chunk.at(scanned_to_) == ' ' ? 1 : 2;
  return scanned_to_ == offset && *chunk.at(offset) != ' ';
}

// Chunks wholly before `offset` are not looked at again.
void ChunkConverter::RetireBefore(uint64_t offset) {
  size_t done = 0;
  while (done + 1 < chunks_.size() && chunks_[done]->end() < offset) {
    pipeline_.Recycle(std::move(chunks_[done]));
    ++done;
  }
  chunks_.erase(chunks_.begin(), chunks_.begin() + static_cast<std::ptrdiff_t>(done));
  cursor_chunk_ -= done;
}

// A walker that has walked the input up to `offset`, as the blocks did, handing frames to
// `sink`. Every chunk held starts outside a frame.
FrameWalker ChunkConverter::WalkerAt(uint64_t offset, FrameSink& sink) {
  FrameWalker walker(&sink);
  if (offset == 0 || chunks_.empty()) return walker;
  const Chunk& chunk = ChunkHolding(offset - 1);
  walker.Reset(chunk.start);
  walker.Walk(chunk.bytes.data(), static_cast<size_t>(offset - chunk.start));
  return walker;
}

// The frames up to the count are written; the open one is closed as far as it came.
ConvertResult ChunkConverter::StopAtEsc() {
  DiscardFrames written;
  FrameWalker walker = WalkerAt(count_, written);
  walker.set_sink(&writer_);
  if (const int error = walker.Finish()) return Result(ConvertResult::End::kWriteFailed, error);
  return Result(ConvertResult::End::kEscPressed);
}

// The next chunk's walk began outside a frame, and this one ends inside: the rest goes block
// by block, from the last block on, with what was read and not yet counted.
ConvertResult ChunkConverter::GoOnInBlocks() {
  DiscardFrames written;
  FrameWalker walker = WalkerAt(count_, written);
  progress_.Print();
  ChunkPipeline::Rest rest = pipeline_.Stop();
  std::vector<std::span<const uint8_t>> pieces;
  for (const std::unique_ptr<Chunk>& chunk : chunks_) {
    if (chunk->end() <= count_) continue;
    const uint64_t from = std::max(count_, chunk->start);
    pieces.emplace_back(chunk->at(from), static_cast<size_t>(chunk->end() - from));
  }
  for (const std::unique_ptr<Chunk>& chunk : rest.chunks) {
    if (chunk->size > 0) pieces.emplace_back(chunk->bytes.data(), chunk->size);
  }
  if (!rest.tail.empty()) pieces.emplace_back(rest.tail.data(), rest.tail.size());
  ResumedSource resumed(std::move(pieces), rest.input_ended ? nullptr : &input_);
  return ConvertBlocks(resumed, output_, keys_, console_, walker, count_);
}

}  // namespace

ConvertResult ConvertInChunks(ByteSource& input, ByteSink& output, KeySource& keys,
                              Console& console, size_t threads, size_t chunk_size) {
  return ChunkConverter(input, output, keys, console, threads, chunk_size).Run();
}

}  // namespace hexpack
