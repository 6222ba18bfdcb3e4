#include "core/capture_reader.h"

#include <gtest/gtest.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/capture_format.h"
#include "core/test_captures.h"
#include "core/test_files.h"
#include "core/texts.h"

namespace statmon {
namespace {

using testing::Bytes;
using testing::Frame;
using testing::Framed;
using testing::Frames;
using testing::LogLine;
using testing::ReadBinary;
using testing::ReadFile;
using testing::ReadText;
using testing::String;
using testing::TempDir;
using testing::operator+;

// Keeps every frame it is handed and the offset after it.
class KeepingSink : public FrameSink {
 public:
  bool Take(uint8_t* frame, int16_t length, int64_t end) override {
    EXPECT_GE(length, 0);
    frames.emplace_back(frame, frame + length);
    ends.push_back(end);
    return true;
  }
  Frames frames;
  std::vector<int64_t> ends;
};

// A reader of either kind on buffers of its own, kept from one Read to the next.
struct Reading {
  explicit Reading(int64_t start = 0) : binary(buffers, start), text(buffers, start) {}
  int Read(CaptureKind kind, std::FILE* file) {
    return kind == CaptureKind::kBinary ? binary.Read(file, sink) : text.Read(file, sink);
  }
  int64_t Consumed(CaptureKind kind) const {
    return kind == CaptureKind::kBinary ? binary.Consumed() : text.Consumed();
  }
  std::vector<uint8_t> raw = std::vector<uint8_t>(kRawBufferSize);
  std::vector<uint8_t> decoded = std::vector<uint8_t>(kDecodedBufferSize);
  CaptureBuffers buffers{raw.data(), decoded.data()};
  BinaryCaptureReader binary;
  TextLogReader text;
  KeepingSink sink;
};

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
  for (const Case& c : cases) EXPECT_EQ(ReadBinary(String(c.capture)), c.frames) << c.what;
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
  ASSERT_EQ(ReadBinary(String(capture)), expected);
  // Junk in front (no FEND in it) moves every byte of the capture over the first boundary;
  // junk behind moves the end of the file past the second.
  const size_t first = 16384 - capture.size() - 1, last = 16384 + 1;
  for (size_t junk = first; junk <= last; ++junk) {
    const std::string shifted = std::string(junk, 'j') + String(capture);
    ASSERT_EQ(ReadBinary(shifted), expected) << "junk " << junk;
    ASSERT_EQ(ReadBinary(shifted + std::string(32768 - shifted.size(), 'j')), expected)
        << "junk " << junk << " up to two full reads";
  }
}

TEST(BinaryReader, FramesUpToTheBufferSizeSurviveAnyCut) {
  // 16381 content bytes make a framed frame of 16384 bytes, the whole raw buffer.
  for (size_t content : {8000u, 16381u}) {
    const Bytes big = Frame(4, std::string(content - 5, 'x'));
    const Bytes capture = Framed(big) + Framed(kA);
    for (size_t junk : {0u, 1u, 2u, 100u, 8191u, 8192u, 16382u, 16383u, 16384u, 16385u, 20000u}) {
      const Frames frames = ReadBinary(std::string(junk, 'j') + String(capture));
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
      EXPECT_EQ(ReadBinary(capture), Frames{kA}) << content << " after junk " << junk;
    }
  }
}

TEST(BinaryReader, AStopLooksAtNoFurtherByte) {
  const Bytes capture = Framed(kA) + Framed(kB) + Framed(kC);
  int result = -1;
  EXPECT_EQ(ReadBinary(String(capture), &result, 2), (Frames{kA, kB}));
  EXPECT_EQ(result, 1);
  EXPECT_EQ(ReadBinary(String(capture), &result), (Frames{kA, kB, kC}));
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
  for (const Case& c : cases) EXPECT_EQ(ReadText(c.log), c.frames) << c.what;
}

TEST(TextReader, ALineLongerThanTheBufferCanHandOnIsDroppedWhole) {
  auto line_of = [](size_t bytes) { return "[t]" + std::string(2 * bytes, '7') + "\r\n"; };
  const Frames longest = ReadText(line_of(kLongestTextFrame) + LogLine(kA));
  ASSERT_EQ(longest.size(), 2u);
  EXPECT_EQ(longest[0], Bytes(kLongestTextFrame, 0x77));
  for (size_t bytes : {kLongestTextFrame + 1u, 16384u, 16385u, 50000u})
    EXPECT_EQ(ReadText(LogLine(kB) + line_of(bytes) + LogLine(kA)), (Frames{kB, kA})) << bytes;
}

// Keeps each line it is handed and whether it came as damaged.
class SortingSink : public FrameSink {
 public:
  struct Line {
    Bytes bytes;
    bool damaged;
    bool operator==(const Line& other) const {
      return bytes == other.bytes && damaged == other.damaged;
    }
  };
  bool Take(uint8_t* frame, int16_t length, int64_t) override {
    lines.push_back({Bytes(frame, frame + length), false});
    return true;
  }
  bool TakeDamaged(uint8_t* frame, int16_t length, int64_t) override {
    lines.push_back({Bytes(frame, frame + length), true});
    return true;
  }
  std::vector<Line> lines;
};

std::ostream& operator<<(std::ostream& out, const SortingSink::Line& line) {
  out << (line.damaged ? "damaged" : "sound");
  for (const uint8_t byte : line.bytes) out << ' ' << static_cast<int>(byte);
  return out;
}

// The bytes stay as the replay reads them (the case above); only the way they are handed on
// tells a line with a pair that is not two hexadecimal digits.
TEST(TextReader, HandsOnALineWithAPairThatIsNotTwoHexDigitsAsDamaged) {
  using Line = SortingSink::Line;
  struct Case {
    const char* what;
    std::string log;
    std::vector<Line> lines;
  };
  const std::string overlong = "[t] 5G" + std::string(2 * kLongestTextFrame, '7') + "\r\n";
  const Case cases[] = {
      {"two digits of either case", "[t] ab Cd 0F\r\n", {{{0xAB, 0xCD, 0x0F}, false}}},
      {"second character not a digit", "[t] 41 5G\r\n", {{{0x41, 0x05}, true}}},
      {"first character not a digit", "[t] G5 41\r\n", {{{0x00, 0x41}, true}}},
      {"a tab joins a pair", "[t] 41\t4\r\n", {{{0x41, 0x00}, true}}},
      {"lone digit dropped by a blank", "[t] 0 41 4\r\n", {{{0x41}, false}}},
      {"letters in brackets", "[Thu Jan 05] 41 [GG] 42\r\n", {{{0x41, 0x42}, false}}},
      {"a line inside an open bracket", "[open\r\n5G\r\n] 41\r\n", {{{0x41}, false}}},
      {"only the damaged line", "[t] 5G\r\n[t] 41\r\n", {{{0x05}, true}, {{0x41}, false}}},
      {"a pair across a line end belongs to the later line", "[t] 4\nG\n41\n",
       {{{0x04}, true}, {{0x41}, false}}},
      {"an overlong line is dropped, not told", overlong + "[t] 41\r\n", {{{0x41}, false}}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> raw(kRawBufferSize), decoded(kDecodedBufferSize);
    TextLogReader reader({raw.data(), decoded.data()});
    testing::MemoryFile file(c.log);
    SortingSink sink;
    EXPECT_EQ(reader.Read(file.get(), sink), kReadToEnd) << c.what;
    EXPECT_EQ(sink.lines, c.lines) << c.what;
  }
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
  ASSERT_EQ(ReadText(log), expected);
  // Blanks in front move every character of the log over the boundary; the log ends in a
  // half pair that the next read completes.
  Frames completed = expected;
  completed.push_back({0x41, 0x41});
  for (size_t blanks = 16384 - log.size() - 1; blanks <= 16385; ++blanks)
    ASSERT_EQ(ReadText(std::string(blanks, ' ') + log + "1\n"), completed) << "blanks " << blanks;
}

TEST(TextReader, AStopLooksAtNoFurtherByte) {
  int result = -1;
  EXPECT_EQ(ReadText(LogLine(kA) + LogLine(kB) + LogLine(kC), &result, 1), Frames{kA});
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
    CaptureKind kind;
    std::string bytes;
    Frames frames;
  };
  const Case cases[] = {
      {"binary",
       CaptureKind::kBinary,
       String(Framed(kA) + Framed(kB) + Bytes{0xC0, 0x00, 0x41}),
       {kA, kB}},
      {"binary, nothing read", CaptureKind::kBinary, "", {}},
      {"text", CaptureKind::kTextLog, LogLine(kA) + "[t] 00 00", {kA}},
  };
  for (const Case& c : cases) {
    FailingFile file(c.bytes);
    Reading reading;
    errno = 0;
    EXPECT_EQ(reading.Read(c.kind, file.get()), kReadFailed) << c.what;
    EXPECT_EQ(errno, EIO) << c.what;
    EXPECT_EQ(reading.sink.frames, c.frames) << c.what;
  }
}

TEST(TextReader, ReadsBackWhatTheLogWriterWrote) {
  DescrambleTextBlock();
  TempDir dir;
  std::FILE* log = std::fopen(dir.File("BACK.LOG").c_str(), "wb");
  ASSERT_NE(log, nullptr);
  Frames written;
  for (size_t length : std::vector<size_t>{6, 0, 1, 5, 73, 256, 1000, kLongestTextFrame}) {
    Bytes content(length);
    for (size_t i = 0; i < length; ++i) content[i] = static_cast<uint8_t>(i * 7 + length);
    ASSERT_EQ(PutTextLogLine(log, static_cast<int64_t>(length) * 1000, content.data(),
                             static_cast<int>(length)),
              0);
    if (length > 0) written.push_back(content);  // a line with no bytes hands on nothing
  }
  ASSERT_EQ(std::fclose(log), 0);
  EXPECT_EQ(ReadText(ReadFile(dir.File("BACK.LOG"))), written);
}

// ---- Offsets and growing files ---------------------------------------------------------------

// The offset after each frame, and how far a reader has used the capture: an incomplete frame
// (from its opening FEND) or line (after the last LF) is not used yet.
TEST(BothReaders, TellTheOffsetAfterEachFrameAndHowFarTheyUsedTheCapture) {
  struct Case {
    const char* what;
    CaptureKind kind;
    std::string bytes;
    std::vector<int64_t> ends;
    int64_t consumed;
  };
  // kA and kB: 6 bytes each, 9 framed, 46 as a log line.
  const Case cases[] = {
      {"binary: junk, a frame, a skipped frame, a frame, an incomplete frame",
       CaptureKind::kBinary,
       "OK" + String(Framed(kA) + Bytes{0xC0, 0x01, 0x41, 0xC0} + Framed(kB) +
                     Bytes{0xC0, 0x00, 0x41}),
       {11, 24},
       24},
      {"binary: doubled FEND, a frame, junk", CaptureKind::kBinary,
       String(Bytes{0xC0} + Framed(kA)) + "xyz", {10}, 13},
      {"binary: an escape", CaptureKind::kBinary, String(Framed(Frame(1, "\xC0"))), {10}, 10},
      {"binary: a lone FEND at the end waits", CaptureKind::kBinary,
       String(Framed(kA) + Bytes{0xC0}), {9}, 9},
      {"text: an empty line, two lines, a line without LF", CaptureKind::kTextLog,
       "\r\n" + LogLine(kA) + LogLine(kB) + "[t] 00", {48, 94}, 94},
      {"text: a line with no bytes is used", CaptureKind::kTextLog, LogLine(kA) + "[t]\r\n",
       {46}, 51},
  };
  for (const Case& c : cases) {
    testing::MemoryFile file(c.bytes);
    Reading reading;
    EXPECT_EQ(reading.Read(c.kind, file.get()), kReadToEnd) << c.what;
    EXPECT_EQ(reading.sink.ends, c.ends) << c.what;
    EXPECT_EQ(reading.Consumed(c.kind), c.consumed) << c.what;
  }
}

// A capture file that grows while a reader reads it, as live reception appends to it.
class GrowingFile {
 public:
  GrowingFile()
      : writer_(std::fopen(dir_.File("GROWING").c_str(), "wb")),
        reader_(std::fopen(dir_.File("GROWING").c_str(), "rb")) {}
  ~GrowingFile() {
    std::fclose(writer_);
    std::fclose(reader_);
  }
  GrowingFile(const GrowingFile&) = delete;
  GrowingFile& operator=(const GrowingFile&) = delete;
  void Append(const std::string& bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), writer_);
    std::fflush(writer_);
  }
  std::FILE* reader() const { return reader_; }

 private:
  TempDir dir_;
  std::FILE* writer_;
  std::FILE* reader_;
};

