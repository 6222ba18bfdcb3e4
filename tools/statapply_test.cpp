/*
 * Runs statapply in a scratch directory against the monitor's own loaders. The first test writes
 * tables, loads them into a Monitor and sends it station frames; the monitor stores these as
 * download files, Run turns them into new tables, and a second Monitor loads the result for
 * comparison with the first. The other tests cover runs that must leave the files as they were,
 * and the parsing of arguments. The steps are linked through files in the working directory, so
 * those must be written before a Monitor is built or Run is called.
 */
#include "tools/statapply.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/texts.h"
#include "statmon/caltable.h"
#include "statmon/frames.h"
#include "statmon/recorded.h"
#include "statmon/test_support.h"
#include "tools/station_frames.h"

namespace statapply {
namespace {

using statmon::testing::ReadFile;
using statmon::testing::WriteFile;

// These lines end in a bare \n while applied lines end in \r\n, so the text expected after a run
// shows which lines were rewritten and which were kept byte for byte.
const std::string kEquations =
    "# station RS-7, calibration of March\n"
    "255 CAL VERSION: 12 \n"
    " 0 BATT A VOLTS:       0  0.0625        0 V\n"
    " 4 BATT A AMPS:      -16   0.125        0 A\n"
    "22 PANEL TEMP:       -60     0.6  -0.0004 C\n";
const std::string kLimits = "0 11.5 14.5\n4 -8 10\n30 1 2\n";
const std::string kChannels = "# channels of the station\n3\n0 4 22\n";

// A run of the monitor in the working directory, its tables loaded by its own loaders (the
// start-up viewer ends by itself on the test clock).
struct Monitor : statmon::testing::RunningMonitor {
  // The loaders read the working directory, so the table files have to be in place before this
  // runs.
  Monitor() {
    EXPECT_EQ(statmon::LoadChannelList(m.ctx), 0);
    EXPECT_EQ(statmon::LoadCalTable(m.ctx), 0);
  }
  // The trailing zero lies just past the length handed on: a payload of 4 bytes gives 9 bytes of
  // content, a buffer of 10 and a length of 9. The length is an int16_t, so the content must stay
  // within 32767 bytes.
  void Send(uint8_t type, const station::Bytes& payload) {
    station::Bytes frame = station::FrameContent(type, payload);
    frame.push_back(0);
    statmon::FrameDispatcher(m.ctx, frame.data(), static_cast<int16_t>(frame.size() - 1));
  }
  std::vector<uint8_t> List() const {
    return {m.ctx.tables.recorded_channels, m.ctx.tables.recorded_channels + m.ctx.tables.list_count};
  }
};

// What a run of statapply wrote on its two streams.
struct Outcome {
  int status;
  std::string out, err;
};

// Run leaves the stream at its end, hence the rewind. c is an int so that a byte 0xFF stays
// distinct from EOF. The stream is closed here and must not be used afterwards.
std::string Written(std::FILE* file) {
  std::rewind(file);
  std::string text;
  for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
  std::fclose(file);
  return text;
}

// Run has to finish before either stream is read back, so its status is taken in a statement of
// its own.
Outcome RunStatapply(const Options& options = Options()) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  const int status = Run(options, out, err);
  return {status, Written(out), Written(err)};
}

struct Expected {
  int channel;
  std::string name;
  float a0, a1, a2;
  char unit;
  float low, high;
};

// The monitor meets both downloads; statapply applies them; the next start loads what the
// monitor had in force after them (the channel list) and what the station sent (the
// calibration records), with everything else of the tables as it was. Worked out by hand.
TEST(Statapply, TheAppliedTablesLoadAsTheDownloadsLeftTheMonitor) {
  statmon::testing::RunDirectory dir(statmon::testing::RunDirectory::kNoTables);
  WriteFile(dir.File("EQUATION.DAT"), kEquations);
  WriteFile(dir.File("LIMITS.DAT"), kLimits);
  WriteFile(dir.File("CHANNELS.DAT"), kChannels);
  Monitor run;
  run.Send(statmon::kChannelListFrame, {4, 0, 4, 30});
  // Three records with three outcomes: channel 4 replaces a line, channel 22 is refused for its
  // infinite a1, and channel 30 is new. The refused record does not hold back the two around it.
  station::Bytes records =
      station::CalibrationRecord(4, "BATT A AMPS:   ", -20, 0.15625f, 0, "A     ");
  station::Append(records,
                  station::CalibrationRecord(22, "PANEL TEMP:    ", -60, INFINITY, 0, "C     "));
  station::Append(records, station::CalibrationRecord(30, "NEW SENSOR:    ", 1.5f, 1.0f / 3,
                                                      1.2345678e-5f, "K     "));
  run.Send(statmon::kCalibrationFrame, records);
  // In force after the downloads: the new list; the table in memory as it was loaded.
  EXPECT_EQ(run.m.ctx.tables.set_number, 4);
  EXPECT_EQ(run.List(), (std::vector<uint8_t>{0, 4, 30}));
  EXPECT_EQ(run.m.ctx.tables.cal_table[4].a0, -16);

  const Outcome applied = RunStatapply();
  EXPECT_EQ(applied.status, 0) << applied.err;
  EXPECT_EQ(applied.out,
            "passed over in NEWEQUAT.DAT: # channel 22 left out: its a1 is inf, which no table "
            "can hold\n"
            "EQUATION.DAT: from NEWEQUAT.DAT, channels replaced: 4; added: 30; the table before "
            "is EQUATION.BAK\n"
            "CHANNELS.DAT: from NEWCHANS.DAT, set 4, channels 0 4 30; the table before is "
            "CHANNELS.BAK\n");
  EXPECT_EQ(applied.err, "");
  // Channel 4 keeps its place in the file and channel 30 goes after the last line. 1/3 is written
  // as 0.33333334, which reads back as the same float; 1.2345678e-5 is written as 1.23457e-5, so
  // the a2 expected after the reload is the shortened value.
  EXPECT_EQ(ReadFile(dir.File("EQUATION.DAT")),
            "# station RS-7, calibration of March\n"
            "255 CAL VERSION: 12 \n"
            " 0 BATT A VOLTS:       0  0.0625        0 V\n"
            "4 BATT A AMPS:   -20 0.15625 0 A     \r\n"
            "22 PANEL TEMP:       -60     0.6  -0.0004 C\n"
            "30 NEW SENSOR:    1.5 0.33333334 1.23457e-5 K     \r\n");
  EXPECT_EQ(ReadFile(dir.File("CHANNELS.DAT")), "# channels of the station\n4\r\n0\r\n4\r\n30\r\n");
  EXPECT_EQ(ReadFile(dir.File("EQUATION.BAK")), kEquations);
  EXPECT_EQ(ReadFile(dir.File("CHANNELS.BAK")), kChannels);

  Monitor next;
  EXPECT_EQ(next.m.ctx.tables.set_number, run.m.ctx.tables.set_number);
  EXPECT_EQ(next.List(), run.List());
  EXPECT_EQ(next.m.ctx.tables.cal_version, 12);
  EXPECT_EQ(next.m.ctx.tables.lowest_channel, 0);
  // Channel 22's download was left out: it keeps its record. Channel 30 is now within the
  // highest equations channel, so its limits line counts.
  const Expected expected[] = {
      {0, "BATT A VOLTS", 0, 0.0625f, 0, 'V', 11.5f, 14.5f},
      {4, "BATT A AMPS", -20, 0.15625f, 0, 'A', -8, 10},
      {22, "PANEL TEMP", -60, 0.6f, -0.0004f, 'C', 0, 0},
      {30, "NEW SENSOR", 1.5f, 1.0f / 3, 1.23457e-5f, 'K', 1, 2},
  };
  // Counting over the whole table catches a channel that should not be there, which the loop over
  // expected would miss. The applied file has five numbered lines, but 255 is the version, which
  // leaves 4.
  int defined = 0;
  for (int channel = 0; channel < statmon::kChannelCount; ++channel)
    defined += statmon::IsDefined(next.m.ctx.tables.cal_table[channel]) ? 1 : 0;
  EXPECT_EQ(defined, 4);
  for (const Expected& e : expected) {
    const statmon::ChannelCal& cal = next.m.ctx.tables.cal_table[e.channel];
    EXPECT_EQ(std::string(cal.name), e.name);
    EXPECT_EQ(cal.a0, e.a0) << e.name;
    EXPECT_EQ(cal.a1, e.a1) << e.name;
    EXPECT_EQ(cal.a2, e.a2) << e.name;
    EXPECT_EQ(cal.unit, e.unit) << e.name;
    EXPECT_EQ(cal.low_limit, e.low) << e.name;
    EXPECT_EQ(cal.high_limit, e.high) << e.name;
  }

  // Once more: the tables hold the downloads already, and the copies of before stay.
  const Outcome again = RunStatapply();
  EXPECT_EQ(again.status, 0);
  // Searched for rather than compared whole, so further output before or after these two lines
  // does not fail the check.
  EXPECT_NE(again.out.find("EQUATION.DAT already holds NEWEQUAT.DAT: nothing to change\n"
                           "CHANNELS.DAT already holds NEWCHANS.DAT: nothing to change\n"),
            std::string::npos)
      << again.out;
  // A second backup would have put the applied table here in place of the original text.
  EXPECT_EQ(ReadFile(dir.File("EQUATION.BAK")), kEquations);
}

TEST(Statapply, WhatCannotBeAppliedChangesNoTable) {
  // This test builds no Monitor, so it prepares the shared texts itself, as BlinkMargin in the
  // station code does before it reads one.
  statmon::DescrambleTextBlock();
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, std::string>> files;
    const char* equations;  // -E, or empty
    std::string err;
  };
  const std::string download = "1 B:             0 1 0 V     \r\n";
  // In the last case nothing is reported against the equations download, so its unchanged table
  // shows that both downloads are prepared before either table is written. In the MY.DAT case an
  // EQUATION.DAT is there too, so a fall back to the default name would show up.
  const Case cases[] = {
      {"no download",
       {{"EQUATION.DAT", kEquations}},
       "",
       "statapply: no NEWEQUAT.DAT or NEWCHANS.DAT here: nothing to apply\n"},
      {"no table",
       {{"NEWEQUAT.DAT", download}},
       "",
       "statapply: cannot read EQUATION.DAT: No such file or directory\n"
       "statapply: no table changed\n"},
      {"another equations file, not there",
       {{"NEWEQUAT.DAT", download}, {"EQUATION.DAT", kEquations}},
       "MY.DAT",
       "statapply: cannot read MY.DAT: No such file or directory\n"
       "statapply: no table changed\n"},
      {"one of the two refused",
       {{"NEWEQUAT.DAT", download},
        {"EQUATION.DAT", kEquations},
        {"NEWCHANS.DAT", "# no numbers\r\n"},
        {"CHANNELS.DAT", kChannels}},
       "",
       "statapply: NEWCHANS.DAT not applied to CHANNELS.DAT: the download holds no set number\n"
       "statapply: no table changed\n"},
  };
  for (const Case& c : cases) {
    // A new directory for each case keeps the files of one from reaching the next.
    statmon::testing::RunDirectory dir(statmon::testing::RunDirectory::kNoTables);
    for (const auto& [name, text] : c.files) WriteFile(dir.File(name), text);
    Options options;
    options.equations = c.equations;
    const Outcome outcome = RunStatapply(options);
    EXPECT_EQ(outcome.status, 1) << c.what;
    EXPECT_EQ(outcome.err, c.err) << c.what;
    for (const auto& [name, text] : c.files) EXPECT_EQ(ReadFile(dir.File(name)), text) << c.what;
    EXPECT_EQ(ReadFile(dir.File("EQUATION.BAK")), "") << c.what;
  }
}

TEST(StatapplyOptions, TheEquationsFileAndHelp) {
  struct Case {
    std::vector<std::string> arguments;
    int result;
    std::string equations;
    bool help;
    std::string error;
  };
  // Names come back in upper case, directory part included: tables/eq.dat gives TABLES/EQ.DAT.
  // Where parsing fails, equations stays empty.
  const Case cases[] = {
      {{}, 0, "", false, ""},
      {{"-Emy.dat"}, 0, "MY.DAT", false, ""},
      {{"-E", "tables/eq.dat"}, 0, "TABLES/EQ.DAT", false, ""},
      {{"-h"}, 0, "", true, ""},
      {{"-E"}, -1, "", false, "-E needs the name of the equations file"},
      {{"EQUATION.DAT"}, -1, "", false, "unknown argument 'EQUATION.DAT'"},
  };
  for (const Case& c : cases) {
    Options options;
    std::string error;
    EXPECT_EQ(ParseOptions(c.arguments, &options, &error), c.result) << c.error;
    EXPECT_EQ(options.equations, c.equations);
    EXPECT_EQ(options.help, c.help);
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
}  // namespace statapply
