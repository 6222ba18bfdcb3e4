#include "statmon/value_texts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "statmon/texts.h"

namespace statmon {
namespace {

ChannelCal Cal(const char* name, float a0, float a1, char unit) {
  ChannelCal cal{};
  std::strcpy(cal.name, name);
  cal.a0 = a0;
  cal.a1 = a1;
  cal.unit = unit;
  return cal;
}

TEST(ShownFixed, CutOrPaddedAndNothingThatMovesTheCursor) {
  struct Case {
    std::string text;
    int width;
    std::string shown;
  };
  const Case cases[] = {
      {"abc", 5, "abc  "},
      {"abcdefgh", 5, "abcde"},
      {"", 3, "   "},
      {"a\rb\nc\bd\ae", 9, "a b c d e"},
      {"\t\x01\xDB", 3, "\t\x01\xDB"},  // shown as the console shows them: as cells
  };
  for (const Case& c : cases) {
    char out[16];
    ShownFixed(c.text.c_str(), c.width, out);
    EXPECT_EQ(std::string(out), c.shown) << c.text;
  }
}

TEST(ValueTexts, TheSlotIsTwentySixColumnsWhateverItHolds) {
  DescrambleTextBlock();
  struct Case {
    ChannelCal cal;
    uint8_t raw;
    std::string name, slot, dump;
  };
  const Case cases[] = {
      {Cal("VOLTS", 0, 0.5f, 'V'), 45, "VOLTS          ", "    22.5 V ", "22.5"},
      {Cal("FIFTEEN LETTERS", -1e6f, 1e5f, 'k'), 255, "FIFTEEN LETTERS", "2.45e+07 k ", "24500000"},
      {Cal("NO UNIT", 0, 0.1f, '\0'), 3, "NO UNIT        ", "     0.3   ", "0.3"},
      {Cal("LINE\r\nEND\a", 0, 1, '\n'), 7, "LINE  END      ", "       7   ", "7"},
      {Cal("HUGE", 0, 3e38f, 'X'), 255, "HUGE           ", "     inf X ", "inf"},
  };
  for (const Case& c : cases) {
    ValueTexts texts;
    const ValueTexts::Value& value = texts.Of(c.cal, 5, c.raw);
    EXPECT_EQ(std::string(texts.SlotName(c.cal, 5)), c.name);
    EXPECT_EQ(std::string(value.slot), c.slot) << c.name;
    EXPECT_EQ(std::string(value.dump, static_cast<size_t>(value.dump_length)), c.dump) << c.name;
    EXPECT_EQ(value.value, CalibratedValue(c.cal, c.raw));
  }
}

TEST(ValueTexts, MadeAgainWhenTheChannelIsNoLongerWhatTheyWereMadeFrom) {
  DescrambleTextBlock();
  ValueTexts texts;
  ChannelCal cal = Cal("A", 0, 1, 'V');
  EXPECT_EQ(std::string(texts.Of(cal, 2, 10).slot), "      10 V ");
  cal.a0 = 5;
  EXPECT_EQ(std::string(texts.Of(cal, 2, 10).slot), "      15 V ");
  cal.a2 = 1;
  EXPECT_EQ(std::string(texts.Of(cal, 2, 10).slot), "     115 V ");
  cal.unit = 'W';
  EXPECT_EQ(std::string(texts.Of(cal, 2, 10).slot), "     115 W ");
  std::strcpy(cal.name, "B");
  EXPECT_EQ(std::string(texts.SlotName(cal, 2)), "B              ");
  // Another channel with the same record has texts of its own.
  EXPECT_EQ(std::string(texts.Of(Cal("C", 0, 2, 'V'), 3, 10).slot), "      20 V ");
  EXPECT_EQ(std::string(texts.Of(cal, 2, 10).slot), "     115 W ");
}

}  // namespace
}  // namespace statmon
