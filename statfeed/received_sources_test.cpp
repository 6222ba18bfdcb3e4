// Reception's captures among the sources: read as the kind reception writes, and each one
// superseded by the next it opens.
#include <gtest/gtest.h>

#include "core/texts.h"
#include "statfeed/sources.h"
#include "statfeed/test_support.h"

namespace statfeed {
namespace {

using testing::TempDir;
using testing::WriteFile;

class ReceivedSourcesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { statmon::DescrambleTextBlock(); }
};

TEST_F(ReceivedSourcesTest, EachCaptureReceptionOpensSupersedesTheOneBefore) {
  TempDir dir;
  WriteFile(dir.File("A.KSS"), "");
  ReceivedCaptures received(statmon::CaptureKind::kTextLog);
  received.Opened(dir.File("today.cap"));
  SourceList list;
  std::string error;
  ASSERT_EQ(list.Start({dir.File("A.KSS")}, &error), 0) << error;
  list.Receive(&received);
  ASSERT_EQ(list.captures().size(), 2u);
  const Capture named = list.captures()[0];
  const Capture first = list.captures()[1];
  EXPECT_EQ(named.kind, statmon::CaptureKind::kBinary);
  EXPECT_FALSE(named.received);
  // Not a .LOG name, but a text hex log is what reception writes into it.
  EXPECT_EQ(first.path, dir.File("today.cap"));
  EXPECT_EQ(first.kind, statmon::CaptureKind::kTextLog);
  EXPECT_TRUE(first.received);
  EXPECT_FALSE(list.ReceptionNews());
  EXPECT_FALSE(list.Superseded(first));

  received.Opened(dir.File("tomorrow.cap"));
  EXPECT_TRUE(list.ReceptionNews());
  std::vector<Capture> added;
  ASSERT_EQ(list.LookAgain(&added, &error), 0) << error;
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].path, dir.File("tomorrow.cap"));
  EXPECT_EQ(added[0].kind, statmon::CaptureKind::kTextLog);
  EXPECT_FALSE(list.ReceptionNews());
  EXPECT_TRUE(list.Superseded(first));
  EXPECT_FALSE(list.Superseded(added[0]));
  EXPECT_FALSE(list.Superseded(named));  // a file named alone may still be written on

  ASSERT_EQ(list.LookAgain(&added, &error), 0) << error;
  EXPECT_TRUE(added.empty());
}

// Earlier runs' captures come before reception's, in the order given, each read once to its
// end; one that is among the sources already is not added twice.
TEST_F(ReceivedSourcesTest, EarlierCapturesAreReadFirstAndNotFollowed) {
  TempDir dir;
  ReceivedCaptures received(statmon::CaptureKind::kBinary);
  received.Opened(dir.File("70140000.KSS"));
  SourceList list;
  std::string error;
  ASSERT_EQ(list.Start({}, &error), 0) << error;
  list.Receive(&received);
  Capture older;
  older.path = dir.File("70120000.KSS");
  older.earlier = true;
  Capture old = older;
  old.path = dir.File("70130000.KSS");
  Capture again = old;
  again.path = dir.File("70140000.KSS");  // reception writes on into it
  list.ReadFirst({older, old, again});

  ASSERT_EQ(list.captures().size(), 3u);
  EXPECT_EQ(list.captures()[0].path, older.path);
  EXPECT_EQ(list.captures()[1].path, old.path);
  EXPECT_EQ(list.captures()[2].path, dir.File("70140000.KSS"));
  EXPECT_TRUE(list.captures()[2].received);
  EXPECT_TRUE(list.Superseded(list.captures()[0]));
  EXPECT_TRUE(list.Superseded(list.captures()[1]));
  EXPECT_FALSE(list.Superseded(list.captures()[2]));
}

}  // namespace
}  // namespace statfeed
