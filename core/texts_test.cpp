/*
 * Checks the text block against the declarations in core/texts.def, expanded here into identifier,
 * name and value. The first test compares the descrambled block with those values, the second
 * takes the block through a scramble and back, and the last searches the built program for the
 * same values.
 */
#include "core/texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/test_files.h"
#include "core/text_scramble.h"

namespace statmon {
namespace {

struct Declared {
  txt::Id id;
  const char* name;
  std::string value;
};

const std::vector<Declared>& DeclaredTexts() {
  static const std::vector<Declared> texts = {
#define TEXT(name, value) {txt::name, #name, std::string(value, sizeof(value) - 1)},
#include "core/texts.def"
#undef TEXT
  };
  return texts;
}

TEST(TextBlock, DescrambledBlockHoldsEveryDeclaredText) {
  DescrambleTextBlock();
  for (const Declared& text : DeclaredTexts()) EXPECT_EQ(Text(text.id), text.value) << text.name;
}

TEST(TextBlock, ScrambleThenDescrambleGivesBackEveryByte) {
  DescrambleTextBlock();
  const std::vector<uint8_t> plain(TextBlockBytes(), TextBlockBytes() + TextBlockSize());
  std::vector<uint8_t> block = plain;
  ScrambleWords(block.data(), block.size());
  // Without this, a transform that changed nothing would pass the comparison below.
  EXPECT_NE(block, plain);
  DescrambleTextBlock(block.data(), block.size());
  EXPECT_EQ(block, plain);
  // A plain block is recognised by its marker and left alone.
  DescrambleTextBlock(block.data(), block.size());
  EXPECT_EQ(block, plain);
}

TEST(TextBlock, TheProgramFileHoldsNoTextInPlain) {
  const std::string program = testing::ReadFile(STATMON_BINARY);
  // ReadFile gives an empty string for a file that does not open, and a search in that would find
  // no text and pass.
  ASSERT_GT(program.size(), 10000u);
  int checked = 0;
  for (const Declared& text : DeclaredTexts()) {
    if (text.value.size() < 4) continue;  // shorter runs occur in any binary by chance
    ++checked;
    EXPECT_EQ(program.find(text.value), std::string::npos) << text.name << " is readable";
  }
  EXPECT_GT(checked, 20);
}

}  // namespace
}  // namespace statmon
