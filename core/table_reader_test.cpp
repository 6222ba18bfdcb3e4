#include "core/table_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "core/test_files.h"

namespace statmon {
namespace {

using testing::MemoryFile;

// What is left of the file after the scan, read through the reader.
std::string Rest(TableReader& reader) {
  std::string rest;
  for (int c = reader.Get(); c != TableReader::kEnd; c = reader.Get())
    rest.push_back(static_cast<char>(c));
  return rest;
}

TEST(TableReader, ReadsCrLfAsOneLineEndAndALoneCrAsItself) {
  struct Case {
    std::string file, read;
  };
  const Case cases[] = {
      {"a\r\nb\nc", "a\nb\nc"},
      {"c\rd", "c\rd"},
      {"\r\r\n", "\r\n"},
      {"end\r", "end\r"},
      {std::string("\0\xFF\x1A", 3), std::string("\0\xFF\x1A", 3)},  // every byte is a character
  };
  for (const Case& c : cases) {
    MemoryFile file(c.file);
    TableReader reader(file.get());
    EXPECT_EQ(Rest(reader), c.read);
  }
}

TEST(TableReader, SkipsBlanksWhiteSpaceLinesAndWords) {
  MemoryFile file("  \tx \r\n\n y z\r\nnext line\r\n" + std::string(100000, 'q') + "\nlast");
  TableReader reader(file.get());
  EXPECT_EQ(reader.SkipBlanks(), '\t');  // a tab is no blank
  reader.Get();
  EXPECT_EQ(reader.SkipWhiteSpace(), 'x');
  reader.SkipWord();
  EXPECT_EQ(reader.SkipWhiteSpace(), 'y');
  reader.SkipLine();  // up to and including the CR LF
  EXPECT_EQ(reader.Peek(), 'n');
  reader.SkipLine();
  reader.SkipLine();  // 100000 characters
  EXPECT_EQ(Rest(reader), "last");
  reader.SkipLine();  // at the end: nothing more to read, no waiting
  EXPECT_EQ(reader.Get(), TableReader::kEnd);
}

// A directory opens for reading here; its reads fail, which reads as the end of the file and
// is kept. A file read to its end has no error.
TEST(TableReader, AFailedReadEndsTheFileAndIsKept) {
  testing::TempDir dir;
  std::FILE* directory = std::fopen(dir.path().c_str(), "rb");
  ASSERT_NE(directory, nullptr);
  TableReader failing(directory);
  int32_t number = 0;
  EXPECT_EQ(failing.Get(), TableReader::kEnd);
  EXPECT_EQ(failing.Error(), EISDIR);
  EXPECT_EQ(ScanInteger(failing, &number), Scan::kEnd);
  std::fclose(directory);

  MemoryFile file("12\r\n");
  TableReader reader(file.get());
  EXPECT_EQ(ScanInteger(reader, &number), Scan::kNumber);
  EXPECT_EQ(ScanInteger(reader, &number), Scan::kEnd);
  EXPECT_EQ(reader.Error(), 0);
}

// A file that starts with '|' stands for a line whose first word has been read already: the
// test reads the '|' before it scans.
void ReadFirstWordMark(TableReader& reader) {
  if (reader.Peek() == '|') reader.Get();
}

TEST(SkipWhiteSpaceAndComments, PassesOverEveryLineWhoseFirstWordIsNoNumber) {
  struct Case {
    std::string file, rest;
  };
  const Case cases[] = {
      // Numbers begin with a digit, or a point and a digit, after an optional sign.
      {" \t\r\n 42x", "42x"},
      {"-0.5", "-0.5"},
      {"+.5e3", "+.5e3"},
      {".5", ".5"},
      {"4x y", "4x y"},
      // Anything else makes the line a comment, numbers in it included.
      {"# list for the station, version 2\n3", "3"},
      {"  ; 7 8 9\r\n\t# 1\n\n 5", "5"},
      {"x 1\n-x 2\n- 3\n+.x 4\n.. 5\ne6 7\n8", "8"},
      {"# only comments\n; 1 2 3", ""},
      {"\r# a lone CR is white space\n9", "9"},
      // Within a line the text is left to the scan: the line is no comment.
      {"| # 3\n4", "# 3\n4"},
      {"|\t x", "x"},
      {"|\n x 3\n4", "4"},
  };
  for (const Case& c : cases) {
    MemoryFile file(c.file);
    TableReader reader(file.get());
    ReadFirstWordMark(reader);
    SkipWhiteSpaceAndComments(reader);
    EXPECT_EQ(Rest(reader), c.rest) << c.file;
  }
}

// A character put back is read again as it stood: at the start of its line or not.
TEST(TableReader, ACharacterPutBackStandsWhereItStood) {
  MemoryFile file(" a\n b");
  TableReader reader(file.get());
  EXPECT_TRUE(reader.AtLineStart());
  EXPECT_EQ(reader.SkipWhiteSpace(), 'a');
  EXPECT_TRUE(reader.AtLineStart());
  EXPECT_EQ(reader.Get(), 'a');
  EXPECT_FALSE(reader.AtLineStart());
  const int line_end = reader.Get();
  EXPECT_TRUE(reader.AtLineStart());
  reader.Unget(line_end);
  EXPECT_FALSE(reader.AtLineStart());
  reader.Get();
  EXPECT_EQ(reader.SkipWhiteSpace(), 'b');
  EXPECT_TRUE(reader.AtLineStart());
}

TEST(ScanInteger, SkipsWhiteSpaceAndCommentsAndReadsTheLongestInteger) {
  struct Case {
    std::string file;
    Scan scan;
    int32_t value;
    std::string rest;
  };
  const Case cases[] = {
      {" \t\r\n 42x", Scan::kNumber, 42, "x"},
      {"-17 ", Scan::kNumber, -17, " "},
      {"+5", Scan::kNumber, 5, ""},
      {"-0", Scan::kNumber, 0, ""},
      {"007.5", Scan::kNumber, 7, ".5"},
      {"99999999999999", Scan::kNumber, kIntegerLimit, ""},
      {"-99999999999", Scan::kNumber, -kIntegerLimit, ""},
      {"# 5 is no value\n 6", Scan::kNumber, 6, ""},
      {"|-x", Scan::kNotANumber, 0, "x"},  // the sign is read
      {"| abc", Scan::kNotANumber, 0, "abc"},
      {".5", Scan::kNotANumber, 0, ".5"},  // a number, but no integer
      {"abc", Scan::kEnd, 0, ""},          // a comment
      {"", Scan::kEnd, 0, ""},
      {"  \r\n\t", Scan::kEnd, 0, ""},
  };
  for (const Case& c : cases) {
    MemoryFile file(c.file);
    TableReader reader(file.get());
    ReadFirstWordMark(reader);
    int32_t value = 0;
    EXPECT_EQ(ScanInteger(reader, &value), c.scan) << c.file;
    EXPECT_EQ(value, c.value) << c.file;
    EXPECT_EQ(Rest(reader), c.rest) << c.file;
  }
}

TEST(ScanDecimal, ReadsTheLongestNumberAndLeavesWhatFollows) {
  struct Case {
    std::string file;
    Scan scan;
    float value;
    std::string rest;
  };
  const Case cases[] = {
      {"\n 2.5\n", Scan::kNumber, 2.5f, "\n"},
      {"-1e2,", Scan::kNumber, -100.0f, ","},
      {"1e+x", Scan::kNumber, 1.0f, "e+x"},  // an exponent needs digits
      {"3ex", Scan::kNumber, 3.0f, "ex"},
      {"12,5", Scan::kNumber, 12.0f, ",5"},
      {"0x10", Scan::kNumber, 0.0f, "x10"},
      {"|.x", Scan::kNotANumber, 0.0f, ".x"},
      {"| inf", Scan::kNotANumber, 0.0f, "inf"},
      {"inf\n2", Scan::kNumber, 2.0f, ""},         // a comment line
      {"1e999 7", Scan::kNotANumber, 0.0f, " 7"},  // read, but beyond a single
      {" \r\n", Scan::kEnd, 0.0f, ""},
  };
  for (const Case& c : cases) {
    MemoryFile file(c.file);
    TableReader reader(file.get());
    ReadFirstWordMark(reader);
    float value = 0.0f;
    EXPECT_EQ(ScanDecimal(reader, &value), c.scan) << c.file;
    EXPECT_EQ(value, c.value) << c.file;
    EXPECT_EQ(Rest(reader), c.rest) << c.file;
  }
}

}  // namespace
}  // namespace statmon
