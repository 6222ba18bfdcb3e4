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

#include "core/kiss.h"
#include "core/texts.h"
#include "platform/clock.h"
#include "statmon/capture.h"
#include "statmon/screen.h"
#include "statmon/startup.h"
#include "statmon/test_support.h"

namespace statmon {
namespace {

using Bytes = std::vector<uint8_t>;
using Frames = std::vector<Bytes>;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

constexpr int64_t k0907On5January2017 = 1483607220;

// ---- Building captures ----------------------------------------------------------------------

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes Frame(uint8_t type, const std::string& payload) {
  Bytes frame = {0x00, 0x00, 0x00, 0x03, type};
  return frame + Bytes(payload.begin(), payload.end());
}

Bytes Framed(const Bytes& content) {
  Bytes framed(static_cast<size_t>(KissFramedSize(static_cast<int>(content.size()))));
  framed.resize(static_cast<size_t>(
      KissFrame(framed.data(), content.data(), static_cast<int>(content.size()))));
  return framed;
}

std::string LogLine(const Bytes& content) {
  std::string line = "[Thu Jan 05 09:07:00 2017]";
  char pair[4];
  for (uint8_t byte : content) {
    std::snprintf(pair, sizeof pair, " %02X", byte);
    line += pair;
  }
  return line + "\r\n";
}

std::string String(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// ---- Reading them ---------------------------------------------------------------------------

using testing::MemoryFile;

// Keeps every frame it is handed; stops the replay at the frame numbered stop_at (from 1).
class RecordingSink : public FrameSink {
 public:
  explicit RecordingSink(size_t stop_at = 0) : stop_at_(stop_at) {}
  bool Take(uint8_t* frame, int16_t length) override {
    EXPECT_GE(length, 0);
    frames.emplace_back(frame, frame + length);
    return frames.size() != stop_at_;
  }
  Frames frames;

 private:
  size_t stop_at_;
};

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

using Reader = int (*)(Context&, std::FILE*, FrameSink&);

// The frames reader hands on for bytes; its result in *result, stopped at frame stop_at.
Frames Replay(Reader reader, const std::string& bytes, int* result, size_t stop_at) {
  Monitor monitor;
  MemoryFile file(bytes);
  RecordingSink sink(stop_at);
  const int replayed = reader(monitor.m.ctx, file.get(), sink);
  if (result != nullptr) *result = replayed;
  return sink.frames;
}

Frames ReplayBinary(const std::string& capture, int* result = nullptr, size_t stop_at = 0) {
  return Replay(ReplayBinaryCapture, capture, result, stop_at);
}

Frames ReplayText(const std::string& log, int* result = nullptr, size_t stop_at = 0) {
  return Replay(ReplayTextLog, log, result, stop_at);
}

const Bytes kA = Frame(1, "a"), kB = Frame(6, "b"), kC = Frame(3, "c");

// ---- Binary reader --------------------------------------------------------------------------

TEST(BinaryReader, CutsTheCaptureIntoFramesAtItsFends) {
  struct Case {
    const char* what;
    Bytes capture;
    Frames frames;
  };
  const Bytes tnc_replies = {'c', 'm', 'd', ':', 'K', 'I', 'S', 'S', ' ', 'O', 'N', 0x0D, 0x0A};
  const Case cases[] = {
      {"empty", {}, {}},
      {"one frame", Framed(kA), {kA}},
      {"escapes resolved", Framed(Frame(1, "\xC0\xDB")), {Frame(1, "\xC0\xDB")}},
      {"bytes before the first FEND", tnc_replies + Framed(kA) + Framed(kB), {kA, kB}},
      {"doubled FENDs between frames",
       Bytes{0xC0} + Framed(kA) + Bytes{0xC0, 0xC0} + Framed(kB),
       {kA, kB}},
      {"empty data frame is handed on", {0xC0, 0x00, 0xC0}, {{}}},
      {"non-data frame skipped", Bytes{0xC0, 0x01, 0x41, 0xC0} + Framed(kA), {kA}},
      {"exit command skipped", Bytes{0xC0, 0xC0, 0xFF, 0xC0} + Framed(kA), {kA}},
      // A closing FEND never opens the next frame.
      {"two frames sharing a FEND",
       Bytes{0xC0, 0x00, 0x61, 0xC0, 0x00, 0x62, 0xC0, 0xC0, 0x00, 0x63, 0xC0},
       {{0x61}, {0x63}}},
      {"shared FEND opens what follows",
       Bytes{0xC0, 0x00, 0x61, 0xC0, 0x00, 0x62, 0xC0, 0x00, 0x63, 0xC0},
       {{0x61}, {0x63}}},
      {"non-data frame sharing a FEND", Bytes{0xC0, 0x01, 0x41, 0xC0, 0x00, 0x42, 0xC0}, {}},
      // The end of the file.
      {"incomplete frame at the end dropped", Framed(kA) + Bytes{0xC0, 0x00, 0x41}, {kA}},
      {"FEND as the last byte", Framed(kA) + Bytes{0xC0}, {kA}},
      {"junk only", tnc_replies, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ReplayBinary(String(c.capture)), c.frames) << c.what;
}

// A capture with every rule of the reader in it, for the sweeps across a read boundary.
Bytes MixedCapture() {
  Bytes capture = {'O', 'K', 0x0D, 0x0A};
  capture = capture + Framed(kA) + Bytes{0xC0} + Framed(Frame(1, "\xC0\xDB\xC0 escaped"));
  capture = capture + Bytes{0xC0, 0x05, 0x41, 0xDB, 0xC0} + Framed(kB);
  capture = capture + Bytes{0xC0, 0x00, 0x61, 0xC0, 0x00, 0x62, 0xC0, 0xC0} + Framed(kC);
  capture = capture + Bytes{0xC0, 0xC0, 0xC0} + Framed(Frame(2, std::string(120, '\xDB')));
  capture = capture + Framed({}) + Framed(Frame(6, std::string(300, 't')));
  return capture;
}

// What the rules make of MixedCapture: the junk and the command-5 frame give nothing, the
// doubled and tripled FENDs cost nothing, of the two frames sharing a FEND only the first is
// replayed, and the empty data frame is handed on.
Frames MixedCaptureFrames() {
  return {kA, Frame(1, "\xC0\xDB\xC0 escaped"),   kB, {0x61},
          kC, Frame(2, std::string(120, '\xDB')), {}, Frame(6, std::string(300, 't'))};
}

TEST(BinaryReader, WhereTheReadsFallChangesNothing) {
  const Bytes capture = MixedCapture();
  const Frames expected = MixedCaptureFrames();
  ASSERT_EQ(ReplayBinary(String(capture)), expected);
  // Junk in front (no FEND in it) moves every byte of the capture over the first boundary;
  // junk behind moves the end of the file past the second.
  const size_t first = 16384 - capture.size() - 1, last = 16384 + 1;
  for (size_t junk = first; junk <= last; ++junk) {
    const std::string shifted = std::string(junk, 'j') + String(capture);
    ASSERT_EQ(ReplayBinary(shifted), expected) << "junk " << junk;
    ASSERT_EQ(ReplayBinary(shifted + std::string(32768 - shifted.size(), 'j')), expected)
        << "junk " << junk << " up to two full reads";
  }
}

TEST(BinaryReader, FramesUpToTheBufferSizeSurviveAnyCut) {
  // 16381 content bytes make a framed frame of 16384 bytes, the whole raw buffer.
  for (size_t content : {8000u, 16381u}) {
    const Bytes big = Frame(4, std::string(content - 5, 'x'));
    const Bytes capture = Framed(big) + Framed(kA);
    for (size_t junk : {0u, 1u, 2u, 100u, 8191u, 8192u, 16382u, 16383u, 16384u, 16385u, 20000u}) {
      const Frames frames = ReplayBinary(std::string(junk, 'j') + String(capture));
      ASSERT_EQ(frames.size(), 2u) << content << " after junk " << junk;
      EXPECT_EQ(frames[0], big);
      EXPECT_EQ(frames[1], kA);
    }
  }
}

TEST(BinaryReader, AFrameLongerThanTheBufferIsDroppedAndTheNextOneReplayed) {
  // 16382 content bytes: 16385 framed bytes, one more than the buffer holds.
  for (size_t content : {16382u, 20000u, 40000u}) {
    const Bytes huge = Frame(1, std::string(content - 5, 'h'));
    for (size_t junk : {0u, 1u, 5000u, 16383u}) {
      const std::string capture = std::string(junk, 'j') + String(Framed(huge) + Framed(kA));
      EXPECT_EQ(ReplayBinary(capture), Frames{kA}) << content << " after junk " << junk;
    }
  }
}

TEST(BinaryReader, AStopLooksAtNoFurtherByte) {
  const Bytes capture = Framed(kA) + Framed(kB) + Framed(kC);
  int result = -1;
  EXPECT_EQ(ReplayBinary(String(capture), &result, 2), (Frames{kA, kB}));
  EXPECT_EQ(result, 1);
  EXPECT_EQ(ReplayBinary(String(capture), &result), (Frames{kA, kB, kC}));
  EXPECT_EQ(result, 0);
}

// ---- Text reader ----------------------------------------------------------------------------

TEST(TextReader, TakesPairsOutsideBracketsAndHandsOnEachLineAtItsLineFeed) {
  struct Case {
    const char* what;
    std::string log;
    Frames frames;
  };
  const Case cases[] = {
      {"one line", LogLine(kA), {kA}},
      {"two lines", LogLine(kA) + LogLine(kB), {kA, kB}},
      {"pairs without blanks", "[t]000000030161\r\n", {kA}},
      {"line feed alone ends a line", "[t] 00 00 00 03 01 61\n", {kA}},
      {"empty line", "\r\n\r\n", {}},
      {"time text only", "[Thu Jan 05 09:07:00 2017]\r\n", {}},
      {"last line without LF not replayed", LogLine(kA) + "[t] 00 00 00 03 06 62\r", {kA}},
      // Pairs.
      {"lower case digits", "ab Cd eF\n", {{0xAB, 0xCD, 0xEF}}},
      {"second character not a digit", "5G 5[x]7\n", {{0x05, 0x57}}},
      {"first character not a digit", "G5 -1 zz \t4\n", {{0x00, 0x00, 0x00, 0x00}}},
      {"lone digit dropped by a blank", "0 41 4\r42\n", {{0x41, 0x42}}},
      // What carries over a line end.
      {"text in brackets anywhere", "[t] 41 [note 42] 43\r\n", {{0x41, 0x43}}},
      {"bracket left open skips the next lines", "[open\r\n41\r\n] 42\r\n", {{0x42}}},
      {"half pair carried over LF", "4\n1\n", {{0x41}}},
      {"CR empties the half pair", "4\r1\n2\n", {{0x12}}},
  };
  for (const Case& c : cases) EXPECT_EQ(ReplayText(c.log), c.frames) << c.what;
}

TEST(TextReader, ALineLongerThanTheBufferCanHandOnIsDroppedWhole) {
  auto line_of = [](size_t bytes) { return "[t]" + std::string(2 * bytes, '7') + "\r\n"; };
  const Frames longest = ReplayText(line_of(kLongestTextFrame) + LogLine(kA));
  ASSERT_EQ(longest.size(), 2u);
  EXPECT_EQ(longest[0], Bytes(kLongestTextFrame, 0x77));
  for (size_t bytes : {kLongestTextFrame + 1u, 16384u, 16385u, 50000u})
    EXPECT_EQ(ReplayText(LogLine(kB) + line_of(bytes) + LogLine(kA)), (Frames{kB, kA})) << bytes;
}

std::string MixedLog() {
  return "[Thu Jan 05 09:07:00 2017]\r\n" + LogLine(kA) + "\r\n" + LogLine(Frame(1, "\xC0\xDB")) +
         "[t]00000003 0662\r\n" + "[t] 0 00 00 00 03 03 63 [note 99] 5G\r\n" +
         LogLine(Frame(6, std::string(300, 't'))) + "[open\r\n" + LogLine(kA) + "] 41 4";
}

// What the rules make of MixedLog: no frame from the line of time text alone or the empty
// line; "0" dropped by its blank, the bracketed note skipped and "5G" read as 05; the open
// bracket skips its own line only, since the next line's time text closes it; the last line,
// without LF, is not replayed.
Frames MixedLogFrames() {
  return {
      kA, Frame(1, "\xC0\xDB"), kB, Frame(3, "c") + Bytes{0x05}, Frame(6, std::string(300, 't')),
      kA};
}

TEST(TextReader, WhereTheReadsFallChangesNothing) {
  const std::string log = MixedLog();
  const Frames expected = MixedLogFrames();
  ASSERT_EQ(ReplayText(log), expected);
  // Blanks in front move every character of the log over the boundary; the log ends in a
  // half pair that the next read completes.
  Frames completed = expected;
  completed.push_back({0x41, 0x41});
  for (size_t blanks = 16384 - log.size() - 1; blanks <= 16385; ++blanks)
    ASSERT_EQ(ReplayText(std::string(blanks, ' ') + log + "1\n"), completed) << "blanks " << blanks;
}

TEST(TextReader, AStopLooksAtNoFurtherByte) {
  int result = -1;
  EXPECT_EQ(ReplayText(LogLine(kA) + LogLine(kB) + LogLine(kC), &result, 1), Frames{kA});
  EXPECT_EQ(result, 1);
}

// A file that gives bytes, then fails every read with EIO, as a failing disk does.
class FailingFile {
 public:
  explicit FailingFile(std::string bytes) : bytes_(std::move(bytes)) {
    file_ = fopencookie(this, "rb", cookie_io_functions_t{Read, nullptr, nullptr, nullptr});
  }
  ~FailingFile() { std::fclose(file_); }
  FailingFile(const FailingFile&) = delete;
  FailingFile& operator=(const FailingFile&) = delete;
  std::FILE* get() const { return file_; }

 private:
  static ssize_t Read(void* cookie, char* into, size_t size) {
    FailingFile& self = *static_cast<FailingFile*>(cookie);
    const size_t count = std::min(size, self.bytes_.size() - self.given_);
    if (count == 0) {
      errno = EIO;
      return -1;
    }
    std::memcpy(into, self.bytes_.data() + self.given_, count);
    self.given_ += count;
    return static_cast<ssize_t>(count);
  }
  std::string bytes_;
  size_t given_ = 0;
  std::FILE* file_;
};

// The frames before the failure are handed on; a frame or line it cuts off is not.
TEST(BothReaders, AFailedReadEndsTheReplayWithTheReasonAfterTheFramesBeforeIt) {
  struct Case {
    const char* what;
    Reader reader;
    std::string bytes;
    Frames frames;
  };
  const Case cases[] = {
      {"binary",
       ReplayBinaryCapture,
       String(Framed(kA) + Framed(kB) + Bytes{0xC0, 0x00, 0x41}),
       {kA, kB}},
      {"binary, nothing read", ReplayBinaryCapture, "", {}},
      {"text", ReplayTextLog, LogLine(kA) + "[t] 00 00", {kA}},
  };
  for (const Case& c : cases) {
    Monitor monitor;
    FailingFile file(c.bytes);
    RecordingSink sink;
    errno = 0;
    EXPECT_EQ(c.reader(monitor.m.ctx, file.get(), sink), -1) << c.what;
    EXPECT_EQ(errno, EIO) << c.what;
    EXPECT_EQ(sink.frames, c.frames) << c.what;
  }
}

TEST(TextReader, ReadsBackWhatTheLogWriterWrote) {
  TempDir dir;
  Monitor monitor;
  std::strcpy(monitor.m.ctx.capture_name, dir.File("BACK.LOG").c_str());
  ASSERT_EQ(OpenLogFile(monitor.m.ctx, kLogTextHexLog), 0);
  Frames written;
  for (size_t length : std::vector<size_t>{6, 0, 1, 5, 73, 256, 1000, kLongestTextFrame}) {
    Bytes content(length);
    for (size_t i = 0; i < length; ++i) content[i] = static_cast<uint8_t>(i * 7 + length);
    ASSERT_EQ(WriteTextLogLine(monitor.m.ctx, static_cast<int64_t>(length) * 1000, content.data(),
                               static_cast<int>(length)),
              0);
    if (length > 0) written.push_back(content);  // a line with no bytes hands on nothing
  }
  EXPECT_EQ(ReplayText(ReadFile(dir.File("BACK.LOG"))), written);
}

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
  Frames binary = ReplayBinary(ReadFile(dir.File("DEMO.KSS")));
  const Frames text = ReplayText(ReadFile(dir.File("DEMO.LOG")));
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

  const Frames text = ReplayText(ReadFile(dir.File("ROUND.LOG")));
  Frames binary = ReplayBinary(ReadFile(dir.File("ROUND.kss")));
  ASSERT_EQ(text.size(), 5u);
  ASSERT_EQ(std::count(binary.begin(), binary.end(), Bytes{}), 1);
  binary.erase(std::find(binary.begin(), binary.end(), Bytes{}));
  EXPECT_TRUE(binary == text) << binary.size() << " binary frames, " << text.size() << " text";
}

}  // namespace
}  // namespace statmon
