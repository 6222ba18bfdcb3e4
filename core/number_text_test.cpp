#include "core/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/texts.h"

namespace statmon {
namespace {

constexpr float kUnchanged = -777.0f;

TEST(ParseDecimal, TakesDecimalNotationAsTheNearestSingle) {
  struct Case {
    std::string text;
    float value;
  };
  const Case cases[] = {
      {"12", 12.0f},
      {"+3.5", 3.5f},
      {".5", 0.5f},
      {"5.", 5.0f},
      {"0.1", 0.1f},
      {"-0.0004", -0.0004f},
      {"1e3", 1000.0f},
      {"1E-2", 0.01f},
      {"-1.5e+2", -150.0f},
      {"007", 7.0f},
      {"0.000", 0.0f},
      // The range of a single: its largest value, in full and rounded; too small becomes 0 or
      // a subnormal.
      {"340282346638528859811704183484516925440", std::numeric_limits<float>::max()},
      {"3.4028235e38", std::numeric_limits<float>::max()},
      {"1e-45", std::numeric_limits<float>::denorm_min()},
      {"1e-999", 0.0f},
      // Any number of digits: the nearest single to the whole number.
      {"0." + std::string(200, '3'), 0.333333343f},
      {"1" + std::string(30, '0'), 1e30f},
      // Exactly half way between 1 and the next single rounds to even; the smallest excess,
      // far beyond the digits kept, rounds up.
      {"1.000000059604644775390625", 1.0f},
      {"1.000000059604644775390625" + std::string(60, '0') + "1", 1.00000012f},
  };
  for (const Case& c : cases) {
    float value = kUnchanged;
    EXPECT_TRUE(ParseDecimal(c.text, &value)) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
  float zero = kUnchanged;
  ASSERT_TRUE(ParseDecimal("-0", &zero));
  EXPECT_TRUE(zero == 0.0f && std::signbit(zero));
}

TEST(ParseDecimal, AnythingElseLeavesTheValueAlone) {
  const char* const refused[] = {
      "",
      "+",
      "-",
      ".",
      "+.",
      "e5",
      "1e",
      "1e+",
      "1.2.3",
      "12,5",
      "3.5V",
      " 1",
      "1 ",
      "1\n",
      // Not ordinary notation.
      "0x10",
      "0x1p3",
      "inf",
      "-inf",
      "INF",
      "nan",
      "NAN",
      "infinity",
      // Beyond the range of a single.
      "1e39",
      "1e999",
      "-1e999",
      "3.4028236e38",
      "1e100",
  };
  for (const char* text : refused) {
    float value = kUnchanged;
    EXPECT_FALSE(ParseDecimal(text, &value)) << text;
    EXPECT_EQ(value, kUnchanged) << text;
  }
  float value = kUnchanged;
  EXPECT_FALSE(ParseDecimal("1" + std::string(39, '0'), &value));  // 1e39
  EXPECT_EQ(value, kUnchanged);
}

TEST(DecimalScanner, StopsAtTheFirstCharacterThatCannotContinueTheNumber) {
  struct Case {
    std::string text;
    int taken, number_length;
  };
  const Case cases[] = {
      {"12x", 2, 2}, {"1e+x", 3, 1}, {"1ex", 2, 1},   {"-x", 1, 0},
      {"5.e", 3, 2}, {"1.5.", 3, 3}, {"2e10e", 4, 4}, {"..", 1, 0},
  };
  for (const Case& c : cases) {
    DecimalScanner scanner;
    size_t i = 0;
    while (i < c.text.size() && scanner.Take(c.text[i])) ++i;
    EXPECT_EQ(scanner.Taken(), c.taken) << c.text;
    EXPECT_EQ(scanner.NumberLength(), c.number_length) << c.text;
  }
}

TEST(FormatShortest, WritesTheShortestTextThatReadsBack) {
  struct Case {
    float value;
    const char* text;
  };
  const Case cases[] = {
      {0.1f, "0.1"},
      {12.5f, "12.5"},
      {-0.0f, "-0"},
      {1e10f, "1e+10"},
      {1.0f / 3.0f, "0.33333334"},
      {-0.0004f, "-4e-04"},         // fewer characters than -0.0004
      {123456792.0f, "123456792"},  // as short as 123456790, and exact
      {std::numeric_limits<float>::max(), "3.4028235e+38"},
      {std::numeric_limits<float>::denorm_min(), "1e-45"},
      {std::numeric_limits<float>::infinity(), "inf"},
      {-std::numeric_limits<float>::infinity(), "-inf"},
  };
  for (const Case& c : cases) {
    char text[kNumberTextSize];
    EXPECT_EQ(FormatShortest(c.value, text), static_cast<int>(std::string(c.text).size()));
    EXPECT_STREQ(text, c.text);
  }
}

TEST(FormatWithin, TheNearestTextThatFitsTheWidth) {
  DescrambleTextBlock();
  struct Case {
    float value;
    int width;
    const char* text;
  };
  const Case cases[] = {
      // The shortest form fits: it reads back exactly.
      {0.6f, 10, "0.6"},
      {-0.0004f, 10, "-4e-04"},
      {123456792.0f, 10, "123456792"},
      {-1.5e-7f, 10, "-1.5e-07"},
      // It does not: the nearest of the shorter forms, the exponent as short as it reads.
      // 1/51 is 0.0196078438...
      {1.0f / 51.0f, 10, "0.01960784"},
      {-0.00123456789f, 10, "-0.0012346"},  // -1.2346e-3 is as near: the first found stays
      {-1.2345678e-5f, 10, "-1.2346e-5"},
      {std::numeric_limits<float>::max(), 10, "3.40282e38"},
      {-std::numeric_limits<float>::max(), 10, "-3.4028e38"},
      {1.0f / 3.0f, 6, "0.3333"},
      {-1.2345678e30f, 6, "-1e30"},  // -1.2e30 would take 7
      // Of equally near texts the shorter: 9.99999883e-7 to 6 digits carries to 1.00000e-6.
      {9.99999883e-7f, 10, "1e-6"},
  };
  for (const Case& c : cases) {
    char text[kNumberTextSize];
    EXPECT_EQ(FormatWithin(c.value, c.width, text), static_cast<int>(std::string(c.text).size()))
        << c.text;
    EXPECT_STREQ(text, c.text);
  }
}

TEST(FormatResolved, PlainDigitsThatFitWithTheDecimalsOneStepResolves) {
  DescrambleTextBlock();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    float value, step;
    const char* text;
  };
  const Case cases[] = {
      // Plain digits as long as they fit the 8 characters; beyond them the %e form.
      {2000000.0f, 1, "2000000"},
      {12345678.0f, 1, "12345678"},
      {-1234567.0f, 1, "-1234567"},
      {-12345678.0f, 1, "-1.2e+07"},
      {123456792.0f, 8, "1.23e+08"},
      {100000000.0f, 1, "1e+08"},
      {25500.0f, 100, "25500"},
      // Decimals: the fewest at which one step shows, no more; rounded, a tie to even.
      {13.0625f, 0.0625f, "13.06"},
      {13.25f, 0.125f, "13.2"},
      {13.375f, 0.125f, "13.4"},
      {3.3f, 0.015f, "3.3"},
      {0.07f, 0.01f, "0.07"},  // 0.01f is a little below 0.01: still 2 decimals
      {3.25f, 1, "3"},
      {-38.3476f, 0.6f, "-38.3"},
      // Near zero: no digits finer than a step; a value that rounds to zero shows as 0.
      {7.4505806e-07f, 0.4f, "0"},
      {-2.98e-8f, 0.1f, "0"},
      {-0.0f, 1, "0"},
      // A fine step: as many decimals as fit, or the %e form where it shows more of them.
      {1234.5678f, 1e-6f, "1234.568"},
      {0.5f, 1e-9f, "0.5"},
      {2.55e-05f, 1e-7f, "2.55e-05"},
      {-1.17549435e-38f, 1.17549435e-38f, "-1e-38"},
      {kInf, 1, "inf"},
      {-kInf, 1, "-inf"},
  };
  for (const Case& c : cases) {
    char text[kNumberTextSize];
    EXPECT_EQ(FormatResolved(c.value, c.step, 8, text),
              static_cast<int>(std::string(c.text).size()))
        << c.text;
    EXPECT_STREQ(text, c.text) << c.value << " step " << c.step;
  }
}

}  // namespace
}  // namespace statmon
