/*
 * Checks that a calibration download makes the decoder tell its sinks of new tables only when it
 * alters a channel in force. Each case runs on a decoder of its own, made from the same loaded
 * tables: Begin tells the sinks once, the download may tell them again, and a telemetry frame then
 * shows which calibration holds. A recording sink keeps the count and the first reading for the
 * comparison.
 */
#include "statfeed/capture_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/texts.h"
#include "statfeed/capture_fixture.h"
#include "statfeed/test_station.h"
#include "statfeed/test_support.h"

namespace statfeed {
namespace {

using testing::CalibrationRecord;
using testing::TempDir;

// How often the sinks were told of new tables, and the last telemetry reading's value and
// channel name.
class TablesSeen : public PointSink {
 public:
  int TablesChanged(const Channel*, int) override {
    ++tables;
    return 0;
  }
  int Telemetry(int64_t, const Reading* readings, int count, SourcePosition) override {
    if (count == 0) return 0;
    // Copied out, since the decoder clears its readings for later frames and a changed table
    // rebuilds the channels they point into.
    value = readings[0].value;
    name = readings[0].channel->Name();
    unit = static_cast<char>(readings[0].channel->unit);
    return 0;
  }
  int Recorded(int64_t, int, const Reading*, int, SourcePosition) override { return 0; }
  int Bulletin(TextLine, std::string_view, int64_t, SourcePosition) override { return 0; }
  int Calibration(int, int, int64_t, SourcePosition) override { return 0; }
  int Flush() override { return 0; }
  int Close() override { return 0; }

  int tables = 0;
  float value = 0;
  std::string name;
  char unit = 0;
};

void Decode(FrameDecoder& decoder, std::string frame, int64_t end, PointSink& sinks) {
  frame.push_back('\0');  // the decoder may write one byte past the frame
  std::string why;
  // The length leaves out the byte added above. A failed ASSERT_EQ ends this helper alone; the
  // calling test goes on.
  ASSERT_EQ(decoder.Frame(reinterpret_cast<uint8_t*>(frame.data()),
                          static_cast<int>(frame.size() - 1), {0, end}, sinks, &why),
            FrameDecoder::Outcome::kTaken)
      << why;
}

TEST(CaptureDecoder, ADownloadOfTheTablesInForceTellsTheSinksNothing) {
  statmon::DescrambleTextBlock();
  TempDir dir;
  testing::WriteTables(dir.path(), 7, {{1, "PANEL TEMP", "-40", "0.5", "0", 'C'}}, "",
                       "3\n1\n");
  Options options;
  options.tables_dir = dir.path();
  RunTables tables;
  std::string error;
  ASSERT_EQ(tables.Load(options, &error), 0) << error;
  // Equal to the loaded line down to the bits of the coefficients. The name field carries its
  // colon, as in the file; the reader takes it off.
  const CalibrationRecord in_force{1, "PANEL TEMP:", -40.0f, 0.5f, 0.0f, "C"};
  // Raw 100 gives -40 + 0.5 x 100 = 10, or 0 + 0.25 x 100 = 25 with the other coefficients.
  const struct {
    const char* what;
    std::vector<CalibrationRecord> download;
    int tables;  // times the sinks were told, the start included
    float value;  // of raw 100 after it
    const char* name;
    char unit;
  } cases[] = {
      {"the tables in force", {in_force}, 1, 10.0f, "PANEL TEMP", 'C'},
      {"another coefficient", {{1, "PANEL TEMP:", 0.0f, 0.25f, 0.0f, "C"}}, 2, 25.0f,
       "PANEL TEMP", 'C'},
      {"another name", {{1, "PANEL T:", -40.0f, 0.5f, 0.0f, "C"}}, 2, 10.0f, "PANEL T", 'C'},
      {"another unit", {{1, "PANEL TEMP:", -40.0f, 0.5f, 0.0f, "F"}}, 2, 10.0f, "PANEL TEMP",
       'F'},
      {"a channel defined besides", {in_force, {4, "FLOW:", 0.0f, 1.0f, 0.0f, "L"}}, 2, 10.0f,
       "PANEL TEMP", 'C'},
  };
  for (const auto& c : cases) {
    const std::unique_ptr<FrameDecoder> decoder = CaptureDecoderMaker(tables).Make();
    TablesSeen sinks;
    // Needed before the first frame: until Begin has built the channels, telemetry readings find
    // none and are dropped.
    ASSERT_EQ(decoder->Begin(sinks), 0);
    Decode(*decoder, testing::CalibrationFrame(c.download), 100, sinks);
    Decode(*decoder, testing::TelemetryFrame(testing::k0907, {{1, 100}}), 200, sinks);
    EXPECT_EQ(sinks.tables, c.tables) << c.what;
    EXPECT_EQ(sinks.value, c.value) << c.what;
    EXPECT_EQ(sinks.name, c.name) << c.what;
    EXPECT_EQ(sinks.unit, c.unit) << c.what;
  }
}

}  // namespace
}  // namespace statfeed
