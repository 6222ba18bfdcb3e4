#include "statmon/playback.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/test_captures.h"
#include "core/texts.h"
#include "platform/clock.h"
#include "statmon/capture.h"
#include "statmon/screen.h"
#include "statmon/startup.h"
#include "statmon/test_support.h"

namespace statmon {
namespace {

using testing::Bytes;
using testing::Frame;
using testing::Framed;
using testing::Frames;
using testing::LogLine;
using testing::ReadFile;
using testing::String;
using testing::TempDir;
using testing::WriteFile;
using testing::operator+;

constexpr int64_t k0907On5January2017 = 1483607220;

// The buffers of a run and its main window.
struct Monitor : testing::RunningMonitor {
  Monitor() : RunningMonitor(k0907On5January2017) {}
  // Main-window row as a picture shows it, 78 columns.
  static std::string RowOf(const platform::Picture& picture, int row) {
    std::string text;
    for (int column = 2; column <= 79; ++column)
      text += static_cast<char>(picture.At(column, row + 1).ch);
    return text;
  }
  std::string Row(int row) const { return m.Text(row + 1, 2, 79); }
};

// ---- Playback -------------------------------------------------------------------------------

class Playback : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const Bytes& bytes) {
    WriteFile(dir_.File(name), String(bytes));
    return dir_.File(name);
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    WriteFile(dir_.File(name), bytes);
    return dir_.File(name);
  }
  const std::vector<platform::Picture>& Pictures() const { return monitor_.m.backend.History(); }
  platform::ConsoleBackend& backend() { return monitor_.m.backend; }

  TempDir dir_;
  Monitor monitor_;
  testing::TestMonitor& m_ = monitor_.m;
};

const std::string kPrompt = "<Press a key>";

TEST_F(Playback, TheNameChoosesTheReader) {
  const Bytes frame = Frame(1, "shown");
  struct Case {
    const char* name;
    bool text;
  };
  const Case cases[] = {
      {"CAPTURE.KSS", false}, {"CAPTURE.LOG", true}, {"A.LOG.KSS", true},
      {"CAPTURE.log", false},  // the search is case-sensitive, on the upper-cased name
      {"LOGFILE", false},
  };
  for (const Case& c : cases) {
    Monitor monitor;
    const std::string path = c.text ? Write(c.name, LogLine(frame)) : Write(c.name, Framed(frame));
    PlayCapture(monitor.m.ctx, path.c_str(), 0);
    EXPECT_EQ(monitor.Row(22).substr(0, 14), std::string(Text(txt::kUpperLineLabel)) + "shown")
        << c.name;
    // The other reader finds no frame in it.
    Monitor other;
    const std::string swapped =
        c.text ? Write(c.name, Framed(frame)) : Write(c.name, LogLine(frame));
    PlayCapture(other.m.ctx, swapped.c_str(), 0);
    EXPECT_EQ(other.Row(22), std::string(78, ' ')) << c.name;
  }
}

TEST_F(Playback, PausesAfterEachTelemetryFrameAndEscStopsAtOnce) {
  const Bytes telemetry = Frame(2, std::string("\x01\x02\x03\x04", 4));
  const Bytes capture = Framed(Frame(1, "first")) + Framed(telemetry) + Framed(Frame(6, "second")) +
                        Framed(Frame(9, "no pause")) + Framed(telemetry) +
                        Framed(Frame(1, "never shown")) + Framed(telemetry);
  m_.backend.AddKey('x');
  m_.backend.AddKey(27);
  m_.backend.AddKey('y');
  PlayCapture(m_.ctx, Write("PAUSE.KSS", capture).c_str(), 0);
  EXPECT_EQ(m_.backend.KeysRead(), 2);
  ASSERT_EQ(Pictures().size(), 2u);
  // First pause: the prompt at column 1 of row 21, the first text line above it.
  EXPECT_EQ(Monitor::RowOf(Pictures()[0], 21).substr(0, kPrompt.size()), kPrompt);
  EXPECT_NE(Monitor::RowOf(Pictures()[0], 22).find("first"), std::string::npos);
  EXPECT_EQ(Monitor::RowOf(Pictures()[0], 23).find("second"), std::string::npos);
  // Second pause, answered with ESC: nothing after it is shown.
  EXPECT_NE(Monitor::RowOf(Pictures()[1], 23).find("second"), std::string::npos);
  EXPECT_NE(monitor_.Row(22).find("first"), std::string::npos);
  EXPECT_EQ(monitor_.Row(22).find("never"), std::string::npos);
  EXPECT_FALSE(m_.ctx.dump_flag);
}

