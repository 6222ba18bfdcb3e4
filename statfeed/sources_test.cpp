/*
 * Checks SourceList on scratch directories; empty files are enough, since the list goes by names
 * and not by contents. The tests cover the order Start gives, what LookAgain adds on later looks,
 * which captures count as superseded, and the refusal of a missing name. Paths reduces captures to
 * their paths, so that whole lists can be compared at once.
 */
#include "statfeed/sources.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/texts.h"
#include "statfeed/test_support.h"

namespace statfeed {
namespace {

using testing::TempDir;
using testing::WriteFile;

std::vector<std::string> Paths(const std::vector<Capture>& captures) {
  std::vector<std::string> paths;
  for (const Capture& capture : captures) paths.push_back(capture.path);
  return paths;
}

class SourcesTest : public ::testing::Test {
 protected:
  // The capture extensions come from statmon's texts, whose block is descrambled here once before
  // the tests compare names with them.
  static void SetUpTestSuite() { statmon::DescrambleTextBlock(); }
};

TEST_F(SourcesTest, ADirectoryGivesItsCapturesOldestNameFirst) {
  TempDir dir;
  for (const char* name :
       {"70050001.KSS", "69990000.LOG", "70040907.kss", "NOTES.TXT", "STATE.JSON", "OUT.LP"})
    WriteFile(dir.File(name), "");
  std::filesystem::create_directory(dir.File("OLD.KSS"));  // a directory is no capture
  WriteFile(dir.File("ONE.LOG"), "");

  SourceList list;
  std::string error;
  ASSERT_EQ(list.Start({dir.File("ONE.LOG"), dir.path()}, &error), 0) << error;
  // The file named first keeps its place ahead of the directory's captures, and its second
  // sighting inside the directory is dropped.
  EXPECT_EQ(Paths(list.captures()),
            (std::vector<std::string>{dir.File("ONE.LOG"), dir.File("69990000.LOG"),
                                      dir.File("70040907.kss"), dir.File("70050001.KSS")}));
  EXPECT_EQ(list.directories(), (std::vector<std::string>{dir.path()}));
  // Only the newest of the directory is written on; a file named alone may be.
  const std::vector<Capture>& found = list.captures();
  EXPECT_FALSE(list.Superseded(found[0]));
  EXPECT_TRUE(list.Superseded(found[1]));
  EXPECT_TRUE(list.Superseded(found[2]));
  EXPECT_FALSE(list.Superseded(found[3]));
}

TEST_F(SourcesTest, LookingAgainFindsOnlyTheNewCaptures) {
  TempDir dir;
  WriteFile(dir.File("70040907.KSS"), "");
  SourceList list;
  std::string error;
  // The slash at the end must not be doubled: the paths expected below have just one.
  ASSERT_EQ(list.Start({dir.path() + "/"}, &error), 0) << error;
  ASSERT_EQ(list.captures().size(), 1u);

  std::vector<Capture> added;
  ASSERT_EQ(list.LookAgain(&added, &error), 0) << error;
  EXPECT_TRUE(added.empty());
  // Made in the reverse of name order, so that the result shows the sorting.
  WriteFile(dir.File("70041200.LOG"), "");
  WriteFile(dir.File("70041100.KSS"), "");
  ASSERT_EQ(list.LookAgain(&added, &error), 0) << error;
  EXPECT_EQ(Paths(added),
            (std::vector<std::string>{dir.File("70041100.KSS"), dir.File("70041200.LOG")}));
  EXPECT_EQ(list.captures().size(), 3u);
  EXPECT_TRUE(list.Superseded(list.captures()[0]));
  EXPECT_FALSE(list.Superseded(list.captures()[2]));
}

TEST_F(SourcesTest, ANameThatIsNeitherFileNorDirectoryIsRefused) {
  TempDir dir;
  SourceList list;
  std::string error;
  EXPECT_EQ(list.Start({dir.File("NONE.KSS")}, &error), -1);
  EXPECT_NE(error.find("NONE.KSS"), std::string::npos) << error;
}

}  // namespace
}  // namespace statfeed
