// The text block as the build writes it (scrambled), with the offset of every text in it.
#ifndef CORE_TEXT_BLOCK_DATA_H_
#define CORE_TEXT_BLOCK_DATA_H_

#include <cstddef>
#include <cstdint>

namespace statmon {

extern uint8_t g_text_block[];
extern const size_t kTextBlockBytes;
// The marker starts this many bytes before the end of the block.
extern const size_t kTextBlockMarkerFromEnd;
extern const uint32_t kTextOffsets[];

}  // namespace statmon

#endif  // CORE_TEXT_BLOCK_DATA_H_
