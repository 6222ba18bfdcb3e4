// Reads the input a chunk at a time and walks the chunks on threads of their own, each as if
// the input began with it; the chunks come back in input order. A chunk ends behind its last
// CR where it has one, so that it usually starts outside a frame, as its walk takes it to.
#ifndef HEXPACK_CHUNK_PIPELINE_H_
#define HEXPACK_CHUNK_PIPELINE_H_

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "hexpack/frame_walker.h"
#include "hexpack/io.h"

namespace hexpack {

// A line of a chunk's walk: where it lies, in offsets from the chunk's start (a chunk holds
// less than 4 GiB), as a FrameSpan tells it. Small, as a chunk can hold a line every two bytes.
struct LineRecord {
  uint32_t fields_from;
  uint32_t run_end;
  uint32_t end;  // the CR; the end of the chunk for a line that goes on past it
  uint8_t run_stride;
};

struct Chunk : FrameSink {
  uint64_t start = 0;  // offset in the input
  size_t size = 0;
  bool last = false;           // the input ends with this chunk
  std::vector<uint8_t> bytes;  // size of them and room for the field readers behind
  FrameWalker walker{this, true};
  // The finished frames' lines, then the open one's if the walk ended inside a frame.
  std::vector<LineRecord> lines;
  std::vector<size_t> frame_ends;  // of each finished frame in walker.buffer()

  uint64_t end() const { return start + size; }
  const uint8_t* at(uint64_t offset) const { return bytes.data() + (offset - start); }
  void Walk();
  int TakeFrame(const FrameSpan& frame) override;

 private:
  void NoteLine(const FrameSpan& frame);
};

class ChunkPipeline {
 public:
  ChunkPipeline(ByteSource& input, size_t threads, size_t chunk_size);
  ~ChunkPipeline();
  ChunkPipeline(const ChunkPipeline&) = delete;
  ChunkPipeline& operator=(const ChunkPipeline&) = delete;

  // The next chunk in input order, walked; waits for it. Not to be called after the last.
  std::unique_ptr<Chunk> Next();
  // Gives a chunk's memory back for another.
  void Recycle(std::unique_ptr<Chunk> chunk);

  // What was read and not taken by Next, in input order.
  struct Rest {
    std::vector<std::unique_ptr<Chunk>> chunks;
    std::vector<uint8_t> tail;  // read behind the chunks
    bool input_ended = false;
  };
  // Stops the threads.
  Rest Stop();

 private:
  void WalkChunks();
  void ReadChunkInto(Chunk& chunk);
  std::unique_ptr<Chunk> FreeChunk();

  ByteSource& input_;
  const size_t chunk_size_;
  const size_t most_ahead_;

  std::mutex read_mutex_;  // the input and what follows; taken before state_mutex_
  uint64_t next_start_ = 0;
  uint64_t next_read_ = 0;  // number of the next chunk read
  std::vector<uint8_t> tail_;
  bool input_ended_ = false;

  std::mutex state_mutex_;
  std::condition_variable changed_;
  std::map<uint64_t, std::unique_ptr<Chunk>> walked_;
  std::vector<std::unique_ptr<Chunk>> free_;
  uint64_t next_taken_ = 0;
  size_t ahead_ = 0;  // read and not taken
  bool stopping_ = false;

  std::vector<std::thread> threads_;
};

}  // namespace hexpack

#endif  // HEXPACK_CHUNK_PIPELINE_H_
