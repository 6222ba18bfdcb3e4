// The conversion with the input walked a chunk at a time on several threads. Blocks are still
// counted, written and stopped at one by one, on the calling thread, from what the chunks'
// walks recorded, so that the console, the keys and the output see what block by block would
// give them. Where a chunk turns out to start inside a frame, the rest goes block by block.
#ifndef HEXPACK_CHUNK_CONVERT_H_
#define HEXPACK_CHUNK_CONVERT_H_

#include <cstddef>

#include "hexpack/convert.h"
#include "hexpack/io.h"

namespace hexpack {

ConvertResult ConvertInChunks(ByteSource& input, ByteSink& output, KeySource& keys,
                              Console& console, size_t threads, size_t chunk_size);

}  // namespace hexpack

#endif  // HEXPACK_CHUNK_CONVERT_H_
