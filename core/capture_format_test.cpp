#include "core/capture_format.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/test_files.h"
#include "core/texts.h"
#include "core/time_text.h"
#include "platform/clock.h"

namespace statmon {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::ReadFile;
using testing::TempDir;

constexpr int64_t k0907On5January2017 = 1483607220;

void PlainTextsInUtc() {
  DescrambleTextBlock();
  ASSERT_EQ(platform::SetTimeZone("TZ=UTC0"), 0);
}

// The converter's reading of a text-log line, written out independently: everything up to
// the first ']' is skipped, then blanks are skipped, a CR ends the frame and every other
// character starts a field of two characters read as "%02x".
Bytes ReadAsTheConverterDoes(const std::string& line) {
  Bytes bytes;
  size_t i = line.find(']');
  if (i == std::string::npos) return bytes;
  for (++i; i < line.size() && line[i] != '\r';) {
    if (line[i] == ' ') {
      ++i;
      continue;
    }
    unsigned value = 0;
    std::sscanf(line.substr(i, 2).c_str(), "%02x", &value);
    bytes.push_back(static_cast<uint8_t>(value));
    i += 2;
  }
  return bytes;
}

std::string LineOf(const Bytes& content, int64_t time = k0907On5January2017) {
  TempDir dir;
  std::FILE* file = std::fopen(dir.File("line").c_str(), "wb");
  EXPECT_EQ(PutTextLogLine(file, time, content.data(), static_cast<int>(content.size())), 0);
  std::fclose(file);
  return ReadFile(dir.File("line"));
}

TEST(TextLogLine, TimeInBracketsThenTwoHexDigitsPerByteThenCrLf) {
  PlainTextsInUtc();
  struct Case {
    Bytes content;
    const char* line;
  };
  const Case cases[] = {
      {{0x00, 0x00, 0x00, 0x03, 0x01, 0x41}, "[Thu Jan 05 09:07:00 2017] 00 00 00 03 01 41\r\n"},
      {{}, "[Thu Jan 05 09:07:00 2017]\r\n"},
      {{0xC0, 0xDB, 0x5B, 0x5D, 0x0D, 0x0A, 0xFF},
       "[Thu Jan 05 09:07:00 2017] C0 DB 5B 5D 0D 0A FF\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(LineOf(c.content), c.line);
}

TEST(TextLogLine, KeepsTheConvertersRules) {
  PlainTextsInUtc();
  std::mt19937 random(11);
  for (int round = 0; round < 100; ++round) {
    Bytes content(random() % 400);
    for (uint8_t& byte : content) byte = static_cast<uint8_t>(random());
    const int64_t time = static_cast<int32_t>(random());
    const std::string line = LineOf(content, time);
    // One '[' and one ']', around the time text; CR LF at the end and nowhere else.
    ASSERT_EQ(line.find('['), 0u);
    ASSERT_EQ(line.find(']'), 1u + kTimeTextLength);
    EXPECT_EQ(line.find('[', 1), std::string::npos);
    EXPECT_EQ(line.find(']', 2 + kTimeTextLength), std::string::npos);
    ASSERT_EQ(line.find("\r\n"), line.size() - 2);
    // After the ']': a blank and exactly two hex digits per byte.
    const std::string fields = line.substr(2 + kTimeTextLength, line.size() - 4 - kTimeTextLength);
    ASSERT_EQ(fields.size(), 3 * content.size());
    for (size_t i = 0; i < fields.size(); i += 3) {
      EXPECT_EQ(fields[i], ' ');
      EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(fields[i + 1])));
      EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(fields[i + 2])));
    }
    EXPECT_EQ(ReadAsTheConverterDoes(line), content);
  }
}

}  // namespace
}  // namespace statmon
