/*
 * Checks merged tables and lists byte for byte, and that a refusal gives its reason. Each test
 * calls DescrambleTextBlock before it applies anything. Tables here use \n and downloads \r\n, so
 * mixed line ends in an expected text are intended: lines that stay keep their own.
 */
#include "tools/table_apply.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/texts.h"

namespace statapply {
namespace {

// Gives no channel although it holds the digits 5 and 1, so it serves both as a line passed over
// and as a download with nothing to apply.
const std::string kNote = "# channel 5 left out: its a1 is inf, which no table can hold\r\n";

TEST(ApplyEquations, EachDownloadedChannelTakesThePlaceOfItsLinesAndTheRestStays) {
  statmon::DescrambleTextBlock();
  struct Case {
    const char* what;
    std::string table, download, text;
    std::vector<int> replaced, added;
    std::vector<std::string> passed_over;
  };
  const std::string a = " 0 A:             0 1 0 V\n";
  // In the first case channel 4 has two lines on each side: its first table line becomes NEWER B,
  // its second goes, and 30 lands at the end. 255 is outside 0 to 59, so the version line stays.
  // -1 X keeps its trailing blanks in passed_over, since only line ends are stripped.
  const Case cases[] = {
      {"comments, the version line and other channels stay; repeats go; the last download wins",
       "# RS-7\n255 CAL VERSION: 12 \n" + a +
           " 4 B:             0 2 0 V\n 4 B2:            0 3 0 V\n",
       "4 NEW B:         1 2 3 A     \r\n30 C:             0 1 0 K     \r\n" + kNote +
           "-1 X:             0 1 0 V     \r\n4 NEWER B:       1 5 3 A     \r\n",
       "# RS-7\n255 CAL VERSION: 12 \n" + a +
           "4 NEWER B:       1 5 3 A     \r\n30 C:             0 1 0 K     \r\n",
       {4},
       {30},
       {"# channel 5 left out: its a1 is inf, which no table can hold",
        "-1 X:             0 1 0 V     "}},
      {"a table without a final line end",
       " 0 A:             0 1 0 V",
       "1 B:             0 1 0 V     \r\n",
       " 0 A:             0 1 0 V\r\n1 B:             0 1 0 V     \r\n",
       {},
       {1},
       {}},
      {"an empty table",
       "",
       "1 B:             0 1 0 V     \r\n",
       "1 B:             0 1 0 V     \r\n",
       {},
       {1},
       {}},
      {"a download without a final line end",
       a + "1 OLD:           0 1 0 V\n",
       "1 B:             0 1 0 V     ",
       a + "1 B:             0 1 0 V     \r\n",
       {1},
       {},
       {}},
  };
  for (const Case& c : cases) {
    AppliedEquations applied;
    std::string reason;
    ASSERT_EQ(ApplyEquations(c.table, c.download, &applied, &reason), 0)
        << c.what << ": " << reason;
    EXPECT_EQ(applied.text, c.text) << c.what;
    EXPECT_EQ(applied.replaced, c.replaced) << c.what;
    EXPECT_EQ(applied.added, c.added) << c.what;
    EXPECT_EQ(applied.passed_over, c.passed_over) << c.what;
    // Applied again, it changes nothing.
    AppliedEquations again;
    // Only the text is compared: a channel added the first time, such as 30, now counts as
    // replaced.
    ASSERT_EQ(ApplyEquations(applied.text, c.download, &again, &reason), 0) << c.what;
    EXPECT_EQ(again.text, applied.text) << c.what;
  }
}

TEST(ApplyEquations, RefusesWhatWouldNotReadAsTheDownloadGivesIt) {
  statmon::DescrambleTextBlock();
  struct Case {
    const char* what;
    std::string table, download, reason;
  };
  // The second download holds only channel 2, but channel 1 must still read as in the old table,
  // and its name now takes in the new line.
  const Case cases[] = {
      {"no channel line", " 0 A:             0 1 0 V\n", kNote,
       "the download holds no channel line"},
      // Channel 1's name field runs on over its line end into the line of channel 2.
      {"a line that runs on into the next", "1 AB\n2 CD 1 1 1 U\n",
       "2 E:             0 1 0 V     \r\n",
       "channel 1 would not read as it should: a line of the table runs on into the next one"},
  };
  for (const Case& c : cases) {
    AppliedEquations applied;
    std::string reason;
    EXPECT_EQ(ApplyEquations(c.table, c.download, &applied, &reason), -1) << c.what;
    EXPECT_EQ(reason, c.reason) << c.what;
    // The text is set only once the merged table has been read back, so a refusal leaves it empty;
    // passed_over may already be filled.
    EXPECT_EQ(applied.text, "") << c.what;
  }
}

TEST(ApplyChannelList, TheDownloadTakesThePlaceOfTheNumbersAndCommentsStay) {
  statmon::DescrambleTextBlock();
  struct Case {
    const char* what;
    std::string table, download, text;
    int set;
    std::vector<uint8_t> channels;
  };
  const std::string download = "6\r\n1\r\n2\r\n";
  const Case cases[] = {
      {"comment lines stay where they are",
       "# list for the station, version 2\n3\n0 1 4\n; spare\n",
       download,
       "# list for the station, version 2\n6\r\n1\r\n2\r\n; spare\n",
       6,
       {1, 2}},
      {"a table without numbers", "# empty", download, "# empty\r\n" + download, 6, {1, 2}},
      {"a set alone", "3 0 1\n", "7\r\n", "7\r\n", 7, {}},
  };
  for (const Case& c : cases) {
    AppliedList applied;
    std::string reason;
    ASSERT_EQ(ApplyChannelList(c.table, c.download, &applied, &reason), 0) << c.what;
    EXPECT_EQ(applied.text, c.text) << c.what;
    EXPECT_EQ(applied.set_number, c.set) << c.what;
    EXPECT_EQ(applied.channels, c.channels) << c.what;
  }
  AppliedList applied;
  std::string reason;
  // A comment alone leaves the count at its preset -1, which tells no list from a set without
  // channels.
  EXPECT_EQ(ApplyChannelList("3\n0\n", "# nothing\r\n", &applied, &reason), -1);
  EXPECT_EQ(reason, "the download holds no set number");
}

}  // namespace
}  // namespace statapply