TEST_F(Playback, TheTextLogPausesLikeTheBinaryCapture) {
  const Bytes telemetry = Frame(2, std::string("\x01\x02\x03\x04", 4));
  const std::string log = LogLine(Frame(1, "first")) + LogLine(telemetry) +
                          LogLine(Frame(1, "never shown")) + LogLine(telemetry);
  m_.backend.AddKey(27);
  PlayCapture(m_.ctx, Write("PAUSE.LOG", log).c_str(), 0);
  EXPECT_EQ(m_.backend.KeysRead(), 1);
  EXPECT_EQ(Monitor::RowOf(Pictures()[0], 21).substr(0, kPrompt.size()), kPrompt);
  EXPECT_NE(monitor_.Row(22).find("first"), std::string::npos);
}

// The dump runs through without pauses and draws its screen only now and then, but the
// screen it leaves is the one a replay that pauses at every frame leaves: at the end of the
// replay, and before a frame of another kind.
TEST_F(Playback, TheDumpModeLeavesTheScreenOfEveryFrameShown) {
  Bytes telemetry;
  for (int k = 0; k < 40; ++k) {  // more frames than a dump run draws at once
    std::string payload = {static_cast<char>(k), 0, 0, 0, 0, static_cast<char>(3 * k)};
    if (k % 3 == 0) payload += std::string{4, static_cast<char>(k)};
    telemetry = telemetry + Framed(Frame(2, payload));
  }
  for (const bool text_line_last : {false, true}) {
    SCOPED_TRACE(text_line_last ? "a text line last" : "telemetry last");
    const Bytes capture = text_line_last ? telemetry + Framed(Frame(6, "end")) : telemetry;
    const std::string path = Write("SCREEN.KSS", capture);
    Monitor paused, dumped;
    for (Monitor* monitor : {&paused, &dumped}) {
      ChannelCal& volts = monitor->m.ctx.tables.cal_table[0];
      std::strcpy(volts.name, "VOLTS");
      volts.a1 = 0.5f;
      volts.unit = 'V';
      ChannelCal& amps = monitor->m.ctx.tables.cal_table[4];
      std::strcpy(amps.name, "AMPS");
      amps.a1 = 1;
      amps.unit = 'A';
      monitor->m.ctx.tables.lowest_channel = 0;
    }
    paused.m.backend.AddKeys(std::string(40, 'k'));
    PlayCapture(paused.m.ctx, path.c_str(), 0);
    std::remove(dir_.File("SCREEN.CSV").c_str());
    std::strcpy(dumped.m.ctx.capture_name, dir_.File("SCREEN.CSV").c_str());
    PlayCapture(dumped.m.ctx, path.c_str(), 1);
    // Channel 0 last read 3 * 39 (58.5 V), channel 4 last 39 (frame 39 carries it).
    EXPECT_NE(dumped.Row(1).find("58.5 V"), std::string::npos) << dumped.Row(1);
    EXPECT_NE(dumped.Row(5).find("39 A"), std::string::npos) << dumped.Row(5);
    for (int row = 1; row <= 20; ++row) EXPECT_EQ(dumped.Row(row), paused.Row(row)) << row;
    EXPECT_EQ(dumped.Row(21).substr(43), paused.Row(21).substr(43));  // the time, not the prompt
    EXPECT_NE(dumped.Row(21).find("Thu Jan 01 00:00:39 1970"), std::string::npos);
  }
}