struct Kind {
  CaptureKind kind;
  std::string bytes;
};

std::vector<Kind> MixedCaptures() {
  return {{CaptureKind::kBinary, String(MixedCapture())}, {CaptureKind::kTextLog, MixedLog()}};
}

// Every frame that a read at once hands on, with its offset, whatever the capture held at the
// first read; none is handed on before its last byte is there.
TEST(BothReaders, AFileCutAnywhereAndGrownLaterGivesEveryFrameWholeOnce) {
  for (const Kind& k : MixedCaptures()) {
    testing::MemoryFile whole_file(k.bytes);
    Reading whole;
    ASSERT_EQ(whole.Read(k.kind, whole_file.get()), kReadToEnd);
    ASSERT_GE(whole.sink.frames.size(), 6u);
    for (size_t cut = 0; cut <= k.bytes.size(); ++cut) {
      GrowingFile file;
      Reading reading;
      file.Append(k.bytes.substr(0, cut));
      ASSERT_EQ(reading.Read(k.kind, file.reader()), kReadToEnd);
      for (const int64_t end : reading.sink.ends)
        ASSERT_LE(end, static_cast<int64_t>(cut)) << "a frame handed on before its end is there";
      ASSERT_LE(reading.Consumed(k.kind), static_cast<int64_t>(cut));
      file.Append(k.bytes.substr(cut));
      ASSERT_EQ(reading.Read(k.kind, file.reader()), kReadToEnd);
      ASSERT_EQ(reading.sink.frames, whole.sink.frames) << "cut at " << cut;
      ASSERT_EQ(reading.sink.ends, whole.sink.ends) << "cut at " << cut;
    }
  }
}

