/*
 * Checks the CSV formatter by comparing the whole output text, so that headings, quoting, empty
 * fields and line ends are all pinned at once. The tests share three channels and one output
 * buffer, and each feeds TablesChanged before Telemetry because the columns come from there. The
 * last test hands State from one formatter to another as a restart would.
 */
#include "statfeed/csv_format.h"

#include <gtest/gtest.h>

#include "statfeed/test_support.h"

namespace statfeed {
namespace {

using testing::MakeChannel;
using testing::Text;

constexpr int64_t k0907 = 1483607220;  // 5 January 2017, 09:07:00 UTC

class CsvFormatTest : public ::testing::Test {
 protected:
  // The numbers 0, 4 and 9 differ from the columns 0, 1 and 2, so a mix-up of the two would show.
  // One name holds a comma to force quoting, and unit 0 gives a heading without brackets.
  Channel channels[3] = {MakeChannel(0, "BATT A VOLTS", 'V'), MakeChannel(4, "TEMP, PANEL", 0xF8),
                         MakeChannel(9, "RSSI", 0)};
  TextBuffer out;
};

TEST_F(CsvFormatTest, HeaderThenARowPerFrameWithEmptyFieldsForWhatItLacks) {
  CsvFormatter format;
  format.TablesChanged(channels, 3);
  // Given against column order: RSSI comes first here but must land in the last field.
  const Reading first[] = {{&channels[2], 7, LimitState::kNone, 7.5f},
                           {&channels[0], 212, LimitState::kNormal, 13.25f}};
  format.Telemetry(k0907, first, 2, &out);
  format.Telemetry(k0907 + 59, nullptr, 0, &out);
  const Reading twice[] = {{&channels[1], 1, LimitState::kBelow, -39.49f},
                           {&channels[1], 2, LimitState::kBelow, -38.5f}};
  // 365 days add 31536000 seconds, which gives stamp 1515143220, the same day and time in 2018.
  format.Telemetry(k0907 + 3600 * 24 * 365, twice, 2, &out);
  EXPECT_EQ(Text(out),
            "time,stamp,BATT A VOLTS (V),\"TEMP, PANEL (\u00B0)\",RSSI\r\n"
            "2017-01-05 09:07:00,1483607220,13.25,,7.5\r\n"
            "2017-01-05 09:07:59,1483607279,,,\r\n"
            "2018-01-05 09:07:00,1515143220,,-38.5,\r\n");
}

TEST_F(CsvFormatTest, SeparatorOfTheOptionAndQuotesWhereItStands) {
  CsvFormatter format(';');
  format.TablesChanged(channels, 2);
  const Reading readings[] = {{&channels[1], 1, LimitState::kBelow, -39.49f}};
  format.Telemetry(0, readings, 1, &out);
  // With '-' as separator the date and the value -1.5 need quotes, while the stamp 0 does not.
  CsvFormatter dashes('-');
  dashes.TablesChanged(channels, 1);
  const Reading negative[] = {{&channels[0], 1, LimitState::kBelow, -1.5f}};
  dashes.Telemetry(0, negative, 1, &out);
  EXPECT_EQ(Text(out),
            "time;stamp;BATT A VOLTS (V);TEMP, PANEL (\u00B0)\r\n"
            "1970-01-01 00:00:00;0;;-39.49\r\n"
            "time-stamp-BATT A VOLTS (V)\r\n"
            "\"1970-01-01 00:00:00\"-0-\"-1.5\"\r\n");
}

TEST_F(CsvFormatTest, NewColumnsGetANewHeaderRowAndTheSameColumnsNone) {
  CsvFormatter format;
  format.TablesChanged(channels, 1);
  const Reading battery[] = {{&channels[0], 212, LimitState::kNormal, 13.25f}};
  format.Telemetry(k0907, battery, 1, &out);
  format.TablesChanged(channels, 1);  // a download that changed nothing the columns show
  format.Telemetry(k0907 + 1, battery, 1, &out);
  format.TablesChanged(channels, 3);
  format.Telemetry(k0907 + 2, battery, 1, &out);
  EXPECT_EQ(Text(out),
            "time,stamp,BATT A VOLTS (V)\r\n"
            "2017-01-05 09:07:00,1483607220,13.25\r\n"
            "2017-01-05 09:07:01,1483607221,13.25\r\n"
            "time,stamp,BATT A VOLTS (V),\"TEMP, PANEL (\u00B0)\",RSSI\r\n"
            "2017-01-05 09:07:02,1483607222,13.25,,\r\n");
}

TEST_F(CsvFormatTest, WritingOnAfterARestartRepeatsNoHeader) {
  CsvFormatter first;
  first.TablesChanged(channels, 3);
  first.Telemetry(k0907, nullptr, 0, &out);
  CsvFormatter again;
  // Has to come before the first Telemetry call, which is where the old and new headers are
  // compared.
  again.Resume(first.State());
  again.TablesChanged(channels, 3);
  again.Telemetry(k0907 + 1, nullptr, 0, &out);
  EXPECT_EQ(Text(out),
            "time,stamp,BATT A VOLTS (V),\"TEMP, PANEL (\u00B0)\",RSSI\r\n"
            "2017-01-05 09:07:00,1483607220,,,\r\n"
            "2017-01-05 09:07:01,1483607221,,,\r\n");
}

}  // namespace
}  // namespace statfeed
