/*
 * Turns the scrambled text block plain in place and then hands out pointers into it by offset, so
 * no text is copied.
 */
#include "core/texts.h"

#include <cstring>

#include "core/text_block_data.h"
#include "core/text_scramble.h"

namespace statmon {

namespace {
constexpr size_t kMarkerLength = sizeof kTextBlockMarker - 1;
}

void DescrambleTextBlock(uint8_t* block, size_t size) {
  // A block this short is left untouched; the marker address below could otherwise fall before its
  // start.
  if (size < kMarkerLength + kTextBlockMarkerFromEnd) return;
  const uint8_t* marker = block + size - kTextBlockMarkerFromEnd;
  if (std::memcmp(marker, kTextBlockMarker, kMarkerLength) == 0) return;
  DescrambleWords(block, size);
}

void DescrambleTextBlock() { DescrambleTextBlock(g_text_block, kTextBlockBytes); }

const char* Text(txt::Id id) {
  return reinterpret_cast<const char*>(g_text_block) + kTextOffsets[id];
}

const uint8_t* TextBlockBytes() { return g_text_block; }
size_t TextBlockSize() { return kTextBlockBytes; }

}  // namespace statmon
