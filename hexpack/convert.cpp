/*
 * Chooses between walking the input in chunks on threads and block by block on the calling thread.
 */
#include "hexpack/convert.h"

#include <algorithm>
#include <thread>

#include "hexpack/block_convert.h"
#include "hexpack/chunk_convert.h"
#include "hexpack/frame_walker.h"

namespace hexpack {

size_t ConvertOptions::ThreadsFor(size_t cores) {
  // Zero, which hardware_concurrency gives for an unknown count, must not reach cores - 1, as that
  // would wrap.
  return cores <= 1 ? 0 : std::min<size_t>(cores - 1, 4);
}

size_t ConvertOptions::DefaultThreads() { return ThreadsFor(std::thread::hardware_concurrency()); }

ConvertResult Convert(ByteSource& input, ByteSink& output, KeySource& keys, Console& console,
                      const ConvertOptions& options) {
  if (options.threads > 0) {
    // At size 0 no read could come up short, so the pipeline would never see the input end.
    return ConvertInChunks(input, output, keys, console, options.threads,
                           std::max<size_t>(options.chunk_size, 1));
  }
  FrameWalker walker(nullptr);
  return ConvertBlocks(input, output, keys, console, walker, 0);
}

}  // namespace hexpack
