#include "platform/cp437.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// Facts of the code page 437 chart, one or two from each region.
TEST(Cp437Test, KnownGlyphs) {
  struct Case {
    uint8_t byte;
    char32_t code_point;
    char look_alike;
  };
  const Case cases[] = {
      {0x00, U' ', ' '},      {0x01, U'\u263A', 'o'}, {0x07, U'\u2022', '*'},
      {0x1B, U'\u2190', '<'}, {0x1F, U'\u25BC', 'v'}, {'A', U'A', 'A'},
      {'~', U'~', '~'},       {0x7F, U'\u2302', '?'}, {0x80, U'\u00C7', 'C'},
      {0x9C, U'\u00A3', 'L'}, {0xB0, U'\u2591', '#'}, {0xB3, U'\u2502', '|'},
      {0xBA, U'\u2551', '|'}, {0xBB, U'\u2557', '+'}, {0xC4, U'\u2500', '-'},
      {0xC9, U'\u2554', '+'}, {0xCD, U'\u2550', '='}, {0xDB, U'\u2588', '#'},
      {0xE1, U'\u00DF', 'B'}, {0xF8, U'\u00B0', 'o'}, {0xFD, U'\u00B2', '2'},
      {0xFE, U'\u25A0', '#'}, {0xFF, U'\u00A0', ' '},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cp437ToUnicode(c.byte), c.code_point) << int{c.byte};
    EXPECT_EQ(Cp437LookAlike(c.byte), c.look_alike) << int{c.byte};
  }
}

// The table is one-to-one, so typed characters map back to the byte that shows them.
TEST(Cp437Test, EveryGlyphMapsBack) {
  for (int byte = 1; byte < 256; ++byte) {
    auto b = static_cast<uint8_t>(byte);
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(b)), byte) << byte;
    char look_alike = Cp437LookAlike(b);
    EXPECT_TRUE(look_alike >= 0x20 && look_alike <= 0x7E) << byte;
  }
  EXPECT_EQ(UnicodeToCp437(U'\u20AC'), -1);  // euro sign: not in the page
  EXPECT_EQ(UnicodeToCp437(U'\n'), -1);
}

TEST(Cp437Test, Utf8Encoding) {
  struct Case {
    char32_t code_point;
    std::string bytes;
  };
  const Case cases[] = {{U'A', "A"}, {U'\u00E9', "\xc3\xa9"}, {U'\u2554', "\xe2\x95\x94"}};
  for (const Case& c : cases) {
    std::string out;
    AppendUtf8(c.code_point, &out);
    EXPECT_EQ(out, c.bytes);
  }
}

}  // namespace
}  // namespace platform
