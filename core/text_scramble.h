// The transform that keeps the text block unreadable in the program file. The block is a run
// of 16-bit little-endian words; each is XORed with a key byte that depends on its position
// (into both of its bytes) and then rotated. The build applies the inverse.
#ifndef CORE_TEXT_SCRAMBLE_H_
#define CORE_TEXT_SCRAMBLE_H_

#include <cstddef>
#include <cstdint>

namespace statmon {

// Close to the end of the block; its plain value tells a plain block from a scrambled one.
inline constexpr char kTextBlockMarker[] = "TXTPLAIN";
inline constexpr int kScrambleRotation = 5;

constexpr uint8_t ScrambleKey(size_t word_index) {
  return static_cast<uint8_t>((word_index * 167u + 0x3Bu) ^ (word_index >> 8));
}

constexpr uint16_t RotateLeft(uint16_t word, int bits) {
  return static_cast<uint16_t>((word << bits) | (word >> (16 - bits)));
}

constexpr uint16_t RotateRight(uint16_t word, int bits) {
  return static_cast<uint16_t>((word >> bits) | (word << (16 - bits)));
}

inline uint16_t LoadWord(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

inline void StoreWord(uint8_t* bytes, uint16_t word) {
  bytes[0] = static_cast<uint8_t>(word & 0xFF);
  bytes[1] = static_cast<uint8_t>(word >> 8);
}

// Plain to stored: undo the rotation, then the key. size is even.
inline void ScrambleWords(uint8_t* block, size_t size) {
  for (size_t i = 0; i + 1 < size; i += 2) {
    uint16_t key = static_cast<uint16_t>(ScrambleKey(i / 2) * 0x0101u);
    StoreWord(block + i, static_cast<uint16_t>(RotateRight(LoadWord(block + i),
                                                           kScrambleRotation) ^ key));
  }
}

// Stored to plain: key, then rotation, word by word from the first to the last.
inline void DescrambleWords(uint8_t* block, size_t size) {
  for (size_t i = 0; i + 1 < size; i += 2) {
    uint16_t key = static_cast<uint16_t>(ScrambleKey(i / 2) * 0x0101u);
    StoreWord(block + i, RotateLeft(static_cast<uint16_t>(LoadWord(block + i) ^ key),
                                    kScrambleRotation));
  }
}

}  // namespace statmon

#endif  // CORE_TEXT_SCRAMBLE_H_