TEST_F(Playback, TheDumpModeOpensTheDumpFileAndRunsThroughWithoutPauses) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  const Bytes telemetry = Frame(2, std::string("\x01\x02\x03\x04", 4));
  const Bytes capture = Framed(telemetry) + Framed(telemetry) + Framed(Frame(6, "last"));
  PlayCapture(m_.ctx, Write("DUMPED.KSS", capture).c_str(), 1);
  EXPECT_EQ(chdir(cwd), 0);

  EXPECT_TRUE(m_.ctx.dump_flag);
  EXPECT_EQ(m_.backend.KeysRead(), 0);
  EXPECT_NE(monitor_.Row(23).find("last"), std::string::npos);
  EXPECT_EQ(monitor_.Row(21).find(Text(txt::kDumpModeNotice)), 0u);
  EXPECT_EQ(m_.Attributes(22, 2, 2), "1E");
  // The dump file has the time-derived name and stays open.
  EXPECT_STREQ(m_.ctx.capture_name, "70040907.CSV");
  ASSERT_NE(m_.ctx.log_file, nullptr);
  EXPECT_EQ(access(dir_.File("70040907.CSV").c_str(), F_OK), 0);
  // Written out by the end of the replay: a line for each telemetry frame.
  const std::string dump = ReadFile(dir_.File("70040907.CSV"));
  EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 2) << dump;
}

// A dump the device cannot take fails only when the stream writes its block out, and a failed
// write of recorded data is covered by the next pause prompt: at the end of the replay each
// failure is shown again until a key, the dump's first, not lost at the exit.
TEST_F(Playback, WritesThatFailedAreShownAtTheEndUntilAKeyEach) {
  struct Case {
    const char* dump;      // nullptr: no dump
    const char* recorded;  // nullptr: no recorded data
    int keys;              // the telemetry frame's pause, without the dump, and one a failure
    std::vector<std::string> shown;  // on the status line at the end, in this order
  };
  const std::string dump_failed = "Log (No space left on device): /dev/full   ";
  const std::string recorded_failed = "Write (No space left on device): /dev/full ";
  const Case cases[] = {
      {"/dev/full", nullptr, 1, {dump_failed}},
      {nullptr, "/dev/full", 2, {recorded_failed}},
      {"/dev/full", "/dev/full", 2, {dump_failed, recorded_failed}},
  };
  const Bytes record = Frame(8, std::string(5, '\0'));  // time 0, set 0
  const Bytes telemetry = Frame(2, std::string("\x01\x02\x03\x04", 4));
  const Bytes capture = Framed(record) + Framed(telemetry) + Framed(Frame(6, "last"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown.back());
    Monitor monitor;
    if (c.dump != nullptr) std::strcpy(monitor.m.ctx.capture_name, c.dump);
    if (c.recorded != nullptr) std::strcpy(monitor.m.ctx.recorded_name, c.recorded);
    monitor.m.backend.AddKeys("kkkk");
    PlayCapture(monitor.m.ctx, Write("C.KSS", capture).c_str(), c.dump != nullptr ? 1 : 0);
    EXPECT_EQ(monitor.m.backend.KeysRead(), c.keys);
    auto shown_from = monitor.m.backend.History().begin();
    for (const std::string& failure : c.shown) {
      shown_from = std::find_if(shown_from, monitor.m.backend.History().end(),
                                [&](const platform::Picture& picture) {
                                  return Monitor::RowOf(picture, 21).substr(0, 43) == failure;
                                });
      EXPECT_NE(shown_from, monitor.m.backend.History().end()) << failure;
    }
    EXPECT_EQ(monitor.Row(21).substr(0, 43), c.shown.back());
    EXPECT_NE(monitor.Row(23).find("last"), std::string::npos) << "the replay ran to its end";
  }
}

