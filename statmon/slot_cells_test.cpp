#include "statmon/slot_cells.h"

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

// The slot's value and unit of channel's reading raw, made for key 1 unless kept.
std::string SlotText(ReadingTexts& texts, const ChannelCal& cal, int channel, uint8_t raw,
                     ValueStyle style) {
  ReadingText& text = texts.Of(cal, channel, raw, style);
  const platform::Cell* cells = KeptValueCells(text, 1);
  if (cells == nullptr) cells = MakeValueCells(text, cal, 1, 0x1A);
  return Text(cells, kSlotValueWidth);
}

// The slot's name of channel, made for key 1 unless kept.
std::string NameText(ReadingTexts& texts, const ChannelCal& cal, int channel) {
  texts.Of(cal, channel, 0, kComma);
  const platform::Cell* cells = KeptNameCells(texts, channel, 1);
  if (cells == nullptr) cells = MakeNameCells(texts, channel, cal, 1, 0x1F);
  return Text(cells, kSlotNameWidth);
}

TEST(SlotCells, TheSlotIsTwentySixColumnsWhateverItHolds) {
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
    ReadingTexts texts;
    EXPECT_EQ(NameText(texts, c.cal, 5), c.name);
    EXPECT_EQ(SlotText(texts, c.cal, 5, c.raw, kComma), c.slot) << c.name;
    EXPECT_EQ(texts.Of(c.cal, 5, c.raw, kComma).DumpField(), ",5," + c.dump) << c.name;
  }
}

// The slot shows plain digits whenever they fit its 8 characters, and no more decimals than
// one raw step (|a1|) resolves; the dump keeps every digit it takes to read the value back.
TEST(SlotCells, TheSlotShowsPlainDigitsAndTheDecimalsOfOneStep) {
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
    ReadingTexts texts;
    EXPECT_EQ(SlotText(texts, cal, 5, c.raw, kComma), c.slot) << c.dump;
    EXPECT_EQ(texts.Of(cal, 5, c.raw, kComma).DumpField(), ",5," + c.dump) << c.slot;
  }
}

TEST(SlotCells, KeptForTheKeyTheyWereMadeForInTheirAttributes) {
  DescrambleTextBlock();
  ReadingTexts texts;
  const ChannelCal cal = Cal("A", 0, 1, 'V');
  ReadingText& value = texts.Of(cal, 2, 10, kComma);
  EXPECT_EQ(KeptValueCells(value, 7), nullptr);
  EXPECT_EQ(KeptNameCells(texts, 2, 7), nullptr);
  MakeValueCells(value, cal, 7, 0x9C);
  MakeNameCells(texts, 2, cal, 7, 0x1F);
  ASSERT_NE(KeptValueCells(value, 7), nullptr);
  ASSERT_NE(KeptNameCells(texts, 2, 7), nullptr);
  EXPECT_EQ(KeptValueCells(value, 8), nullptr);
  EXPECT_EQ(KeptNameCells(texts, 2, 8), nullptr);
  EXPECT_EQ(KeptValueCells(texts.Of(cal, 2, 11, kComma), 7), nullptr) << "another raw byte";
  for (int i = 0; i < kSlotValueWidth; ++i) EXPECT_EQ(KeptValueCells(value, 7)[i].attr, 0x9C);
  for (int i = 0; i < kSlotNameWidth; ++i) EXPECT_EQ(KeptNameCells(texts, 2, 7)[i].attr, 0x1F);
}

// The cells go with the texts they were made from: a record or style that is no longer the
// same makes both again.
TEST(SlotCells, MadeAgainWhenTheChannelOrTheStyleIsNoLongerWhatTheyWereMadeFrom) {
  DescrambleTextBlock();
  ReadingTexts texts;
  ChannelCal cal = Cal("A", 0, 1, 'V');
  EXPECT_EQ(SlotText(texts, cal, 2, 10, kComma), "      10 V ");
  cal.a0 = 5;
  EXPECT_EQ(SlotText(texts, cal, 2, 10, kComma), "      15 V ");
  cal.a2 = 1;
  EXPECT_EQ(SlotText(texts, cal, 2, 10, kComma), "     115 V ");
  cal.unit = 'W';
  EXPECT_EQ(SlotText(texts, cal, 2, 10, kComma), "     115 W ");
  EXPECT_EQ(NameText(texts, cal, 2), "A              ");
  std::strcpy(cal.name, "B");
  EXPECT_EQ(NameText(texts, cal, 2), "B              ");
  // Another channel with the same record has cells of its own.
  EXPECT_EQ(SlotText(texts, Cal("C", 0, 2, 'V'), 3, 10, kComma), "      20 V ");
  EXPECT_EQ(SlotText(texts, cal, 2, 10, kComma), "     115 W ");
  // A style of another separator makes the texts, and so the cells, again.
  MakeValueCells(texts.Of(cal, 2, 10, kComma), cal, 5, 0x1A);
  EXPECT_EQ(KeptValueCells(texts.Of(cal, 2, 10, ValueStyle{';', 4.0f}), 5), nullptr);
}

}  // namespace
}  // namespace statmon
