/*
 * Runs hand-built frames through a FrameDecoder and compares what its visitor was given with
 * expected values. A Station holds a small set of tables together with the texts, the decoder and
 * a visitor that records its calls. Each test puts a frame together from byte lists, passes it to
 * Station::Decode and then looks at the visitor's members. The visitor copies everything it is
 * shown, because the frame buffer is gone once Station::Decode returns.
 */
#include "core/frame_decoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/texts.h"

namespace statmon {
namespace {

using Bytes = std::vector<uint8_t>;

// 1483228800 is the start of 2017 in UTC; 4 days, 9 hours and 7 minutes add 378420 seconds.
constexpr int32_t k0907On5January2017 = 1483607220;

// Takes a bit pattern, so it serves for time stamps and for floats alike: 7 becomes 07 00 00 00.
Bytes LittleEndian(uint32_t bits) {
  return {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
          static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
}
// The cast keeps the bits of a negative time, so -1 becomes four FF bytes.
Bytes Stamp(int32_t seconds) { return LittleEndian(static_cast<uint32_t>(seconds)); }

// Takes a by value and appends to that copy, so neither operand changes and sums can be chained.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes Frame(uint8_t type, const Bytes& payload) {
  return Bytes{0x00, 0x00, 0x00, 0x03, type} + payload;
}

// A reading as the visitor saw it.
struct Seen {
  int channel, raw;
  bool has_text;
  float value;
  LimitState state;
  std::string dump;
  // Compares the floats exactly, which works because the expected values, such as 22.5 and 15,
  // have exact binary forms.
  bool operator==(const Seen&) const = default;
};

// The version pair has no text, so value, state and dump are fillers. SeenOf builds its entry
// through this same function, which makes the fillers equal on both sides.
Seen Version(int raw) { return {255, raw, false, 0, LimitState::kNormal, ""}; }
Seen Value(int channel, int raw, float value, LimitState state, std::string dump) {
  return {channel, raw, true, value, state, std::move(dump)};
}

// Copies the numbers and the dump string out, since the readings behind the pointer are
// overwritten by later decoding.
std::vector<Seen> SeenOf(const Reading* readings, int count) {
  std::vector<Seen> seen;
  for (int i = 0; i < count; ++i) {
    const Reading& r = readings[i];
    if (r.text == nullptr)
      seen.push_back(Version(r.raw));
    else
      seen.push_back(Value(r.channel, r.raw, r.text->value(), r.text->state(),
                           std::string(r.text->DumpField())));
  }
  return seen;
}

// A calibration record as the visitor saw it, its fields copied out of the frame.
struct SeenEquation {
  int channel;
  Bytes name;
  float a0, a1, a2;
  Bytes unit;
};

// Writes down every call.
class RecordingVisitor : public FrameVisitor {
 public:
  void Bulletin(TextLine line, uint8_t* text, int16_t length) override {
    // The string is built from the given length, so the payload needs no terminator.
    calls.push_back(std::string(line == TextLine::kUpper ? "upper " : "lower ") +
                    std::string(reinterpret_cast<char*>(text), static_cast<size_t>(length)));
  }
  void Telemetry(int32_t seconds, const Reading* readings, int count) override {
    calls.push_back("telemetry " + std::to_string(seconds));
    telemetry = SeenOf(readings, count);
  }
  void Recorded(RecordedRecords& records) override {
    calls.push_back("recorded");
    // Each record's readings are copied before the next call of Next reuses their storage. A
    // payload without a whole record header leaves stamps, sets and recorded empty, though the
    // call itself is noted.
    for (RecordedRecord record; records.Next(&record);) {
      stamps.push_back(record.seconds);
      sets.push_back(record.set);
      recorded.push_back(SeenOf(record.readings, record.count));
    }
  }
  void Equations(const EquationRecords& records) override {
    calls.push_back("equations " + std::to_string(records.Count()));
    for (int i = 0; i < records.Count(); ++i) {
      const EquationRecord r = records.Record(i);
      // The name and unit pointers lead into the frame, so their bytes are copied here.
      equations.push_back(SeenEquation{r.channel, Bytes(r.name, r.name + kNameFieldSize), r.a0,
                                       r.a1, r.a2, Bytes(r.unit, r.unit + kUnitFieldSize)});
    }
  }
  void ChannelList(int set, const uint8_t* channels, int count) override {
    calls.push_back("channel list " + std::to_string(set));
    // Replaces the earlier list, as Telemetry does with its readings; calls, stamps, sets,
    // recorded and equations grow from frame to frame.
    list.assign(channels, channels + count);
  }
  std::vector<std::string> calls;
  std::vector<Seen> telemetry;
  std::vector<int32_t> stamps;
  std::vector<int> sets;
  std::vector<std::vector<Seen>> recorded;
  std::vector<SeenEquation> equations;
  Bytes list;
};

// Channel 0: 0.5 a step, limits 10 and 20; 1: undefined; 3: -10 + 0.25 a step, no limits. The
// blink margin of 4 steps is 2 for channel 0. Recorded: set 4, channels 0, 1, 3.
struct Station {
  Station() {
    // The tables point into this Station's own vectors, and the decoder refers to its tables and
    // texts, so a Station must stay where it was made and its vectors must not be resized.
    tables.cal_table = records.data();
    tables.recorded_channels = list.data();
    tables.blink_margin = 4;
    records[0].a1 = 0.5f;
    records[0].low_limit = 10;
    records[0].high_limit = 20;
    records[3].a0 = -10;
    records[3].a1 = 0.25f;
    tables.set_number = 4;
    list[0] = 0;
    list[1] = 1;
    list[2] = 3;
    tables.list_count = 3;
    DescrambleTextBlock();
  }
  int16_t Decode(Bytes frame) {
    frame.push_back(0);  // writable one byte past the frame
    // The length leaves out the byte added above, so the decoder sees the frame as the test wrote
    // it.
    return decoder.Decode(frame.data(), static_cast<int16_t>(frame.size() - 1), visitor);
  }
  std::vector<ChannelCal> records = std::vector<ChannelCal>(kChannelCount);
  Bytes list = Bytes(kRecordedListSize);
  TableSet tables;
  ReadingTexts texts;
  FrameDecoder decoder{tables, texts};
  RecordingVisitor visitor;
};

TEST(DecodeFrame, TheHeaderAndTheTypeDecideWhetherAndHowTheVisitorIsCalled) {
  struct Case {
    const char* what;
    Bytes frame;
    int16_t type;
    std::vector<std::string> calls;
  };
  // Type 255 is rejected, so a return value of 255 cannot be mistaken for an accepted type. In the
  // calibration case 67 bytes hold one record of 34 and 33 bytes of a second, hence a count of 1.
  const Case cases[] = {
      {"five bytes", {0x00, 0x00, 0x00, 0x03, 0x01}, kFrameRejected, {}},
      {"wrong header", {0x00, 0x00, 0x00, 0x04, 0x01, 0x41}, kFrameRejected, {}},
      {"wrong first byte", {0x01, 0x00, 0x00, 0x03, 0x01, 0x41}, kFrameRejected, {}},
      {"type 0", Frame(0, {0x41}), kFrameRejected, {}},
      {"type 7", Frame(7, {0x41}), kFrameRejected, {}},
      {"type 9", Frame(9, {0x41}), kFrameRejected, {}},
      {"type 12", Frame(12, {0x41}), kFrameRejected, {}},
      {"type 255", Frame(255, {0x41}), kFrameRejected, {}},
      {"type 3: nothing to decode", Frame(3, {0x41}), 3, {}},
      {"type 5: nothing to decode", Frame(5, {0x41}), 5, {}},
      {"upper text", Frame(1, {'A', 'B'}), 1, {"upper AB"}},
      {"lower text", Frame(6, {'c'}), 6, {"lower c"}},
      {"telemetry cut before its time stamp", Frame(2, {1, 2, 3}), 2, {}},
      {"telemetry", Frame(2, Stamp(7)), 2, {"telemetry 7"}},
      {"recorded data, nothing whole", Frame(8, {1}), 8, {"recorded"}},
      {"calibration less than a record", Frame(10, Bytes(33)), 10, {}},
      {"calibration", Frame(10, Bytes(34 + 33)), 10, {"equations 1"}},
      {"channel list", Frame(11, {9}), 11, {"channel list 9"}},
  };
  for (const Case& c : cases) {
    // A fresh Station for each case, because the visitor's calls add up.
    Station station;
    EXPECT_EQ(station.Decode(c.frame), c.type) << c.what;
    EXPECT_EQ(station.visitor.calls, c.calls) << c.what;
  }
}

TEST(DecodeFrame, TelemetryReadingsInPayloadOrderWithTheirTextsAndLimitStates) {
  Station station;
  const Bytes pairs = {255, 7,    // the version pair
                       0,   45,   // 22.5: beyond 20 + 2
                       1,   9,    // undefined: passed over
                       60,  1,    // no channel: passed over
                       3,   100,  // 15, without limits
                       0,   30,   // 15
                       0,   44,   // 22: on the margin's edge
                       5};        // an odd last byte
  ASSERT_EQ(station.Decode(Frame(2, Stamp(k0907On5January2017) + pairs)), 2);
  EXPECT_EQ(station.visitor.calls, std::vector<std::string>{"telemetry 1483607220"});
  // Seven pairs went in; channels 1 and 60 leave nothing behind, so five readings remain. Channel
  // 0 appears three times, which shows that repeated channels are neither merged nor sorted.
  const std::vector<Seen> expected = {
      Version(7),
      Value(0, 45, 22.5f, LimitState::kFarAbove, ",0,22.5"),
      Value(3, 100, 15.0f, LimitState::kNone, ",3,15"),
      Value(0, 30, 15.0f, LimitState::kNormal, ",0,15"),
      Value(0, 44, 22.0f, LimitState::kAbove, ",0,22"),
  };
  EXPECT_EQ(station.visitor.telemetry, expected);
  // The separator given is the one of the texts made from then on.
  station.decoder.set_separator(';');
  // The channel and raw byte are those of an earlier reading, so a text still holding the old
  // comma would show up here. The stamp of -1 checks that the time stays signed.
  ASSERT_EQ(station.Decode(Frame(2, Stamp(-1) + Bytes{0, 45})), 2);
  EXPECT_EQ(station.visitor.calls.back(), "telemetry -1");
  EXPECT_EQ(station.visitor.telemetry,
            std::vector<Seen>{Value(0, 45, 22.5f, LimitState::kFarAbove, ";0;22.5")});
}

TEST(DecodeFrame, RecordedRecordsTakeAByteForEveryListEntryAndTheLastMayBeCut) {
  Station station;
  // The first record takes 4 + 1 + 3 = 8 bytes, the second only 6. Its set number 5 differs from
  // the 4 in the tables, yet it is passed on as it came and read with the same channel list.
  const Bytes payload = Stamp(1000) + Bytes{4, 45, 9, 100} +  // channels 0, 1 (undefined), 3
                        Stamp(1060) + Bytes{5, 30};           // cut after channel 0
  ASSERT_EQ(station.Decode(Frame(8, payload)), 8);
  EXPECT_EQ(station.visitor.stamps, (std::vector<int32_t>{1000, 1060}));
  EXPECT_EQ(station.visitor.sets, (std::vector<int>{4, 5}));
  const std::vector<std::vector<Seen>> expected = {
      {Value(0, 45, 22.5f, LimitState::kFarAbove, ",0,22.5"),
       Value(3, 100, 15.0f, LimitState::kNone, ",3,15")},
      {Value(0, 30, 15.0f, LimitState::kNormal, ",0,15")},
  };
  EXPECT_EQ(station.visitor.recorded, expected);
  // A tail without a whole time stamp and set number is no record.
  Station tail;
  // The tail has 4 bytes, one fewer than a record's time stamp and set number need.
  ASSERT_EQ(tail.Decode(Frame(8, Stamp(1000) + Bytes{4, 45, 9, 100} + Bytes{1, 2, 3, 4})), 8);
  EXPECT_EQ(tail.visitor.stamps, std::vector<int32_t>{1000});
}

TEST(DecodeFrame, CalibrationRecordsAsTheyCame) {
  Station station;
  const Bytes name = {'N', 'A', 'M', 'E', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 0x0D};
  const Bytes unit = {'V', 'O', 'L', 'T', ' ', 0x00};
  // 1.5 is 0x3FC00000, -0.25 is 0xBE800000.
  const Bytes record = Bytes{0xFE} + name + LittleEndian(0x3FC00000) + LittleEndian(0xBE800000) +
                       LittleEndian(0) + unit;
  ASSERT_EQ(record.size(), 34u);
  // Two whole records and 20 stray bytes make 88, and 88 / 34 gives 2.
  ASSERT_EQ(station.Decode(Frame(10, record + record + Bytes(20, 0xAA))), 10);
  ASSERT_EQ(station.visitor.equations.size(), 2u);
  // Looking at the second record also checks the step of 34 bytes from one record to the next.
  const SeenEquation& decoded = station.visitor.equations[1];
  // 0xFE read as a signed byte is -2.
  EXPECT_EQ(decoded.channel, -2);
  EXPECT_EQ(decoded.name, name);
  EXPECT_EQ(decoded.a0, 1.5f);
  EXPECT_EQ(decoded.a1, -0.25f);
  EXPECT_EQ(decoded.a2, 0.0f);
  EXPECT_EQ(decoded.unit, unit);
}

TEST(DecodeFrame, AChannelListHasItsSetAndAtMostSixtyChannels) {
  struct Case {
    Bytes payload;
    int set;
    Bytes channels;
  };
  Bytes seventy;
  for (int i = 0; i < 70; ++i) seventy.push_back(static_cast<uint8_t>(i));
  // A payload of the set number alone still brings a call, with no channels, and 200 shows that
  // the set is read unsigned. With 70 channels sent, the first 60 are kept and the rest dropped.
  const Case cases[] = {
      {{9, 1, 2, 3}, 9, {1, 2, 3}},
      {{200}, 200, {}},
      {Bytes{7} + seventy, 7, Bytes(seventy.begin(), seventy.begin() + 60)},
  };
  for (const Case& c : cases) {
    Station station;
    ASSERT_EQ(station.Decode(Frame(11, c.payload)), 11);
    EXPECT_EQ(station.visitor.calls.back(), "channel list " + std::to_string(c.set));
    EXPECT_EQ(station.visitor.list, c.channels);
  }
}

}  // namespace
}  // namespace statmon
