#include "statmon/value_texts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/texts.h"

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

constexpr ValueStyle kComma = {',', 4.0f};

// The characters of cells.
std::string Text(const platform::Cell* cells, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text.push_back(static_cast<char>(cells[i].ch));
  return text;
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
      {Cal("FIFTEEN LETTERS", -1e6f, 1e5f, 'k'), 255, "FIFTEEN LETTERS", "24500000 k ", "24500000"},
      {Cal("NO UNIT", 0, 0.1f, '\0'), 3, "NO UNIT        ", "     0.3   ", "0.3"},
      {Cal("LINE\r\nEND\a", 0, 1, '\n'), 7, "LINE  END      ", "       7   ", "7"},
      {Cal("HUGE", 0, 3e38f, 'X'), 255, "HUGE           ", "     inf X ", "inf"},
      {Cal("LONGEST", 0, -1.17549435e-38f, 'X'), 1, "LONGEST        ", "  -1e-38 X ",
       "-1.1754944e-38"},
  };
  for (const Case& c : cases) {
    ValueTexts texts;
    ValueTexts::Value& value = texts.Of(c.cal, 5, c.raw, kComma);
    value.MakeCells(1, 0x1A);
    texts.MakeNameCells(5, 1, 0x1F);
    EXPECT_EQ(Text(texts.NameCells(5, 1), kSlotNameWidth), c.name);
    EXPECT_EQ(Text(value.Cells(), kSlotValueWidth), c.slot) << c.name;
    EXPECT_EQ(value.DumpField(), ",5," + c.dump) << c.name;
    EXPECT_EQ(value.RecordedField(), "," + c.dump) << c.name;
    EXPECT_EQ(value.value(), CalibratedValue(c.cal, c.raw));
  }
}

// The slot shows plain digits whenever they fit its 8 characters, and no more decimals than
// one raw step (|a1|) resolves; the dump keeps every digit it takes to read the value back.
TEST(ValueTexts, TheSlotShowsPlainDigitsAndTheDecimalsOfOneStep) {
  DescrambleTextBlock();
  struct Case {
    float a0, a1, a2;
    uint8_t raw;
    std::string slot, dump;
  };
  const Case cases[] = {
      // A counter that grows past six digits.
      {1999800, 1, 0, 200, " 2000000 C ", "2e+06"},
      {12345600, 1, 0, 78, "12345678 C ", "12345678"},
      {123456000, 8, 0, 99, "1.23e+08 C ", "123456792"},
      // Near zero: 0.4f * 125 - 50 is 7.4505806e-07, 0.1f * 12 - 1.2f is -2.9802322e-08.
      {-50, 0.4f, 0, 125, "       0 C ", "7.4505806e-07"},
      {-1.2f, 0.1f, 0, 12, "       0 C ", "-2.9802322e-08"},
      // The decimals of one step: 2 for 0.0625, 1 for 0.125 and 0.6 (13.25 a tie, to even),
      // none for 1; a falling calibration steps as far.
      {0, 0.0625f, 0, 209, "   13.06 C ", "13.0625"},
      {-16, 0.125f, 0, 234, "    13.2 C ", "13.25"},
      {-60, 0.6f, -0.0004f, 37, "   -38.3 C ", "-38.3476"},
      {0.25f, 1, 0, 3, "       3 C ", "3.25"},
      {0, -0.5f, 0, 255, "  -127.5 C ", "-127.5"},
      // A step finer than plain digits can show: the %e form. 1e-7f * 255 is 2.55e-05.
      {0, 1e-7f, 0, 255, "2.55e-05 C ", "2.55e-05"},
  };
  for (const Case& c : cases) {
    ChannelCal cal = Cal("C", c.a0, c.a1, 'C');
    cal.a2 = c.a2;
    ValueTexts texts;
    ValueTexts::Value& value = texts.Of(cal, 5, c.raw, kComma);
    EXPECT_EQ(Text(value.Cells(), kSlotValueWidth), c.slot) << c.dump;
    EXPECT_EQ(value.DumpField(), ",5," + c.dump) << c.slot;
  }
}

TEST(ValueTexts, CellsInTheAttributesTheyWereMadeWith) {
  DescrambleTextBlock();
  ValueTexts texts;
  ValueTexts::Value& value = texts.Of(Cal("A", 0, 1, 'V'), 2, 10, kComma);
  EXPECT_FALSE(value.HasCells(7));
  EXPECT_EQ(texts.NameCells(2, 7), nullptr);
  value.MakeCells(7, 0x9C);
  texts.MakeNameCells(2, 7, 0x1F);
  EXPECT_TRUE(value.HasCells(7));
  EXPECT_FALSE(value.HasCells(8));
  EXPECT_EQ(texts.NameCells(2, 8), nullptr);
  for (int i = 0; i < kSlotValueWidth; ++i) EXPECT_EQ(value.Cells()[i].attr, 0x9C);
  for (int i = 0; i < kSlotNameWidth; ++i) EXPECT_EQ(texts.NameCells(2, 7)[i].attr, 0x1F);
}

TEST(ValueTexts, MadeAgainWhenTheChannelOrTheStyleIsNoLongerWhatTheyWereMadeFrom) {
  DescrambleTextBlock();
  ValueTexts texts;
  auto slot = [&](const ChannelCal& cal, int channel, ValueStyle style) {
    return Text(texts.Of(cal, channel, 10, style).Cells(), kSlotValueWidth);
  };
  ChannelCal cal = Cal("A", 0, 1, 'V');
  EXPECT_EQ(slot(cal, 2, kComma), "      10 V ");
  cal.a0 = 5;
  EXPECT_EQ(slot(cal, 2, kComma), "      15 V ");
  cal.a2 = 1;
  EXPECT_EQ(slot(cal, 2, kComma), "     115 V ");
  cal.unit = 'W';
  EXPECT_EQ(slot(cal, 2, kComma), "     115 W ");
  std::strcpy(cal.name, "B");
  texts.Of(cal, 2, 10, kComma);
  texts.MakeNameCells(2, 1, 0x1F);
  EXPECT_EQ(Text(texts.NameCells(2, 1), kSlotNameWidth), "B              ");
  // The limits and the blink margin decide the state; the separator the dump field.
  EXPECT_EQ(texts.Of(cal, 2, 10, kComma).state(), LimitState::kNone);  // no limits
  cal.low_limit = 0;
  cal.high_limit = 100;
  EXPECT_EQ(texts.Of(cal, 2, 10, kComma).state(), LimitState::kFarAbove);  // 115 > 100 + 4
  EXPECT_EQ(texts.Of(cal, 2, 10, ValueStyle{',', 20.0f}).state(), LimitState::kAbove);
  EXPECT_EQ(texts.Of(cal, 2, 10, ValueStyle{';', 20.0f}).DumpField(), ";2;115");
  // A separator that is a digit still leaves the value whole for the recorded data.
  EXPECT_EQ(texts.Of(cal, 21, 10, ValueStyle{'1', 20.0f}).RecordedField(), "1115");
  // Another channel with the same record has texts of its own.
  EXPECT_EQ(slot(Cal("C", 0, 2, 'V'), 3, kComma), "      20 V ");
  EXPECT_EQ(slot(cal, 2, kComma), "     115 W ");
}

}  // namespace
}  // namespace statmon
