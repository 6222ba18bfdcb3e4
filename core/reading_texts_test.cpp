/*
 * Checks readings against values worked out by hand: the value, its text in both fields, its limit
 * state, and when entries are kept or made again. Each test calls DescrambleTextBlock before its
 * first Of, which needs the text block plain. The later tests ask the same ReadingTexts repeatedly
 * with one thing altered, so that a stale entry would show.
 */
#include "core/reading_texts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "core/texts.h"

namespace statmon {
namespace {

ChannelCal Cal(float a0, float a1, float a2 = 0) {
  ChannelCal cal{};
  std::strcpy(cal.name, "C");
  cal.a0 = a0;
  cal.a1 = a1;
  cal.a2 = a2;
  cal.unit = 'V';
  return cal;
}

constexpr ValueStyle kComma = {',', 4.0f};

TEST(ReadingTexts, TheValueAndItsShortestTextInTheDumpAndRecordedFields) {
  DescrambleTextBlock();
  struct Case {
    ChannelCal cal;
    uint8_t raw;
    float value;
    std::string text;
  };
  // 2000000 is expected as 2e+06, the shorter form, while 24500000 and 2.45e+07 are equally long
  // and the one without an exponent is expected. 255 * 3e38 is beyond the range of a float and
  // gives inf.
  const Case cases[] = {
      {Cal(0, 0.5f), 45, 22.5f, "22.5"},
      {Cal(-1e6f, 1e5f), 255, 24500000.0f, "24500000"},
      {Cal(0, 0.1f), 3, 0.3f, "0.3"},
      {Cal(0, 0.0625f), 209, 13.0625f, "13.0625"},
      {Cal(1999800, 1), 200, 2000000.0f, "2e+06"},
      {Cal(0, -1.17549435e-38f), 1, -1.17549435e-38f, "-1.1754944e-38"},
      {Cal(0, 3e38f), 255, INFINITY, "inf"},
  };
  for (const Case& c : cases) {
    // A new object for each case, as they all use channel 5.
    ReadingTexts texts;
    const ReadingText& text = texts.Of(c.cal, 5, c.raw, kComma);
    EXPECT_EQ(text.value(), c.value) << c.text;
    EXPECT_EQ(text.DumpField(), ",5," + c.text);
    EXPECT_EQ(text.RecordedField(), "," + c.text);
  }
}

TEST(ReadingTexts, TheSeparatorAndTheLimitsAsTheyStandWhenAskedFor) {
  DescrambleTextBlock();
  ReadingTexts texts;
  ChannelCal cal = Cal(5, 1, 1);  // raw 10: 10 + 100 + 5 = 115
  EXPECT_EQ(texts.Of(cal, 2, 10, kComma).state(), LimitState::kNone);
  cal.low_limit = 0;
  cal.high_limit = 100;
  EXPECT_EQ(texts.Of(cal, 2, 10, kComma).state(), LimitState::kFarAbove);  // 115 > 100 + 4
  // The margin now reaches to 100 + 20 = 120, so 115 is above the limit but not far above. The
  // record is unchanged: the style alone has the entry made again.
  EXPECT_EQ(texts.Of(cal, 2, 10, ValueStyle{',', 20.0f}).state(), LimitState::kAbove);
  EXPECT_EQ(texts.Of(cal, 2, 10, ValueStyle{';', 20.0f}).DumpField(), ";2;115");
  // A separator that is a digit still leaves the value whole for the recorded data.
  EXPECT_EQ(texts.Of(cal, 21, 10, ValueStyle{'1', 20.0f}).RecordedField(), "1115");
  cal.a0 = 6;
  EXPECT_EQ(texts.Of(cal, 2, 10, kComma).DumpField(), ",2,116");
}

TEST(ReadingTexts, TheAnnexesAreClearedWheneverTheTextsAreMadeAgain) {
  DescrambleTextBlock();
  ReadingTexts texts;
  ChannelCal cal = Cal(0, 1);
  auto zero = [](const unsigned char* annex, int size) {
    for (int i = 0; i < size; ++i)
      if (annex[i] != 0) return false;
    return true;
  };
  ReadingText& first = texts.Of(cal, 7, 3, kComma);
  EXPECT_TRUE(zero(first.annex(), kReadingAnnexSize));
  EXPECT_TRUE(zero(texts.ChannelAnnex(7), kChannelAnnexSize));
  std::memset(first.annex(), 0xAB, kReadingAnnexSize);
  std::memset(texts.ChannelAnnex(7), 0xCD, kChannelAnnexSize);
  // Asked for again unchanged: kept as the program left them.
  EXPECT_EQ(texts.Of(cal, 7, 3, kComma).annex()[0], 0xAB);
  EXPECT_EQ(texts.ChannelAnnex(7)[kChannelAnnexSize - 1], 0xCD);
  // The unit stands in neither field, but the record is compared byte for byte, so this change
  // alone clears both annexes.
  cal.unit = 'W';
  EXPECT_TRUE(zero(texts.Of(cal, 7, 3, kComma).annex(), kReadingAnnexSize));
  EXPECT_TRUE(zero(texts.ChannelAnnex(7), kChannelAnnexSize));
}

}  // namespace
}  // namespace statmon