TEST_F(Playback, ADumpFileThatCannotBeOpenedEndsThePlaybackBeforeItStarts) {
  std::strcpy(m_.ctx.capture_name, dir_.File("NODIR/DUMP.CSV").c_str());
  m_.backend.AddKey('k');
  EXPECT_EQ(PlayCapture(m_.ctx, Write("C.KSS", Framed(Frame(1, "replayed"))).c_str(), 1), 3);
  EXPECT_EQ(m_.backend.KeysRead(), 1);
  EXPECT_EQ(m_.ctx.log_file, nullptr);
  EXPECT_NE((monitor_.Row(1) + monitor_.Row(2)).find("Cannot create log file"), std::string::npos);
  EXPECT_EQ(monitor_.Row(21).find(Text(txt::kDumpModeNotice)), std::string::npos);
  EXPECT_EQ(monitor_.Row(22), std::string(78, ' '));
}

TEST_F(Playback, ACaptureThatCannotBeOpenedIsNamedAndAKeyIsWaitedFor) {
  m_.backend.AddKey('k');
  m_.backend.AddKey('z');
  EXPECT_EQ(PlayCapture(m_.ctx, "NOSUCH.KSS", 0), 5);
  EXPECT_EQ(m_.backend.KeysRead(), 1);
  EXPECT_EQ(monitor_.Row(1).find("Cannot open capture file NOSUCH.KSS: No such file or directory"),
            0u)
      << monitor_.Row(1);
  EXPECT_EQ(m_.Attributes(2, 2, 3), "1E1E");
}

// A directory opens for reading on this system; its first read fails.
TEST_F(Playback, ACaptureThatCannotBeReadIsNamedWithTheReasonAndAKeyIsWaitedFor) {
  for (const char* name : {"DIR.KSS", "DIR.LOG"}) {
    Monitor monitor;
    const std::string path = dir_.File(name);
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << name;
    monitor.m.backend.AddKey('k');
    monitor.m.backend.AddKey('z');
    EXPECT_EQ(PlayCapture(monitor.m.ctx, path.c_str(), 0), 5) << name;
    EXPECT_EQ(monitor.m.backend.KeysRead(), 1) << name;
    const std::string rows = monitor.Row(1) + monitor.Row(2);  // a long name wraps
    EXPECT_EQ(rows.find("Cannot read capture file " + path + ": Is a directory"), 0u) << rows;
  }
}

TEST_F(Playback, AnEmptyCaptureShowsNothing) {
  for (const char* name : {"EMPTY.KSS", "EMPTY.LOG"}) {
    Monitor monitor;
    EXPECT_EQ(PlayCapture(monitor.m.ctx, Write(name, std::string()).c_str(), 0), 0) << name;
    EXPECT_EQ(monitor.m.backend.KeysRead(), 0) << name;
    for (int row = 1; row <= 23; ++row) EXPECT_EQ(monitor.Row(row), std::string(78, ' ')) << name;
  }
}

// The whole program: start-up hands the name over and ends the replay with its own message.
TEST(PlaybackRun, StartupReplaysTheNamedCaptureBeforeItsClosingMessage) {
  // A name that starts with "/" is an option, so the capture is named from its directory.
  testing::RunDirectory dir;
  const Bytes telemetry = Frame(2, std::string("\x01\x02\x03\x04", 4));
  WriteFile(dir.File("run.kss"), String(Framed(Frame(1, "from the run")) + Framed(telemetry)));
  testing::TestMonitor m;
  m.backend.AddKey(' ');  // ends the table viewer
  m.backend.AddKey('a');
  m.backend.AddKey('b');
  EXPECT_EQ(m.Run({"run.kss"}), 0);
  EXPECT_EQ(m.backend.KeysRead(), 3);
  // The pause: the first picture of the main window with the prompt on its status line.
  const auto& pictures = m.backend.History();
  const auto pause = std::find_if(pictures.begin(), pictures.end(), [](const platform::Picture& p) {
    return p.At(1, 1).ch == 0xC9 && Monitor::RowOf(p, 21).starts_with(kPrompt);
  });
  ASSERT_NE(pause, pictures.end());
  EXPECT_NE(Monitor::RowOf(*pause, 22).find("from the run"), std::string::npos);
  const platform::Picture& end = m.backend.History().end()[-2];
  EXPECT_EQ(Monitor::RowOf(end, 21).find(Text(txt::kEndOfPlaybackText)), 0u);
}

