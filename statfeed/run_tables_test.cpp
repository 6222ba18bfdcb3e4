/*
 * Loads tables from files written afresh for each test and checks the values read, the cases where
 * no limits apply, the messages for missing files and the independence of copies. The tests change
 * options_ or remove files between SetUp and Load to get their cases.
 */
#include "statfeed/run_tables.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/texts.h"
#include "statfeed/capture_fixture.h"
#include "statfeed/test_support.h"

namespace statfeed {
namespace {

using testing::TempDir;

class RunTablesTest : public ::testing::Test {
 protected:
  // Done once, before the tests make a RunTables, whose constructor already takes its first values
  // through Text.
  static void SetUpTestSuite() { statmon::DescrambleTextBlock(); }

  void SetUp() override {
    // The equations skip channel 1, which the first test takes as the undefined one. A limits line
    // is channel, low, high; the channel list is set number 3, then channels 0 and 2.
    testing::WriteTables(
        dir_.path(), 7,
        {{0, "BATT VOLTS", "0", "0.0625", "0", 'V'}, {2, "HUMIDITY", "1.5", "0.5", "0", '%'}},
        "0 11.5 14.5\n2 5 95\n", "3\n0 2\n");
    options_.tables_dir = dir_.path();
  }

  TempDir dir_;
  Options options_;
};

TEST_F(RunTablesTest, ReadsTheThreeTablesOfTheDirectory) {
  RunTables tables;
  std::string error;
  ASSERT_EQ(tables.Load(options_, &error), 0) << error;
  const statmon::TableSet& set = tables.set();
  EXPECT_EQ(set.cal_version, 7);
  EXPECT_EQ(set.lowest_channel, 0);
  EXPECT_STREQ(set.cal_table[0].name, "BATT VOLTS");
  // Exact comparison works here because the values, such as 0.0625 and 11.5, are sums of powers of
  // two that a float holds without rounding.
  EXPECT_EQ(set.cal_table[0].a1, 0.0625f);
  EXPECT_EQ(set.cal_table[0].unit, 'V');
  EXPECT_EQ(set.cal_table[0].low_limit, 11.5f);
  EXPECT_EQ(set.cal_table[0].high_limit, 14.5f);
  EXPECT_EQ(set.cal_table[2].a0, 1.5f);
  EXPECT_EQ(set.cal_table[2].high_limit, 95.0f);
  EXPECT_EQ(set.cal_table[1].a1, 0.0f);  // no line: undefined
  EXPECT_EQ(set.set_number, 3);
  ASSERT_EQ(set.list_count, 2);
  EXPECT_EQ(set.recorded_channels[1], 2);
  EXPECT_EQ(set.blink_margin, 4.0f);
}

TEST_F(RunTablesTest, LimitsAsTheMonitorTakesThem) {
  struct Case {
    std::optional<std::string> limits_name;
    bool remove_file;
    float high;  // of channel 0
  };
  // The case that removes the file must stay last: SetUp does not run again between cases, so the
  // file would be missing for those after it.
  const Case cases[] = {
      {std::nullopt, false, 14.5f},
      {"limits.dat", false, 14.5f},  // names match in any case
      {"", false, 0.0f},             // -B alone: no limits file
      {std::nullopt, true, 0.0f},    // none there: no limits
  };
  for (const Case& c : cases) {
    if (c.remove_file) std::filesystem::remove(dir_.File("LIMITS.DAT"));
    options_.limits_name = c.limits_name;
    // New tables for each case, so that a limit read in an earlier one cannot remain in the array
    // and pass for this one's.
    RunTables tables;
    std::string error;
    ASSERT_EQ(tables.Load(options_, &error), 0) << error;
    EXPECT_EQ(tables.set().cal_table[0].high_limit, c.high);
  }
}

TEST_F(RunTablesTest, AMissingChannelListOrEquationsFileIsNamed) {
  std::string error;
  // The channel list is there and is read first, so this load gets as far as the equations before
  // it fails.
  options_.equations_name = "NONE.DAT";
  EXPECT_EQ(RunTables().Load(options_, &error), -1);
  EXPECT_NE(error.find(dir_.File("NONE.DAT")), std::string::npos) << error;
  // Back to the default equations, so that the second failure is down to the channel list alone.
  options_.equations_name.reset();
  std::filesystem::remove(dir_.File("CHANNELS.DAT"));
  EXPECT_EQ(RunTables().Load(options_, &error), -1);
  EXPECT_NE(error.find("CHANNELS.DAT"), std::string::npos) << error;
}

TEST_F(RunTablesTest, ACopyIsATableSetOfItsOwn) {
  RunTables tables;
  std::string error;
  ASSERT_EQ(tables.Load(options_, &error), 0) << error;
  RunTables copy = tables;
  // Written through the set's pointers: had the copy kept those of the original, the checks below
  // would find 0.125 and 9 in tables.
  copy.set().cal_table[0].a1 = 0.125f;
  copy.set().recorded_channels[0] = 9;
  EXPECT_EQ(tables.set().cal_table[0].a1, 0.0625f);
  EXPECT_EQ(tables.set().recorded_channels[0], 0);
  EXPECT_NE(copy.set().cal_table, tables.set().cal_table);
  // The plain values came across, though the pointers did not.
  EXPECT_EQ(copy.set().cal_version, 7);
}

}  // namespace
}  // namespace statfeed
