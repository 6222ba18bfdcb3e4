#include "hexpack/chunk_pipeline.h"

#include <algorithm>
#include <cstring>

#include "hexpack/hex_fields.h"

namespace hexpack {
namespace {

// The walker reserves room for the most a piece can give, twice its size: walked in pieces, a
// chunk's output takes about what its frames need.
constexpr size_t kWalkPiece = size_t{1} << 16;
// With what a chunk carries from the one before, chunks stay below 4 GiB.
constexpr size_t kMostChunkSize = size_t{1} << 30;

}  // namespace

void Chunk::Walk() {
  lines.clear();
  frame_ends.clear();
  walker.Reset(start);
  for (size_t from = 0; from < size; from += kWalkPiece) {
    walker.Walk(bytes.data() + from, std::min(kWalkPiece, size - from));  // TakeFrame never fails
  }
  if (walker.in_frame()) NoteLine(walker.OpenSpan());
}

int Chunk::TakeFrame(const FrameSpan& frame) {
  NoteLine(frame);
  frame_ends.push_back(static_cast<size_t>(frame.bytes + frame.size - walker.buffer()));
  return 0;
}

void Chunk::NoteLine(const FrameSpan& frame) {
  lines.push_back({static_cast<uint32_t>(frame.fields_from - start),
                   static_cast<uint32_t>(frame.run_end - start),
                   static_cast<uint32_t>(frame.end - start), frame.run_stride});
}

ChunkPipeline::ChunkPipeline(ByteSource& input, size_t threads, size_t chunk_size)
    : input_(input),
      chunk_size_(std::min(chunk_size, kMostChunkSize)),
      most_ahead_(threads + 2) {
  for (size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { WalkChunks(); });
}

ChunkPipeline::~ChunkPipeline() { Stop(); }

void ChunkPipeline::WalkChunks() {
  for (;;) {
    std::unique_ptr<Chunk> chunk;
    uint64_t number = 0;
    {
      std::lock_guard read_lock(read_mutex_);
      if (input_ended_) return;
      chunk = FreeChunk();
      if (chunk == nullptr) return;
      number = next_read_++;
      ReadChunkInto(*chunk);
    }
    chunk->Walk();
    std::lock_guard lock(state_mutex_);
    walked_.emplace(number, std::move(chunk));
    changed_.notify_all();
  }
}

// Waits for room: no more than most_ahead_ chunks read and not taken. nullptr when stopping.
std::unique_ptr<Chunk> ChunkPipeline::FreeChunk() {
  std::unique_lock lock(state_mutex_);
  changed_.wait(lock, [this] { return stopping_ || ahead_ < most_ahead_; });
  if (stopping_) return nullptr;
  ++ahead_;
  if (free_.empty()) return std::make_unique<Chunk>();
  std::unique_ptr<Chunk> chunk = std::move(free_.back());
  free_.pop_back();
  return chunk;
}

// One read of chunk_size_ behind what the last chunk left; a short read is the end of the
// input. What follows the last CR waits for the next chunk, unless it is longer than a read.
void ChunkPipeline::ReadChunkInto(Chunk& chunk) {
  chunk.start = next_start_;
  const size_t carried = tail_.size();
  chunk.bytes.resize(std::max(chunk.bytes.size(), carried + chunk_size_ + kFieldsPastEnd));
  uint8_t* data = chunk.bytes.data();
  if (carried > 0) std::memcpy(data, tail_.data(), carried);
  tail_.clear();
  const size_t got = input_.Read(data + carried, chunk_size_);
  chunk.size = carried + got;
  chunk.last = got < chunk_size_;
  input_ended_ = chunk.last;
  if (!chunk.last) {
    const void* cr = memrchr(data, '\r', chunk.size);
    const size_t cut = cr == nullptr ? chunk.size : static_cast<const uint8_t*>(cr) - data + 1;
    if (chunk.size - cut <= chunk_size_) {
      tail_.assign(data + cut, data + chunk.size);
      chunk.size = cut;
    }
  }
  next_start_ += chunk.size;
}

std::unique_ptr<Chunk> ChunkPipeline::Next() {
  std::unique_lock lock(state_mutex_);
  changed_.wait(lock, [this] { return walked_.contains(next_taken_); });
  const auto found = walked_.find(next_taken_);
  std::unique_ptr<Chunk> chunk = std::move(found->second);
  walked_.erase(found);
  ++next_taken_;
  --ahead_;
  changed_.notify_all();
  return chunk;
}

void ChunkPipeline::Recycle(std::unique_ptr<Chunk> chunk) {
  std::lock_guard lock(state_mutex_);
  free_.push_back(std::move(chunk));
}

ChunkPipeline::Rest ChunkPipeline::Stop() {
  {
    std::lock_guard lock(state_mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
  Rest rest;
  for (auto& [number, chunk] : walked_) rest.chunks.push_back(std::move(chunk));
  walked_.clear();
  rest.tail = std::move(tail_);
  rest.input_ended = input_ended_;
  return rest;
}

}  // namespace hexpack
