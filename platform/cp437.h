// The glyphs of code page 437, the PC's character set: every byte 0x00-0xFF is a picture,
// control bytes included. Used to draw cells and to turn typed Unicode back into key codes.
#ifndef PLATFORM_CP437_H_
#define PLATFORM_CP437_H_

#include <cstdint>
#include <string>

namespace platform {

// The Unicode code point of the glyph the PC shows for byte. 0x00 is blank (U+0020) and 0xFF
// the no-break space (U+00A0).
char32_t Cp437ToUnicode(uint8_t byte);

// The byte whose glyph is code_point, or -1 when code page 437 has none. Printable ASCII maps
// to itself; the pictures of bytes 0x01-0x1F and 0x7F map to those bytes.
int UnicodeToCp437(char32_t code_point);

// A printable ASCII character (0x20-0x7E) that looks like the glyph of byte: box lines become
// '+', '-', '=' and '|', accented letters their base letter, and glyphs with no likeness '?'.
char Cp437LookAlike(uint8_t byte);

// True for the bytes whose glyph is empty (0x00, space, 0xFF): only their background shows.
constexpr bool IsBlankGlyph(uint8_t byte) { return byte == 0x00 || byte == ' ' || byte == 0xFF; }

// Appends the UTF-8 encoding of code_point (at most U+FFFF is ever needed here).
void AppendUtf8(char32_t code_point, std::string* out);

}  // namespace platform

#endif  // PLATFORM_CP437_H_