// ---- The sample captures --------------------------------------------------------------------

TEST(SampleCaptures, BothSamplesHoldEveryFrameTypeAndReplayAlike) {
  TempDir dir;
  ASSERT_EQ(std::system((std::string(MAKE_CAPTURES_BINARY) + " " + dir.path()).c_str()), 0);
  Frames binary = testing::ReadBinary(ReadFile(dir.File("DEMO.KSS")));
  const Frames text = testing::ReadText(ReadFile(dir.File("DEMO.LOG")));
  // An empty data frame is handed on from the binary capture; its log line holds no bytes.
  ASSERT_EQ(std::count(binary.begin(), binary.end(), Bytes{}), 1);
  binary.erase(std::find(binary.begin(), binary.end(), Bytes{}));
  EXPECT_TRUE(binary == text) << binary.size() << " binary frames, " << text.size() << " text";
  std::set<int> types;
  for (const Bytes& frame : binary)
    if (frame.size() >= 5) types.insert(frame[4]);
  for (int type : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 255})
    EXPECT_EQ(types.count(type), 1u) << "type " << type;
  // Frames the dispatcher refuses by length and header are in it too.
  bool short_frame = false, bad_header = false;
  for (const Bytes& frame : binary) {
    short_frame = short_frame || frame.size() < 6;
    bad_header = bad_header || (frame.size() >= 6 && !std::equal(frame.begin(), frame.begin() + 4,
                                                                 Frame(0, "").begin()));
  }
  EXPECT_TRUE(short_frame);
  EXPECT_TRUE(bad_header);
}

// The converter turns a text log that the monitor wrote into a binary capture that replays to
// the same frames; a line with no bytes becomes an empty frame there.
TEST(SampleCaptures, ATextLogConvertedToABinaryCaptureReplaysTheSameFrames) {
  TempDir dir;
  Monitor monitor;
  std::strcpy(monitor.m.ctx.capture_name, dir.File("ROUND.LOG").c_str());
  ASSERT_EQ(OpenLogFile(monitor.m.ctx, kLogTextHexLog), 0);
  for (size_t length : std::vector<size_t>{6, 0, 1, 73, 256, 1000}) {
    Bytes content(length);
    for (size_t i = 0; i < length; ++i) content[i] = static_cast<uint8_t>(i * 7 + length);
    ASSERT_EQ(WriteTextLogLine(monitor.m.ctx, 1000, content.data(), static_cast<int>(length)), 0);
  }
  // The converter takes a leading "/" for an option, so it is given the name alone.
  const std::string convert =
      "cd '" + dir.path() + "' && '" + HEXPACK_BINARY + "' ROUND.LOG > /dev/null";
  ASSERT_EQ(std::system(convert.c_str()), 0);

  const Frames text = testing::ReadText(ReadFile(dir.File("ROUND.LOG")));
  Frames binary = testing::ReadBinary(ReadFile(dir.File("ROUND.kss")));
  ASSERT_EQ(text.size(), 5u);
  ASSERT_EQ(std::count(binary.begin(), binary.end(), Bytes{}), 1);
  binary.erase(std::find(binary.begin(), binary.end(), Bytes{}));
  EXPECT_TRUE(binary == text) << binary.size() << " binary frames, " << text.size() << " text";
}

}  // namespace
}  // namespace statmon
