// The statfeed binary on captures of the tests' own: its command line and exit statuses, the
// points it makes of each kind of frame, damaged captures, downloads, directories, restarts
// on a state file and a capture followed as it grows. Expected points are worked out by hand
// from the test tables below.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "statfeed/capture_fixture.h"
#include "statfeed/program_process.h"
#include "statfeed/test_station.h"
#include "statfeed/test_support.h"

namespace statfeed {
namespace {

using testing::Kiss;
using testing::ReadFile;
using testing::TelemetryFrame;
using testing::TempDir;
using testing::TextFrame;
using testing::WriteFile;

// BATT VOLTS = raw / 16 V, limits 11.5 to 14.5 (far beyond 0.25 V past them: four raw steps);
// PANEL TEMP = raw / 2 - 40 C, limits -10 to 45 (far beyond 2 C past them); HUMIDITY = raw / 2
// percent, without limits. Version 7; recorded set 3 of channels 0 and 1.
void WriteSmallTables(const std::string& dir) {
  testing::WriteTables(dir, 7,
                       {{0, "BATT VOLTS", "0", "0.0625", "0", 'V'},
                        {1, "PANEL TEMP", "-40", "0.5", "0", 'C'},
                        {2, "HUMIDITY", "0", "0.5", "0", '%'}},
                       "0 11.5 14.5\n1 -10 45\n", "3\n0 1\n");
}

constexpr int64_t k0907 = testing::k0907;

// Each kind of frame once, and each limit state.
std::string SmallCapture() {
  return Kiss(TelemetryFrame(k0907, {{0, 208}, {1, 100}, {2, 90}, {255, 7}})) +
         Kiss(TextFrame(1, "SAFE MODE")) + Kiss(TelemetryFrame(k0907 + 60, {{0, 240}, {1, 58}})) +
         Kiss(TelemetryFrame(k0907 + 120, {{0, 236}, {1, 55}, {2, 255}})) +
         Kiss(TextFrame(6, "LOW")) + Kiss(testing::RecordedFrame({{k0907 - 120, 3, {208, 100}}}));
}

// 13 V normal, 10 C normal, 45 % without limits, versions 7 and 7; the bulletin a nanosecond
// after the telemetry before it; 15 V is more than 14.75: far above; -11 C below; 14.75 V is
// above but not beyond the margin; -12.5 C beyond -12: far below; 127.5 %; the second
// bulletin; the record. Each change of a limit state is a limit_event after its frame's
// readings (a channel starts as normal; HUMIDITY has no limits).
const char kSmallLines[] =
    "telemetry,ch=0,channel=BATT\\ VOLTS,unit=V value=13,raw=208i,limit=\"normal\" "
    "1483607220000000000\n"
    "telemetry,ch=1,channel=PANEL\\ TEMP,unit=C value=10,raw=100i,limit=\"normal\" "
    "1483607220000000000\n"
    "telemetry,ch=2,channel=HUMIDITY,unit=% value=45,raw=90i,limit=\"none\" 1483607220000000000\n"
    "calibration received=7i,local=7i 1483607220000000000\n"
    "bulletin,line=upper text=\"SAFE MODE\" 1483607220000000001\n"
    "telemetry,ch=0,channel=BATT\\ VOLTS,unit=V value=15,raw=240i,limit=\"far_above\" "
    "1483607280000000000\n"
    "telemetry,ch=1,channel=PANEL\\ TEMP,unit=C value=-11,raw=58i,limit=\"below\" "
    "1483607280000000000\n"
    "limit_event,ch=0,channel=BATT\\ VOLTS,unit=V value=15,raw=240i,state=\"far_above\","
    "was=\"normal\",crossed=\"high\",limit=14.5 1483607280000000000\n"
    "limit_event,ch=1,channel=PANEL\\ TEMP,unit=C value=-11,raw=58i,state=\"below\","
    "was=\"normal\",crossed=\"low\",limit=-10 1483607280000000000\n"
    "telemetry,ch=0,channel=BATT\\ VOLTS,unit=V value=14.75,raw=236i,limit=\"above\" "
    "1483607340000000000\n"
    "telemetry,ch=1,channel=PANEL\\ TEMP,unit=C value=-12.5,raw=55i,limit=\"far_below\" "
    "1483607340000000000\n"
    "telemetry,ch=2,channel=HUMIDITY,unit=% value=127.5,raw=255i,limit=\"none\" "
    "1483607340000000000\n"
    "limit_event,ch=0,channel=BATT\\ VOLTS,unit=V value=14.75,raw=236i,state=\"above\","
    "was=\"far_above\",crossed=\"high\",limit=14.5 1483607340000000000\n"
    "limit_event,ch=1,channel=PANEL\\ TEMP,unit=C value=-12.5,raw=55i,state=\"far_below\","
    "was=\"below\",crossed=\"low\",limit=-10 1483607340000000000\n"
    "bulletin,line=lower text=\"LOW\" 1483607340000000001\n"
    "recorded,ch=0,channel=BATT\\ VOLTS,set=3,unit=V value=13,raw=208i,limit=\"normal\" "
    "1483607100000000000\n"
    "recorded,ch=1,channel=PANEL\\ TEMP,set=3,unit=C value=10,raw=100i,limit=\"normal\" "
    "1483607100000000000\n";

const char kSmallCsv[] =
    "time,stamp,BATT VOLTS (V),PANEL TEMP (C),HUMIDITY (%)\r\n"
    "2017-01-05 09:07:00,1483607220,13,10,45\r\n"
    "2017-01-05 09:08:00,1483607280,15,-11,\r\n"
    "2017-01-05 09:09:00,1483607340,14.75,-12.5,127.5\r\n";

struct Outcome {
  int status;
  std::string out, err;
};

Outcome Statfeed(const TempDir& dir, const std::vector<std::string>& args,
                 const std::string& name = "run") {
  Outcome run;
  run.status = testing::RunToEnd(STATFEED_BINARY, args, dir.path(), name, &run.out, &run.err);
  return run;
}

int Count(const std::string& text, const std::string& what) {
  int count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

TEST(Statfeed, EachKindOfFrameGivesItsPointsInEveryFormat) {
  TempDir dir;
  WriteSmallTables(dir.path());
  WriteFile(dir.File("70040907.KSS"), SmallCapture());
  const Outcome run = Statfeed(
      dir, {"--out", "csv=T.CSV", "--out", "jsonl=T.JSONL", "--out", "line", "70040907.KSS"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, kSmallLines);
  EXPECT_EQ(ReadFile(dir.File("T.CSV")), kSmallCsv);
  EXPECT_EQ(run.err, "statfeed: 1 file, 6 frames, 13 points, 0 rejected frames\n");

  // The same points as JSON, line for line.
  const std::string jsonl = ReadFile(dir.File("T.JSONL"));
  std::vector<nlohmann::json> points;
  for (size_t at = 0; at < jsonl.size();) {
    const size_t end = jsonl.find('\n', at);
    points.push_back(nlohmann::json::parse(jsonl.substr(at, end - at)));
    at = end + 1;
  }
  ASSERT_EQ(points.size(), 17u);
  EXPECT_EQ(points[0]["measurement"], "telemetry");
  EXPECT_EQ(points[0]["time"], "2017-01-05T09:07:00Z");
  EXPECT_EQ(points[0]["channel"], "BATT VOLTS");
  EXPECT_EQ(points[0]["value"], 13.0);
  EXPECT_EQ(points[0]["raw"], 208);
  EXPECT_EQ(points[4]["measurement"], "bulletin");
  EXPECT_EQ(points[4]["time"], "2017-01-05T09:07:00.000000001Z");
  EXPECT_EQ(points[4]["text"], "SAFE MODE");
  EXPECT_EQ(points[7]["measurement"], "limit_event");
  EXPECT_EQ(points[7]["state"], "far_above");
  EXPECT_EQ(points[7]["limit"], 14.5);
  EXPECT_EQ(points[10]["limit"], "far_below");
  EXPECT_EQ(points[10]["value"], -12.5);
  EXPECT_EQ(points[15]["measurement"], "recorded");
  EXPECT_EQ(points[15]["set"], 3);
}

TEST(Statfeed, ATextHexLogGivesWhatItsBinaryCaptureGives) {
  TempDir dir;
  WriteSmallTables(dir.path());
  std::string log;
  for (const std::string& frame :
       {TelemetryFrame(k0907, {{0, 208}, {1, 100}, {2, 90}, {255, 7}}), TextFrame(1, "SAFE MODE"),
        TelemetryFrame(k0907 + 60, {{0, 240}, {1, 58}}),
        TelemetryFrame(k0907 + 120, {{0, 236}, {1, 55}, {2, 255}}), TextFrame(6, "LOW"),
        testing::RecordedFrame({{k0907 - 120, 3, {208, 100}}})})
    log += testing::LogLine(frame);
  WriteFile(dir.File("70040907.log"), log);
  const Outcome run = Statfeed(dir, {"70040907.log"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, kSmallLines);
}

TEST(Statfeed, TheStationTagAndAnotherSeparator) {
  TempDir dir;
  WriteSmallTables(dir.path());
  WriteFile(dir.File("A.KSS"), Kiss(TelemetryFrame(k0907, {{0, 208}, {1, 100}})));
  const Outcome run =
      Statfeed(dir, {"--station", "HOME", "-S;", "--out", "csv", "--out", "line=A.LP", "A.KSS"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "time;stamp;BATT VOLTS (V);PANEL TEMP (C);HUMIDITY (%)\r\n"
            "2017-01-05 09:07:00;1483607220;13;10;\r\n");
  EXPECT_EQ(ReadFile(dir.File("A.LP")),
            "telemetry,ch=0,channel=BATT\\ VOLTS,station=HOME,unit=V value=13,raw=208i,"
            "limit=\"normal\" 1483607220000000000\n"
            "telemetry,ch=1,channel=PANEL\\ TEMP,station=HOME,unit=C value=10,raw=100i,"
            "limit=\"normal\" 1483607220000000000\n");
}

// A telemetry second that comes again goes on counting its bulletins; bulletins before the
// first telemetry are stamped just before it.
TEST(Statfeed, NoTwoBulletinsOfACaptureShareAStamp) {
  TempDir dir;
  WriteSmallTables(dir.path());
  WriteFile(dir.File("A.KSS"), Kiss(TextFrame(1, "FIRST")) + Kiss(TextFrame(6, "SECOND")) +
                                   Kiss(TelemetryFrame(k0907, {})) + Kiss(TextFrame(1, "A")) +
                                   Kiss(TelemetryFrame(k0907 + 60, {})) +
                                   Kiss(TelemetryFrame(k0907, {})) + Kiss(TextFrame(1, "B")));
  const Outcome run = Statfeed(dir, {"A.KSS"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "bulletin,line=upper text=\"FIRST\" 1483607219999999998\n"
            "bulletin,line=lower text=\"SECOND\" 1483607219999999999\n"
            "bulletin,line=upper text=\"A\" 1483607220000000001\n"
            "bulletin,line=upper text=\"B\" 1483607220000000002\n");
}

// A frame may carry more readings than there are channels (a channel again and again): each
// is a point. (HUMIDITY has no limits, so no limit events come between them.)
TEST(Statfeed, AFrameOfManyReadingsGivesEveryOne) {
  TempDir dir;
  WriteSmallTables(dir.path());
  std::vector<std::pair<int, int>> pairs;
  for (int i = 0; i < 300; ++i) pairs.emplace_back(2, i % 256);
  WriteFile(dir.File("A.KSS"), Kiss(TelemetryFrame(k0907, pairs)));
  const Outcome run = Statfeed(dir, {"A.KSS"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Count(run.out, "\n"), 300);
  // The last pair: raw 43 (299 mod 256), 43 / 2 = 21.5 %.
  const std::string last =
      "telemetry,ch=2,channel=HUMIDITY,unit=% value=21.5,raw=43i,limit=\"none\" "
      "1483607220000000000\n";
  EXPECT_EQ(run.out.substr(run.out.size() - last.size()), last);
}

// Bad frames between good ones: each is named with its file and bytes, none gives a point,
// and the feed goes on.
TEST(Statfeed, ADamagedCaptureIsToldFrameByFrameAndFedOn) {
  TempDir dir;
  WriteSmallTables(dir.path());
  const std::string good = Kiss(TelemetryFrame(k0907, {{0, 208}}));
  std::string wrong_header = TelemetryFrame(k0907 + 1, {{0, 1}});
  wrong_header[2] = '\x01';
  const std::string bad[] = {
      Kiss(wrong_header),                                   // 00 00 01 03
      Kiss(testing::Frame(7, "x")),                         // a type no one sends
      Kiss(testing::Frame(2, std::string("\x10\x20", 2))),  // no room for a time stamp
      Kiss(std::string("\x00\x00\x00\x03", 4)),             // no type, no payload
  };
  std::string capture = good;
  std::vector<std::pair<size_t, size_t>> spans;  // of each bad frame
  for (const std::string& frame : bad) {
    spans.emplace_back(capture.size(), capture.size() + frame.size());
    capture += frame;
  }
  capture += "noise between frames";
  capture += Kiss(TelemetryFrame(k0907 + 60, {{0, 224}}));
  WriteFile(dir.File("BAD.KSS"), capture);

  const Outcome run = Statfeed(dir, {"BAD.KSS"});
  ASSERT_EQ(run.status, 0) << run.err;
  // 208 / 16 = 13, 224 / 16 = 14.
  EXPECT_EQ(run.out,
            "telemetry,ch=0,channel=BATT\\ VOLTS,unit=V value=13,raw=208i,limit=\"normal\" "
            "1483607220000000000\n"
            "telemetry,ch=0,channel=BATT\\ VOLTS,unit=V value=14,raw=224i,limit=\"normal\" "
            "1483607280000000000\n");
  for (const auto& [begin, end] : spans) {
    const std::string where =
        "statfeed: BAD.KSS: bytes " + std::to_string(begin) + " to " + std::to_string(end) + ": ";
    EXPECT_EQ(Count(run.err, where), 1) << where << "\n" << run.err;
  }
  EXPECT_NE(run.err.find("statfeed: 1 file, 6 frames, 2 points, 4 rejected frames\n"),
            std::string::npos)
      << run.err;
}

// A text-log line whose last pair is pair instead.
std::string WithLastPair(std::string line, const char* pair) {
  return line.replace(line.size() - 4, 2, pair);  // before CR LF
}

// A text-log line with a pair that is not two hexadecimal digits has a byte that is a guess:
// it is told and gives no point, and a restart does not read it again. A lone digit dropped by
// a blank and letters in brackets damage nothing.
TEST(Statfeed, ATextLogLineWithAPairThatIsNotTwoHexDigitsIsToldAndGivesNoPoint) {
  TempDir dir;
  WriteSmallTables(dir.path());
  // Each line: 26 characters of time text and 11 bytes of " XX", CR LF: 61 characters.
  std::string lone = testing::LogLine(TelemetryFrame(k0907 + 180, {{0, 216}}));
  lone.insert(lone.size() - 4, "7 ");  // 63
  std::string bracketed = testing::LogLine(TelemetryFrame(k0907 + 240, {{0, 224}}));
  bracketed.insert(bracketed.size() - 4, "[GG 5G] ");  // 69
  WriteFile(dir.File("A.LOG"),
            testing::LogLine(TelemetryFrame(k0907, {{0, 208}})) +                      // 0 to 61
                WithLastPair(testing::LogLine(TelemetryFrame(k0907 + 60, {{0, 224}})), "5G") +
                WithLastPair(testing::LogLine(TelemetryFrame(k0907 + 120, {{0, 224}})), "G5") +
                lone + bracketed);  // 61 to 122, 122 to 183, 183 to 246, 246 to 315
  const std::vector<std::string> args = {"--state", "S.STATE", "--out", "line=A.LP", "A.LOG"};
  const Outcome run = Statfeed(dir, args);
  ASSERT_EQ(run.status, 0) << run.err;
  // 208 / 16 = 13, 216 / 16 = 13.5, 224 / 16 = 14; the monitor would show 5 / 16 and 0 V.
  const std::string first =
      "telemetry,ch=0,channel=BATT\\ VOLTS,unit=V value=13,raw=208i,limit=\"normal\" "
      "1483607220000000000\n"
      "telemetry,ch=0,channel=BATT\\ VOLTS,unit=V value=13.5,raw=216i,limit=\"normal\" "
      "1483607400000000000\n"
      "telemetry,ch=0,channel=BATT\\ VOLTS,unit=V value=14,raw=224i,limit=\"normal\" "
      "1483607460000000000\n";
  EXPECT_EQ(ReadFile(dir.File("A.LP")), first);
  EXPECT_EQ(run.err,
            "statfeed: A.LOG: bytes 61 to 122: a pair that is not two hexadecimal digits\n"
            "statfeed: A.LOG: bytes 122 to 183: a pair that is not two hexadecimal digits\n"
            "statfeed: 1 file, 5 frames, 3 points, 2 rejected frames\n");

  // 200 / 16 = 12.5.
  testing::AppendFile(dir.File("A.LOG"), testing::LogLine(TelemetryFrame(k0907 + 300, {{0, 200}})));
  const Outcome again = Statfeed(dir, args, "again");
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.err, "statfeed: 1 file, 1 frame, 1 point, 0 rejected frames\n");
  EXPECT_EQ(ReadFile(dir.File("A.LP")),
            first +
                "telemetry,ch=0,channel=BATT\\ VOLTS,unit=V value=12.5,raw=200i,"
                "limit=\"normal\" 1483607520000000000\n");
}

// A channel list and a calibration received take effect for the frames after them, in that
// capture only: the next capture starts from the tables on disk again.
TEST(Statfeed, DownloadsTakeEffectForTheFramesAfterThem) {
  TempDir dir;
  WriteSmallTables(dir.path());
  const std::string record = testing::RecordedFrame({{k0907, 4, {100, 90}}});
  // PANEL TEMP becomes raw / 4 C with no offset.
  const std::string calibration =
      testing::CalibrationFrame({{1, "PANEL TEMP:", 0.0f, 0.25f, 0.0f, "C"}});
  WriteFile(dir.File("A.KSS"), Kiss(testing::ChannelListFrame(4, {1, 2})) + Kiss(record) +
                                   Kiss(calibration) +
                                   Kiss(TelemetryFrame(k0907 + 60, {{1, 100}})));
  WriteFile(dir.File("B.KSS"), Kiss(TelemetryFrame(k0907 + 120, {{1, 100}})));
  const Outcome run = Statfeed(dir, {"A.KSS", "B.KSS"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The record: channel 1 at raw 100 (10 C) and channel 2 at raw 90 (45 %), set 4. Then
  // 100 / 4 = 25 C; and in B the table on disk again: 100 / 2 - 40 = 10 C.
  EXPECT_EQ(run.out,
            "recorded,ch=1,channel=PANEL\\ TEMP,set=4,unit=C value=10,raw=100i,"
            "limit=\"normal\" 1483607220000000000\n"
            "recorded,ch=2,channel=HUMIDITY,set=4,unit=% value=45,raw=90i,limit=\"none\" "
            "1483607220000000000\n"
            "telemetry,ch=1,channel=PANEL\\ TEMP,unit=C value=25,raw=100i,limit=\"normal\" "
            "1483607280000000000\n"
            "telemetry,ch=1,channel=PANEL\\ TEMP,unit=C value=10,raw=100i,limit=\"normal\" "
            "1483607340000000000\n");
}

TEST(Statfeed, ADirectoryIsReadOldestNameFirst) {
  TempDir dir;
  WriteSmallTables(dir.path());
  testing::WriteFile(dir.File("OUT.LP"), "not a capture");
  std::filesystem::create_directory(dir.File("caps"));
  WriteFile(dir.File("caps/70050000.KSS"), Kiss(TelemetryFrame(k0907 + 2, {{0, 2}})));
  WriteFile(dir.File("caps/70040907.LOG"), testing::LogLine(TelemetryFrame(k0907 + 1, {{0, 1}})));
  WriteFile(dir.File("caps/NOTES.TXT"), Kiss(TelemetryFrame(k0907 + 3, {{0, 3}})));
  const Outcome run = Statfeed(dir, {"--out", "csv", "caps"});
  ASSERT_EQ(run.status, 0) << run.err;
  // 1 / 16 and 2 / 16 V.
  EXPECT_EQ(run.out,
            "time,stamp,BATT VOLTS (V),PANEL TEMP (C),HUMIDITY (%)\r\n"
            "2017-01-05 09:07:01,1483607221,0.0625,,\r\n"
            "2017-01-05 09:07:02,1483607222,0.125,,\r\n");
  EXPECT_NE(run.err.find("statfeed: 2 files, 2 frames, 2 points, 0 rejected frames"),
            std::string::npos);
}

TEST(Statfeed, ExitStatusesTellWhatWentWrong) {
  TempDir dir;
  WriteSmallTables(dir.path());
  WriteFile(dir.File("A.KSS"), SmallCapture());
  WriteFile(dir.File("FULL.LP"), "someone else's\n");
  WriteFile(dir.File("BAD.STATE"), "{not json");
  std::filesystem::create_directory(dir.File("empty"));
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* says;  // on standard error
  };
  const Case cases[] = {
      {{"--bogus", "A.KSS"}, 2, "unknown option --bogus"},
      {{}, 2, "no capture"},
      {{"--tables", "empty", "A.KSS"}, 3, "empty/"},
      {{"NONE.KSS"}, 4, "NONE.KSS"},
      {{"--state", "BAD.STATE", "A.KSS"}, 5, "BAD.STATE"},
      {{"--state", "NEW.STATE", "--out", "line=FULL.LP", "A.KSS"}, 1, "FULL.LP"},
  };
  for (const Case& c : cases) {
    const Outcome run = Statfeed(dir, c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
  const Outcome help = Statfeed(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: statfeed [OPTION]... [CAPTURE | DIRECTORY]...\n", 0), 0u);
  const Outcome version = Statfeed(dir, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("statfeed ") + STATMON_VERSION + "\n");
}

// A second run on the same state writes only what came since, and the files equal one run
// over the whole capture.
TEST(Statfeed, ARunOnTheSameStateWritesOnlyWhatIsNew) {
  TempDir dir;
  testing::WriteStationTables(dir.path());
  WriteFile(dir.File("WHOLE.KSS"), testing::StationCapture(1, 40));
  ASSERT_EQ(Statfeed(dir, {"--out", "line=WHOLE.LP", "--out", "csv=WHOLE.CSV", "WHOLE.KSS"}).status,
            0);

  WriteFile(dir.File("PART.KSS"), testing::StationCapture(1, 25));
  const std::vector<std::string> args = {"--state", "S.STATE",      "--out",   "line=PART.LP",
                                         "--out",   "csv=PART.CSV", "PART.KSS"};
  ASSERT_EQ(Statfeed(dir, args).status, 0);
  testing::AppendFile(dir.File("PART.KSS"), testing::StationCapture(26, 40));
  const Outcome again = Statfeed(dir, args, "again");
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.err.find(" 15 frames, 300 points,"), std::string::npos) << again.err;
  EXPECT_EQ(ReadFile(dir.File("PART.LP")), ReadFile(dir.File("WHOLE.LP")));
  EXPECT_EQ(ReadFile(dir.File("PART.CSV")), ReadFile(dir.File("WHOLE.CSV")));
  EXPECT_EQ(Count(ReadFile(dir.File("WHOLE.LP")), "\n"), 40 * testing::kStationChannels);

  // Once more with nothing new: nothing is written.
  const Outcome idle = Statfeed(dir, args, "idle");
  ASSERT_EQ(idle.status, 0) << idle.err;
  EXPECT_EQ(idle.err, "statfeed: 1 file, 0 frames, 0 points, 0 rejected frames\n");
  EXPECT_EQ(ReadFile(dir.File("PART.LP")), ReadFile(dir.File("WHOLE.LP")));
  EXPECT_EQ(ReadFile(dir.File("PART.CSV")), ReadFile(dir.File("WHOLE.CSV")));
}

// On a terminal a long export shows where it is, redrawn in place, and clears it for the
// summary; into a file only the summary goes.
TEST(Statfeed, ProgressIsShownOnlyOnATerminal) {
  TempDir dir;
  testing::WriteStationTables(dir.path());
  WriteFile(dir.File("LONG.KSS"), testing::StationCapture(1, 3000));
  std::string terminal;
  ASSERT_EQ(testing::RunOnTerminal(STATFEED_BINARY, {"--out", "line=LONG.LP", "LONG.KSS"},
                                   dir.path(), "terminal", &terminal),
            0);
  EXPECT_NE(terminal.find("\rLONG.KSS  0."), std::string::npos) << terminal;
  EXPECT_NE(terminal.find(" MiB ("), std::string::npos) << terminal;
  EXPECT_NE(terminal.find("points/s"), std::string::npos) << terminal;
  // The line cleared, then the summary (the terminal turns its line ends into CR LF).
  EXPECT_NE(terminal.find("\r\033[Kstatfeed: 1 file, 3000 frames, 60000 points, 0 rejected "
                          "frames\r\n"),
            std::string::npos)
      << terminal;
  const Outcome file = Statfeed(dir, {"--out", "line=LONG.LP", "LONG.KSS"});
  EXPECT_EQ(file.err, "statfeed: 1 file, 3000 frames, 60000 points, 0 rejected frames\n");
}

// Waits for file to hold lines lines, two minutes at the most.
bool WaitForLines(const std::string& file, int lines) {
  return testing::WaitUntil([&] { return Count(ReadFile(file), "\n") >= lines; });
}

// Followed: the capture grows frame by frame, a frame arrives in two pieces, a new capture
// appears in the directory, then a text hex log whose line arrives in two pieces; SIGTERM
// ends the run with everything written.
TEST(Statfeed, AFollowedDirectoryIsReadAsItGrows) {
  TempDir dir;
  testing::WriteStationTables(dir.path());
  std::filesystem::create_directory(dir.File("caps"));
  const std::string first = dir.File("caps/70040907.KSS");
  WriteFile(first, testing::StationCapture(1, 5));
  testing::ProgramProcess follow(
      STATFEED_BINARY, {"--follow", "--out", "line=LIVE.LP", "--state", "S.STATE", "caps"},
      dir.path(), "follow");
  constexpr int kChannels = testing::kStationChannels;
  ASSERT_TRUE(WaitForLines(dir.File("LIVE.LP"), 5 * kChannels)) << follow.Err();

  // As live reception writes: a frame may reach the file in two writes.
  const std::string sixth = Kiss(testing::StationTelemetry(6));
  testing::AppendFile(first, sixth.substr(0, 20));
  testing::AppendFile(first, sixth.substr(20));
  testing::AppendFile(first, testing::StationCapture(7, 8));
  ASSERT_TRUE(WaitForLines(dir.File("LIVE.LP"), 8 * kChannels)) << follow.Err();
  WriteFile(dir.File("caps/70040915.KSS"), testing::StationCapture(9, 10));
  ASSERT_TRUE(WaitForLines(dir.File("LIVE.LP"), 10 * kChannels)) << follow.Err();
  // A text hex log next, its second line in two writes.
  const std::string log = dir.File("caps/70040920.LOG");
  const std::string twelfth = testing::LogLine(testing::StationTelemetry(12));
  WriteFile(log, testing::LogLine(testing::StationTelemetry(11)) + twelfth.substr(0, 40));
  ASSERT_TRUE(WaitForLines(dir.File("LIVE.LP"), 11 * kChannels)) << follow.Err();
  testing::AppendFile(log, twelfth.substr(40));
  ASSERT_TRUE(WaitForLines(dir.File("LIVE.LP"), 12 * kChannels)) << follow.Err();
  EXPECT_FALSE(follow.Ended());

  follow.Signal(SIGTERM);
  EXPECT_EQ(follow.Wait(), 128 + SIGTERM);
  EXPECT_NE(follow.Err().find("statfeed: 3 files, 12 frames, 240 points, 0 rejected frames"),
            std::string::npos)
      << follow.Err();
  WriteFile(dir.File("WHOLE.KSS"), testing::StationCapture(1, 12));
  ASSERT_EQ(Statfeed(dir, {"--out", "line=WHOLE.LP", "WHOLE.KSS"}).status, 0);
  EXPECT_EQ(ReadFile(dir.File("LIVE.LP")), ReadFile(dir.File("WHOLE.LP")));
}

}  // namespace
}  // namespace statfeed
