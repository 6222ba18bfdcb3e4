#include "statmon/recorded.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/table_reader.h"
#include "core/texts.h"
#include "statmon/caltable.h"
#include "statmon/frames.h"
#include "statmon/test_support.h"
#include "tools/station_frames.h"

namespace statmon {
namespace {

using station::Bytes;
using testing::MemoryFile;
using testing::ReadFile;

constexpr int64_t k0907On5January2017 = 1483607220;

using station::Append;

Bytes operator+(Bytes a, const Bytes& b) {
  Append(a, b);
  return a;
}

Bytes Record(int64_t time, int set, const Bytes& readings) {
  return station::RecordedRecord(time, set, readings);
}

// ---- Channel list -----------------------------------------------------------------------------

TEST(ChannelListFile, MissingFileIsNamedOnStandardOutput) {
  testing::RunDirectory dir(testing::RunDirectory::kNoTables);
  testing::RunningMonitor r;
  EXPECT_EQ(LoadChannelList(r.m.ctx), -1);
  EXPECT_EQ(r.m.out.text(),
            "Cannot open the channel list CHANNELS.DAT: No such file or directory\n");
  EXPECT_EQ(r.m.backend.Presents(), 0);

  testing::WriteFile(dir.File("channels.dat"), "2 5 6");
  EXPECT_EQ(LoadChannelList(r.m.ctx), 0);
  EXPECT_EQ(r.m.ctx.tables.set_number, 2);
  EXPECT_EQ(r.m.ctx.tables.list_count, 2);
}

// ---- Recorded data ----------------------------------------------------------------------------

// A run with channel 0 (0.0625 a step), 1 (-16 + 0.125 a step), 9 (0.5 a step) defined and 7
// not; recording to REC.CSV; set 4.
struct Recording : testing::RunningMonitor {
  Recording() : RunningMonitor(k0907On5January2017) {
    Put(0, 0, 0.0625f);
    Put(1, -16, 0.125f);
    Put(9, 0, 0.5f);
    std::strcpy(m.ctx.recorded_name, "REC.CSV");
    m.ctx.tables.set_number = 4;
    List({0, 7, 9});
  }
  void Put(int channel, float a0, float a1) {
    m.ctx.tables.cal_table[channel].a0 = a0;
    m.ctx.tables.cal_table[channel].a1 = a1;
  }
  void List(const Bytes& channels) {
    std::copy(channels.begin(), channels.end(), m.ctx.tables.recorded_channels);
    m.ctx.tables.list_count = static_cast<int16_t>(channels.size());
  }
  // In a block of exactly its size, so that the address sanitizer sees any read past it.
  void Frame(const Bytes& payload) {
    std::unique_ptr<uint8_t[]> exact(new uint8_t[payload.size()]);
    std::copy(payload.begin(), payload.end(), exact.get());
    WriteRecordedFrame(m.ctx, exact.get(), static_cast<int16_t>(payload.size()));
  }
  std::string Written() const { return ReadFile(dir.File("REC.CSV")); }
  testing::RunDirectory dir{testing::RunDirectory::kNoTables};
};

const std::string k0907 = "Thu Jan 05 09:07:00 2017,1483607220";
const std::string k0908 = "Thu Jan 05 09:08:00 2017,1483607280";
const std::string kNote = "Note: the channel list is for set 4, records of set 5 follow\r\n";

TEST(RecordedData, OneLinePerRecordWithTheDefinedChannelsOfTheList) {
  struct Case {
    const char* what;
    Bytes list;
    Bytes payload;
    std::string written;
  };
  Bytes two_records = Record(k0907On5January2017, 4, {200, 3, 41});
  Append(two_records, Record(k0907On5January2017 + 60, 4, {16, 0, 0}));
  const Case cases[] = {
      {"an undefined channel leaves no field",
       {0, 7, 9},
       Record(k0907On5January2017, 4, {200, 3, 41}),
       k0907 + ",4,12.5,20.5\r\n"},
      {"records one after another",
       {0, 7, 9},
       two_records,
       k0907 + ",4,12.5,20.5\r\n" + k0908 + ",4,1,0\r\n"},
      {"an empty list: 5 bytes a record",
       {},
       Record(k0907On5January2017, 4, Bytes{}) + Record(k0907On5January2017 + 60, 4, Bytes{}),
       k0907 + ",4\r\n" + k0908 + ",4\r\n"},
      {"cut inside the channel bytes",
       {0, 9, 1},
       Record(k0907On5January2017, 4, {200, 41}),
       k0907 + ",4,12.5,20.5\r\n"},
      {"a tail without a whole time stamp and set",
       {0},
       Record(k0907On5January2017, 4, {1}) + Bytes{1, 2, 3, 4},
       k0907 + ",4,0.0625\r\n"},
      {"channels beyond the table",
       {60, 255, 1},
       Record(k0907On5January2017, 4, {1, 2, 128}),
       k0907 + ",4,0\r\n"},
      {"a negative time stamp",
       {},
       Bytes{0xFF, 0xFF, 0xFF, 0xFF, 4},
       "Wed Dec 31 23:59:59 1969,-1,4\r\n"},
  };
  for (const Case& c : cases) {
    Recording r;
    r.List(c.list);
    r.Frame(c.payload);
    EXPECT_EQ(r.Written(), c.written) << c.what;
    EXPECT_FALSE(r.m.ctx.set_mismatch_noted) << c.what;
  }
}

TEST(RecordedData, EachFrameIsAppendedAndTheSeparatorIsTheOneGiven) {
  Recording r;
  r.m.ctx.field_separator = ';';
  testing::WriteFile(r.dir.File("rec.csv"), "earlier\r\n");  // found whatever its case
  r.Frame(Record(k0907On5January2017, 4, {200, 0, 2}));
  EXPECT_EQ(ReadFile(r.dir.File("rec.csv")),
            "earlier\r\nThu Jan 05 09:07:00 2017;1483607220;4;12.5;1\r\n");
  r.Frame(Record(k0907On5January2017, 4, {1, 0, 0}));
  EXPECT_EQ(ReadFile(r.dir.File("rec.csv")),
            "earlier\r\nThu Jan 05 09:07:00 2017;1483607220;4;12.5;1\r\n"
            "Thu Jan 05 09:07:00 2017;1483607220;4;0.0625;0\r\n");
}

TEST(RecordedData, AnotherSetIsNotedOnceInARun) {
  Recording r;
  r.List({});
  r.Frame(Record(k0907On5January2017, 4, Bytes{}) + Record(k0907On5January2017, 5, Bytes{}) +
          Record(k0907On5January2017 + 60, 5, Bytes{}));
  EXPECT_TRUE(r.m.ctx.set_mismatch_noted);
  const std::uint8_t download[] = {9, 0};  // a new list of set 9
  StoreChannelList(r.m.ctx, const_cast<uint8_t*>(download), 2);
  EXPECT_TRUE(r.m.ctx.set_mismatch_noted);
  r.List({});
  r.Frame(Record(k0907On5January2017, 5, Bytes{}));
  EXPECT_EQ(r.Written(),
            k0907 + ",4\r\n" + kNote + k0907 + ",5\r\n" + k0908 + ",5\r\n" + k0907 + ",5\r\n");
}

TEST(RecordedData, WithoutAFileNameNothingHappens) {
  Recording r;
  r.m.ctx.recorded_name[0] = '\0';
  r.Frame(Record(k0907On5January2017, 5, {1, 2, 3}));
  EXPECT_EQ(r.Written(), "");
  EXPECT_FALSE(r.m.ctx.set_mismatch_noted);
  struct stat info;
  EXPECT_NE(stat(r.dir.File("REC.CSV").c_str(), &info), 0);
}

TEST(RecordedData, AFileThatCannotBeOpenedIsShownOnceAndRecordingStops) {
  Recording r;
  std::strcpy(r.m.ctx.recorded_name, "NODIR/REC.CSV");
  r.m.console.GoTo(10, 5);
  r.m.console.Write("left from before");
  r.m.backend.AddKey('k');
  r.m.backend.AddKey('z');
  r.Frame(Record(k0907On5January2017, 4, {1, 2, 3}));
  EXPECT_EQ(r.m.backend.KeysRead(), 1);
  // While the key was waited for: the message alone on the cleared main window.
  const platform::Picture& waiting = r.m.backend.History().back();
  std::string row1;
  for (int column = 2; column <= 79; ++column) row1 += static_cast<char>(waiting.At(column, 2).ch);
  const std::string message =
      "Cannot open recorded-data file NODIR/REC.CSV: No such file or directory ";
  EXPECT_EQ(row1.substr(0, message.size()), message);
  EXPECT_EQ(waiting.At(2, 2).attr, 0x1E);
  EXPECT_EQ(waiting.At(11, 6).ch, ' ');
  // Afterwards the window is cleared again and recording is off.
  for (int row = 2; row <= 24; ++row) EXPECT_EQ(r.m.Text(row, 2, 79), std::string(78, ' '));
  EXPECT_STREQ(r.m.ctx.recorded_name, "");
  r.Frame(Record(k0907On5January2017, 4, {1, 2, 3}));
  EXPECT_EQ(r.m.backend.KeysRead(), 1);
}

TEST(RecordedData, AWriteThatFailsIsShownOnceAndTheRunGoesOn) {
  Recording r;
  std::strcpy(r.m.ctx.recorded_name, "/dev/full");
  r.Frame(Record(k0907On5January2017, 4, {1, 2, 3}));
  const std::string status = r.m.Text(22, 2, 79);
  EXPECT_EQ(status.find("Write (No space left on device): /dev/full"), 0u) << status;
  r.m.console.GoTo(1, 21);
  r.m.console.Write(std::string(78, ' '));
  r.Frame(Record(k0907On5January2017, 4, {1, 2, 3}));
  EXPECT_EQ(r.m.Text(22, 2, 79), std::string(78, ' '));
  EXPECT_STREQ(r.m.ctx.recorded_name, "/dev/full");
  EXPECT_EQ(r.m.backend.KeysRead(), 0);
}

// ---- Channel-list download --------------------------------------------------------------------

struct Downloads : Recording {
  void Send(uint8_t type, const Bytes& payload) {
    Bytes frame = station::FrameContent(type, payload);
    frame.push_back(0);
    EXPECT_EQ(FrameDispatcher(m.ctx, frame.data(), static_cast<int16_t>(frame.size() - 1)), type);
  }
  std::string File(const char* name) const { return ReadFile(dir.File(name)); }
};

TEST(ChannelListDownload, InForceAtOnceAndWrittenToItsOwnFile) {
  Downloads d;
  testing::WriteFile(d.dir.File("NEWCHANS.DAT"), "an earlier download, longer than this one\r\n");
  d.Send(kChannelListFrame, {6, 1, 0, 9});
  EXPECT_EQ(d.m.ctx.tables.set_number, 6);
  EXPECT_EQ(d.m.ctx.tables.list_count, 3);
  EXPECT_EQ(d.File("NEWCHANS.DAT"), "6\r\n1\r\n0\r\n9\r\n");
  EXPECT_EQ(d.File("CHANNELS.DAT"), "");  // the file read at start-up is not touched
  // The next records are 8 bytes each, in the new order.
  d.Send(kRecordedDataFrame, Record(k0907On5January2017, 6, {16, 200, 41}) +
                                 Record(k0907On5January2017 + 60, 6, {0, 0, 0}));
  EXPECT_EQ(d.Written(), k0907 + ",6,-14,12.5,20.5\r\n" + k0908 + ",6,-16,0,0\r\n");
  EXPECT_FALSE(d.m.ctx.set_mismatch_noted);
}

TEST(ChannelListDownload, SetOnlyMoreThanSixtyAndAFileThatCannotBeMade) {
  Downloads d;
  d.Send(kChannelListFrame, {7});
  EXPECT_EQ(d.m.ctx.tables.list_count, 0);
  EXPECT_EQ(d.File("NEWCHANS.DAT"), "7\r\n");

  Bytes many = {8};
  std::string expected = "8\r\n";
  for (int i = 0; i < 70; ++i) {
    many.push_back(static_cast<uint8_t>(200 + i % 50));
    if (i < 60) expected += std::to_string(200 + i % 50) + "\r\n";
  }
  d.Send(kChannelListFrame, many);
  EXPECT_EQ(d.m.ctx.tables.list_count, 60);
  EXPECT_EQ(d.m.ctx.tables.recorded_channels[59], 200 + 59 % 50);
  EXPECT_EQ(d.File("NEWCHANS.DAT"), expected);

  ASSERT_EQ(std::remove(d.dir.File("NEWCHANS.DAT").c_str()), 0);
  ASSERT_EQ(mkdir(d.dir.File("NEWCHANS.DAT").c_str(), 0700), 0);
  d.Send(kChannelListFrame, {9, 1});
  EXPECT_EQ(d.m.ctx.tables.set_number, 8);
  EXPECT_EQ(d.m.ctx.tables.list_count, 60);
}

// ---- Calibration download ---------------------------------------------------------------------

Bytes Calibration(int channel, const std::string& name15, float a0, float a1, float a2,
                  const std::string& unit6) {
  EXPECT_EQ(name15.size(), 15u);
  EXPECT_EQ(unit6.size(), 6u);
  return station::CalibrationRecord(channel, name15, a0, a1, a2, unit6);
}

TEST(CalibrationDownload, EachWholeRecordIsOneLineAppended) {
  Downloads d;
  Bytes payload = Calibration(22, "PANEL TEMP:    ", -60, 0.6f, -0.0004f, "C     ");
  Append(payload, Calibration(0xFF, "UNUSED:        ", 0, 1, 0, "V     "));
  Append(payload, {1, 2});  // 70 bytes: the last 2 are no record
  d.Send(kCalibrationFrame, payload);
  const std::string first =
      "22 PANEL TEMP:    -60 0.6 -4e-04 C     \r\n"
      "-1 UNUSED:        0 1 0 V     \r\n";
  EXPECT_EQ(d.File("NEWEQUAT.DAT"), first);
  d.Send(kCalibrationFrame,
         Calibration(3, "A:             ", 1.0f / 51, -1.2345678f, 1e-45f, "%     "));
  const std::string second = "3 A:             0.01960784 -1.2345678 1e-45 %     \r\n";
  EXPECT_EQ(d.File("NEWEQUAT.DAT"), first + second);
  // Too short for a record: nothing, and the table in memory never changes.
  d.Send(kCalibrationFrame, Bytes(33, 'x'));
  EXPECT_EQ(d.File("NEWEQUAT.DAT"), first + second);
  EXPECT_EQ(d.m.ctx.tables.cal_table[22].a1, 0);
}

float FromBits(uint32_t bits) { return std::bit_cast<float>(bits); }

// Each coefficient is written as the text of at most 10 characters that reads back nearest:
// the shortest text that reads back exactly where it fits, else the nearest of the ordinary
// notations with the exponent as short as the reader takes it. Worked out by hand; the value
// loaded is the single nearest to the text written.
TEST(CalibrationDownload, CoefficientsAreTheNearestTextsOfTenCharacters) {
  constexpr float kMax = std::numeric_limits<float>::max();
  struct Case {
    const char* what;
    float a0;
    const char* text;
    float loaded;
  };
  const Case cases[] = {
      // The shortest text fits: exact.
      {"a step", 0.0625f, "0.0625", 0.0625f},
      {"fewer characters as an exponent", -0.0004f, "-4e-04", -0.0004f},
      {"minus zero", -0.0f, "-0", -0.0f},
      {"ten characters", 1.0f / 3, "0.33333334", 1.0f / 3},
      {"an integer of nine digits, the single -123456792: as short as -123456790, and exact",
       -123456789.0f, "-123456792", -123456792.0f},
      {"the smallest subnormal", FromBits(0x00000001), "1e-45", FromBits(0x00000001)},
      // It does not: as many digits as the ten characters hold.
      {"the largest single, 3.40282347e38", kMax, "3.40282e38", 3.40282e38f},
      {"the most negative: 3.4028 with the sign", -kMax, "-3.4028e38", -3.4028e38f},
      {"an integer of 13 digits, 1234567954432", 1234567890123.0f, "1.23457e12", 1.23457e12f},
      {"small and negative, -1.23456783e-30", -1.2345678e-30f, "-1.235e-30", -1.235e-30f},
      {"negative, below one", -1.0f / 3, "-0.3333333", -0.3333333f},
      {"the largest subnormal, 1.17549421e-38", FromBits(0x007FFFFF), "1.1755e-38", 1.1755e-38f},
      // -9.99999902e-5 to 5 digits carries to -1.0000e-4: as near as -1e-4, and shorter.
      {"rounding carries", FromBits(0xB8D1B716), "-1e-4", -1e-4f},
  };
  Downloads d;
  Bytes payload;
  std::string expected;
  for (size_t i = 0; i < std::size(cases); ++i) {
    Append(payload,
           Calibration(static_cast<int>(i), "C:             ", cases[i].a0, 1, 0, "V     "));
    expected += std::to_string(i) + " C:             " + cases[i].text + " 1 0 V     \r\n";
  }
  d.Send(kCalibrationFrame, payload);
  EXPECT_EQ(d.File("NEWEQUAT.DAT"), expected);

  testing::RunningMonitor reader_run;
  MemoryFile file(d.File("NEWEQUAT.DAT"));
  TableReader reader(file.get());
  EXPECT_EQ(ReadEquations(reader_run.m.ctx.tables, reader, nullptr).line_count,
            static_cast<int>(std::size(cases)));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const ChannelCal& cal = reader_run.m.ctx.tables.cal_table[i];
    EXPECT_EQ(std::bit_cast<uint32_t>(cal.a0), std::bit_cast<uint32_t>(cases[i].loaded))
        << cases[i].what;
    EXPECT_EQ(std::string(cal.name), "C") << cases[i].what;
    EXPECT_EQ(cal.a1, 1) << cases[i].what;
    EXPECT_EQ(cal.unit, 'V') << cases[i].what;
  }
}

// What the download writes, the equations reader reads back field by field: the name cut at
// its colon (or all 15 characters), and the unit, blank or not, with the record after it.
TEST(CalibrationDownload, TheEquationsReaderReadsNamesAndUnitsBack) {
  Downloads d;
  d.Send(kCalibrationFrame, Calibration(0, "BATT A VOLTS:  ", 0, 0.0625f, 0, "V     ") +
                                Calibration(59, "NO COLON NAME 1", 1, 2, 3, "  kPa ") +
                                Calibration(5, ":ODD:          ", 1, 2, 3, "%     ") +
                                Calibration(7, "BLANK UNIT:    ", 1, 2, 3, "      ") +
                                Calibration(8, "AFTER:         ", 0, 1, 0, "A     "));
  testing::RunningMonitor reader_run;
  MemoryFile file(d.File("NEWEQUAT.DAT"));
  TableReader reader(file.get());
  EXPECT_EQ(ReadEquations(reader_run.m.ctx.tables, reader, nullptr).line_count, 5);
  const struct {
    int channel;
    std::string name;
    char unit;
  } expected[] = {{0, "BATT A VOLTS", 'V'},
                  {59, "NO COLON NAME 1", 'k'},
                  {5, ":ODD", '%'},
                  {7, "BLANK UNIT", '\0'},
                  {8, "AFTER", 'A'}};
  for (const auto& e : expected) {
    EXPECT_EQ(std::string(reader_run.m.ctx.tables.cal_table[e.channel].name), e.name);
    EXPECT_EQ(reader_run.m.ctx.tables.cal_table[e.channel].unit, e.unit) << e.name;
  }
}

// As the grammar has it: the reader skips blanks before a name field, so a field that begins
// with one takes the first character of a0 as its last.
TEST(CalibrationDownload, ANameFieldThatBeginsWithABlankDoesNotReadBack) {
  Downloads d;
  d.Send(kCalibrationFrame, Calibration(4, " X:            ", 12, 1, 0, "V     "));
  EXPECT_EQ(d.File("NEWEQUAT.DAT"), "4  X:            12 1 0 V     \r\n");
  testing::RunningMonitor reader_run;
  MemoryFile file(d.File("NEWEQUAT.DAT"));
  TableReader reader(file.get());
  ReadEquations(reader_run.m.ctx.tables, reader, nullptr);
  EXPECT_EQ(std::string(reader_run.m.ctx.tables.cal_table[4].name), "X");
  EXPECT_EQ(reader_run.m.ctx.tables.cal_table[4].a0, 2);
}

// A line end in a name or unit field would cut the record's line short and make a line of what
// follows it; each is written as a blank instead. This record (channel 0, a LF in the name
// before a zero byte, a unit field that starts with a LF) once read back with no unit.
TEST(CalibrationDownload, LineEndsInAFieldAreWrittenAsBlanks) {
  const Bytes record = {0x00, 'B',  'A',  '\n', ' ',  ' ',  ' ',  0x00, 0x03, 'n',  0x04, '>',
                        0x05, 0x88, 0x06, 0x80, 0x07, 0x58, 0x03, 0x6e, 0x06, 0x80, 0x07, 0x58,
                        0x08, 0xc8, 0x09, 0xea, '\n', 'x',  0x02, 0x00, 0x03, 'n'};
  Downloads d;
  d.Send(kCalibrationFrame, record + Calibration(9, "CR\r\nLF:        ", 0, 1, 0, "V\r\n7 A"));
  // a0, a1, a2: 1.0162238e28, 5.959357e14 and -4.1641865e25 as the nearest 10 characters.
  EXPECT_EQ(d.File("NEWEQUAT.DAT"),
            std::string("0 BA    \0\x03n\x04>\x05\x88\x06\x80"
                        "1.01622e28 5.95936e14 -4.1642e25  x\x02\0\x03n\r\n",
                        58) +
                "9 CR  LF:        0 1 0 V  7 A\r\n");
  testing::RunningMonitor reader_run;
  MemoryFile file(d.File("NEWEQUAT.DAT"));
  TableReader reader(file.get());
  const EquationsRead read = ReadEquations(reader_run.m.ctx.tables, reader, nullptr);
  EXPECT_EQ(read.line_count, 2);
  const ChannelCal* table = reader_run.m.ctx.tables.cal_table;
  EXPECT_EQ(std::string(table[0].name), "BA    ");
  EXPECT_EQ(table[0].unit, 'x');
  EXPECT_EQ(table[0].a0, 1.01622e28f);
  EXPECT_EQ(table[0].a1, 5.95936e14f);
  EXPECT_EQ(table[0].a2, -4.1642e25f);
  EXPECT_EQ(std::string(table[9].name), "CR  LF");
  EXPECT_EQ(table[9].unit, 'V');
  EXPECT_EQ(std::string(table[7].name), "") << "no line of its own";
}

// No line holds them: written as "nan" or "inf", the reader would refuse them and leave the
// channel undefined. The record is left out, a comment line in its place says so, and the
// records around it stand.
TEST(CalibrationDownload, ARecordWithACoefficientThatIsNoNumberIsLeftOutWithANote) {
  Downloads d;
  d.Send(kCalibrationFrame, Calibration(1, "BEFORE:        ", 0, 1, 0, "V     ") +
                                Calibration(2, "NAN:           ", std::nanf(""), 1, 0, "x     ") +
                                Calibration(3, "INF:           ", 0, INFINITY, 0, "x     ") +
                                Calibration(0xFC, "MINUS INF:     ", 0, 1, -INFINITY, "x     ") +
                                Calibration(4, "AFTER:         ", 0, 2, 0, "W     "));
  EXPECT_EQ(d.File("NEWEQUAT.DAT"),
            "1 BEFORE:        0 1 0 V     \r\n"
            "# channel 2 left out: its a0 is nan, which no table can hold\r\n"
            "# channel 3 left out: its a1 is inf, which no table can hold\r\n"
            "# channel -4 left out: its a2 is -inf, which no table can hold\r\n"
            "4 AFTER:         0 2 0 W     \r\n");
  testing::RunningMonitor reader_run;
  MemoryFile file(d.File("NEWEQUAT.DAT"));
  TableReader reader(file.get());
  EXPECT_EQ(ReadEquations(reader_run.m.ctx.tables, reader, nullptr).line_count, 2);
  const ChannelCal* table = reader_run.m.ctx.tables.cal_table;
  EXPECT_EQ(std::string(table[1].name) + "," + table[4].name, "BEFORE,AFTER");
  EXPECT_EQ(table[4].a1, 2);
  EXPECT_EQ(std::string(table[2].name) + table[3].name, "") << "no line of their own";
}

TEST(CalibrationDownload, AFileThatCannotBeOpenedWritesNothing) {
  Downloads d;
  ASSERT_EQ(mkdir(d.dir.File("NEWEQUAT.DAT").c_str(), 0700), 0);
  d.Send(kCalibrationFrame, Calibration(1, "A:             ", 0, 1, 0, "V     "));
  EXPECT_EQ(d.m.Text(22, 2, 79), std::string(78, ' '));
}

}  // namespace
}  // namespace statmon