TEST(BothReaders, AFileGrownAByteAtATimeGivesWhatAReadAtOnceGives) {
  for (const Kind& k : MixedCaptures()) {
    testing::MemoryFile whole_file(k.bytes);
    Reading whole;
    ASSERT_EQ(whole.Read(k.kind, whole_file.get()), kReadToEnd);
    GrowingFile file;
    Reading reading;
    for (const char byte : k.bytes) {
      file.Append(std::string(1, byte));
      ASSERT_EQ(reading.Read(k.kind, file.reader()), kReadToEnd);
    }
    EXPECT_EQ(reading.sink.frames, whole.sink.frames);
    EXPECT_EQ(reading.sink.ends, whole.sink.ends);
    EXPECT_EQ(reading.Consumed(k.kind), whole.Consumed(k.kind));
  }
}

// A run that starts again after a frame (from a kept offset) hands on what a read of the
// whole capture handed on after that frame, at the same offsets.
TEST(BothReaders, AReaderStartedAfterAFrameGoesOnAsTheWholeReadDid) {
  for (const Kind& k : MixedCaptures()) {
    testing::MemoryFile whole_file(k.bytes);
    Reading whole;
    ASSERT_EQ(whole.Read(k.kind, whole_file.get()), kReadToEnd);
    const std::vector<int64_t>& ends = whole.sink.ends;
    for (size_t i = 0; i < ends.size(); ++i) {
      testing::MemoryFile file(k.bytes);
      ASSERT_EQ(std::fseek(file.get(), static_cast<long>(ends[i]), SEEK_SET), 0);
      Reading resumed(ends[i]);
      ASSERT_EQ(resumed.Read(k.kind, file.get()), kReadToEnd);
      const Frames after(whole.sink.frames.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                         whole.sink.frames.end());
      EXPECT_EQ(resumed.sink.frames, after) << "after frame " << i;
      EXPECT_EQ(resumed.sink.ends,
                std::vector<int64_t>(ends.begin() + static_cast<std::ptrdiff_t>(i) + 1, ends.end()));
    }
  }
}

TEST(CaptureKindOf, ANameHoldingDotLogIsATextLogAsGivenInAnyCase) {
  DescrambleTextBlock();
  struct Case {
    const char* name;
    CaptureKind stored;  // as start-up stores a name, upper-cased
    CaptureKind given;   // as a command line gives it
  };
  constexpr CaptureKind kText = CaptureKind::kTextLog, kBinary = CaptureKind::kBinary;
  const Case cases[] = {
      {"70040907.LOG", kText, kText},   {"/tmp/A.LOG.OLD", kText, kText},
      {"DIR.LOG/X.KSS", kText, kText},  {"demo.log", kBinary, kText},
      {"Demo.LoG", kBinary, kText},     {"70040907.KSS", kBinary, kBinary},
      {"LOG", kBinary, kBinary},        {"A.LO", kBinary, kBinary},
      {"", kBinary, kBinary},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CaptureKindOf(c.name), c.stored) << c.name;
    EXPECT_EQ(CaptureKindOfGivenName(c.name), c.given) << c.name;
  }
}

}  // namespace
}  // namespace statmon
