// The text block: every text of the program, by identifier. The program file holds it
// scrambled; DescrambleTextBlock makes it plain in place before the first text is used.
#ifndef CORE_TEXTS_H_
#define CORE_TEXTS_H_

#include <cstddef>
#include <cstdint>

namespace statmon {

namespace txt {
enum Id : uint16_t {
#define TEXT(name, value) name,
#include "core/texts.def"
#undef TEXT
  kCount
};
}  // namespace txt

// Makes the program's text block plain. A block that is plain already (its marker reads
// plain) is left as it is, so calling it twice is harmless.
void DescrambleTextBlock();

// Same for any block laid out like the program's: bytes, even size, marker near the end.
void DescrambleTextBlock(uint8_t* block, size_t size);

// The plain text; valid after DescrambleTextBlock.
const char* Text(txt::Id id);

// The program's block as it stands, for tests.
const uint8_t* TextBlockBytes();
size_t TextBlockSize();

}  // namespace statmon

#endif  // CORE_TEXTS_H_
