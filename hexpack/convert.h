// The conversion itself: a text hex log in, KISS frames out, one frame per log line.
#ifndef HEXPACK_CONVERT_H_
#define HEXPACK_CONVERT_H_

#include <cstddef>
#include <cstdint>

#include "hexpack/io.h"

namespace hexpack {

// Input is walked in blocks of this size; the progress count is printed for each one.
inline constexpr size_t kBlockSize = 512;

struct ConvertResult {
  enum class End { kInputDone, kEscPressed, kWriteFailed };
  End end = End::kInputDone;
  int write_error = 0;      // errno value when end is kWriteFailed
  uint64_t bytes_read = 0;  // total taken from the input
};

// How the input is walked; the result is the same either way.
struct ConvertOptions {
  // Threads that walk the input a chunk each at a time; 0 walks it block by block on the
  // calling thread alone.
  size_t threads = DefaultThreads();
  // Bytes read at a time into a chunk.
  size_t chunk_size = size_t{1} << 20;

  // For `cores` the program may run on: one fewer, at most 4 (more walk no faster than the
  // counting thread takes their chunks); 0 for a single core.
  static size_t ThreadsFor(size_t cores);
  // ThreadsFor the processor's cores.
  static size_t DefaultThreads();
};

// Converts all of `input` (or up to the block after which ESC was pressed) and writes each frame
// with one call of output.Write. Prints "\r<bytes read>" on `console` for each block, as many
// at a time as one read of the input holds; the counts are those of blocks read one by one,
// and ESC is looked for after each.
//
// Input: everything up to and including a `]` is skipped; after it, blanks are skipped, a CR
// ends the frame, and every other character starts a two-character field: a hexadecimal number
// of at most two digits (05 for "5 " and "5G"), or 0 if its first character is no digit.
// A lone first character at the very end of the input gives nothing. An unterminated last frame
// that holds at least one byte is still closed and written, also after ESC.
//
// Output: each frame is C0 00, its bytes with C0 as DB DC and DB as DB DD, then C0. A frame can
// be of any length. The sink is not closed. After a failed write nothing more is written.
ConvertResult Convert(ByteSource& input, ByteSink& output, KeySource& keys, Console& console,
                      const ConvertOptions& options = {});

}  // namespace hexpack

#endif  // HEXPACK_CONVERT_H_
