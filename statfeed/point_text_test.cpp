/*
 * Checks, from tables of inputs and expected texts, how CP437 bytes become UTF-8, how names and
 * units are trimmed, how text is escaped for line protocol, JSON and CSV, and how numbers are
 * printed. The Append functions add to the string they are given, so each call gets a fresh one
 * and the whole result is compared.
 */
#include "statfeed/point_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace statfeed {
namespace {

std::string Utf8Of(std::string_view cp437) {
  std::string out;
  AppendCp437AsUtf8(cp437, &out);
  return out;
}

TEST(Cp437AsUtf8, EachByteAsTheScreenShowsIt) {
  // The NUL case is built with std::string(1, '\0') because a plain literal would end at the NUL
  // and test an empty input.
  struct Case {
    std::string cp437;
    std::string utf8;
  } cases[] = {
      {"VOLTS 12", "VOLTS 12"},                // printable ASCII as it is
      {std::string(1, '\0'), " "},             // NUL shows blank
      {"\r\n", "\u266A\u25D9"},                // line ends as their pictures, never a line end
      {"\t\x1B", "\u25CB\u2190"},              // tab, escape
      {"\x7F", "\u2302"},                      // DEL
      {"\x80\x81", "\u00C7\u00FC"},            // accented letters
      {"\xB0\xC4\xDB", "\u2591\u2500\u2588"},  // shades, box line, block
      {"\xF8", "\u00B0"},                      // degree sign
      {"\xFF", "\u00A0"},                      // no-break space
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8Of(c.cp437), c.utf8) << c.utf8;
}

TEST(NameAndUnit, TrailingBlanksGoAndBlankUnitsAreNone) {
  EXPECT_EQ(NameText("PANEL TEMP     "), "PANEL TEMP");
  // Leading and inner blanks belong to the name; only the trailing ones go.
  EXPECT_EQ(NameText(" A B "), " A B");
  EXPECT_EQ(NameText("     "), "");
  EXPECT_EQ(UnitText('V'), "V");
  EXPECT_EQ(UnitText(0xF8), "\u00B0");
  EXPECT_EQ(UnitText('\t'), "\u25CB");
  // CR and LF have pictures inside a text, but as a unit they mean none, whereas the tab above
  // still shows its picture.
  for (const uint8_t none : {0x00, 0x20, 0x0D, 0x0A, 0x08, 0x07}) EXPECT_EQ(UnitText(none), "");
}

TEST(Escapes, EachFormatKeepsItsTextWhole) {
  struct Case {
    std::string text;
    std::string tag, field, json;
  } cases[] = {
      {"BATT A", "BATT\\ A", "\"BATT A\"", "\"BATT A\""},
      {"a,b=c", "a\\,b\\=c", "\"a,b=c\"", "\"a,b=c\""},
      {"say \"hi\"", "say\\ \"hi\"", "\"say \\\"hi\\\"\"", "\"say \\\"hi\\\"\""},
      // A backslash inside a tag stays; before an escaped blank it stays and the blank is escaped.
      {"x\\y", "x\\y", "\"x\\\\y\"", "\"x\\\\y\""},
      {"x\\ y", "x\\\\ y", "\"x\\\\ y\"", "\"x\\\\ y\""},
      // At the end of a tag it would escape the separator after it.
      {"end\\", "end\uFF3C", "\"end\\\\\"", "\"end\\\\\""},
      {"\u266A\u25D9", "\u266A\u25D9", "\"\u266A\u25D9\"", "\"\u266A\u25D9\""},
      {std::string("\x01\n", 2), std::string("\x01\n", 2), std::string("\"\x01\n\"", 4),
       "\"\\u0001\\u000a\""},
  };
  // One text goes through all three escapers because their rules differ: the comma in "a,b=c" is
  // escaped in a tag but not inside quotes, and of the three only JSON spells out control bytes,
  // which its strings may not hold raw.
  for (const Case& c : cases) {
    std::string tag, field, json;
    AppendTagValue(c.text, &tag);
    AppendFieldString(c.text, &field);
    AppendJsonString(c.text, &json);
    EXPECT_EQ(tag, c.tag) << c.text;
    EXPECT_EQ(field, c.field) << c.text;
    EXPECT_EQ(json, c.json) << c.text;
  }
}

TEST(Escapes, CsvQuotesOnlyWhereAFieldNeedsIt) {
  struct Case {
    std::string text;
    char separator;
    std::string csv;
  } cases[] = {
      {"13.25", ',', "13.25"},
      {"TEMP, PANEL (C)", ',', "\"TEMP, PANEL (C)\""},
      {"TEMP, PANEL (C)", ';', "TEMP, PANEL (C)"},
      {"A;B", ';', "\"A;B\""},
      {"say \"hi\"", ',', "\"say \"\"hi\"\"\""},
      {"two\r\nlines", ',', "\"two\r\nlines\""},
      {"-1.5", '-', "\"-1.5\""},
      {"", ',', ""},
  };
  // The separator decides: "TEMP, PANEL (C)" is quoted under ',' and stays bare under ';'. Even a
  // number is quoted when it holds the separator, as "-1.5" does under '-'.
  for (const Case& c : cases) {
    std::string csv;
    AppendCsvField(c.text, c.separator, &csv);
    EXPECT_EQ(csv, c.csv) << c.text;
  }
}

TEST(Numbers, ShortestTextThatReadsBack) {
  struct Case {
    float value;
    const char* text;
  } cases[] = {{13.25f, "13.25"}, {0.1f, "0.1"},     {-39.49f, "-39.49"}, {-0.0f, "-0"},
               {1e10f, "1e+10"},  {968.5f, "968.5"}, {16.0f, "16"}};
  // The digits must be the shortest for a float: 0.1f printed as a double would show its rounding
  // error. Negative zero keeps its sign.
  for (const Case& c : cases) {
    std::string text;
    AppendFloat(c.value, &text);
    EXPECT_EQ(text, c.text);
  }
  std::string integer;
  // A nanosecond stamp has 19 digits, far beyond 32 bits.
  AppendInteger(-1483607220000000000, &integer);
  EXPECT_EQ(integer, "-1483607220000000000");
}

}  // namespace
}  // namespace statfeed
