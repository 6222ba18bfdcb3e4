#include "hexpack/convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "hexpack/memory_io.h"
#include "hexpack/test_support.h"

namespace hexpack {
namespace {

using testing::Bytes;

std::string Repeat(std::string_view text, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += text;
  return out;
}

// Converts `log`, with ESC at the given key check (0: never).
struct Conversion {
  explicit Conversion(const std::string& log, size_t esc_at_check = 0)
      : input(log), keys(esc_at_check) {
    auto sink = io.CreateOutput("out");
    result = Convert(input, *sink, keys, io);
  }
  const std::string& capture() const { return *io.File("out"); }

  MemoryIo io;
  MemorySource input;
  ScriptedKeys keys;
  ConvertResult result;
};

// Whatever the bytes in front of the first line, every field of the log is read the same: this
// moves each character of the log across both the first and the second block boundary.
TEST(Convert, OutputDoesNotDependOnWhereTheBlocksEnd) {
  const std::string log =
      "[Mon Jan 05 09:07:00 1970]00 00 00 03 02 C0 db 7f\r\n"
      "[Mon Jan 05 09:07:01 1970]0000000306dbc0 5 \r\n"
      "[Mon Jan 05 09:07:02 1970]\r\n"
      "[Mon Jan 05 09:07:03 1970]01 02 03";
  const std::string expected = Bytes(
      "C0 00 00 00 00 03 02 DB DC DB DD 7F C0 "
      "C0 00 00 00 00 03 06 DB DD DB DC 05 C0 "
      "C0 00 C0 "
      "C0 00 01 02 03 C0");
  for (size_t shift = 0; shift <= 1100; ++shift) {
    SCOPED_TRACE(shift);
    Conversion run(std::string(shift, 'x') + log);
    ASSERT_EQ(run.capture(), expected);
    ASSERT_EQ(run.result.end, ConvertResult::End::kInputDone);
    ASSERT_EQ(run.result.bytes_read, shift + log.size());
  }
}

// Lines of every byte value, 00 to FF, in the layouts of fields that logs hold, each line
// across a block boundary at every phase of its fields.
TEST(Convert, ReadsEveryByteValueInEachFieldLayout) {
  struct Case {
    const char* name;
    const char* formats[3];  // printf formats taken in turn, byte by byte
  };
  const std::vector<Case> cases = {
      {"the monitor's blank and upper-case digits", {" %02X", " %02X", " %02X"}},
      {"lower-case digits", {" %02x", " %02x", " %02x"}},
      {"no blanks", {"%02X", "%02X", "%02X"}},
      {"two blanks", {"  %02x", "  %02X", "  %02x"}},
      {"layouts mixed", {" %02X", "%02x", "  %02X"}},
  };
  std::string frame = Bytes("C0 00");
  for (int value = 0; value < 256; ++value) {
    if (value == 0xC0) {
      frame += Bytes("DB DC");
    } else if (value == 0xDB) {
      frame += Bytes("DB DD");
    } else {
      frame += static_cast<char>(value);
    }
  }
  frame += Bytes("C0");
  for (const Case& c : cases) {
    std::string line = "[Mon Jan 05 09:07:00 1970]";
    for (int value = 0; value < 256; ++value) {
      char field[8];
      std::snprintf(field, sizeof field, c.formats[value % 3], value);
      line += field;
    }
    line += "\r\n";
    for (size_t shift = 0; shift < 6; ++shift) {
      SCOPED_TRACE(std::string(c.name) + ", shift " + std::to_string(shift));
      EXPECT_EQ(Conversion(std::string(shift, 'x') + line + line).capture(), frame + frame);
    }
  }
}

// The block buffer still holds digits of the first block behind the short last one.
TEST(Convert, ALoneDigitAtTheEndPairsWithNothingLeftFromTheBlockBefore) {
  const std::string first_block = "]" + std::string(510, '4') + " ";  // 255 fields 44
  const std::string frame = Bytes("C0 00") + std::string(255, '\x44') + Bytes("42 C0");
  for (const char* last_block : {" 42 4", "424"}) {
    SCOPED_TRACE(last_block);
    EXPECT_EQ(Conversion(first_block + last_block).capture(), frame);
  }
}

TEST(Convert, WritesEachFrameWithOneWrite) {
  const std::string long_line = "]" + Repeat("41 ", 600) + "\r\n";  // spans four blocks
  Conversion run("]42\r\n" + long_line + "]\r\n" + "]4344");
  EXPECT_EQ(run.io.WriteSizes(), (std::vector<size_t>{4, 603, 3, 5}));
}

// The frame build buffer grows: 20000 escaped bytes take 40000, more than 32768.
TEST(Convert, KeepsEveryByteOfALongLine) {
  const std::string content = "41" + Repeat("c0", 20000) + "42";
  const std::string frame = Bytes("C0 00 41") + Repeat(Bytes("DB DC"), 20000) + Bytes("42 C0");
  EXPECT_EQ(Conversion("]" + content + "\r\n]43\r\n").capture(), frame + Bytes("C0 00 43 C0"));
  EXPECT_EQ(Conversion("]" + content).capture(), frame);  // unterminated
}

TEST(Convert, PrintsTheCountAfterEveryBlock) {
  struct Case {
    size_t size;
    std::string progress;
  };
  const std::vector<Case> cases = {
      {0, "\r0"},
      {511, "\r511"},
      {512, "\r512\r512"},
      {1500, "\r512\r1024\r1500"},
      {1536, "\r512\r1024\r1536\r1536"},
  };
  for (const Case& c : cases) {
    Conversion run(std::string(c.size, 'x'));
    EXPECT_EQ(run.io.Stdout(), c.progress) << c.size;
    EXPECT_EQ(run.keys.checks(),
              static_cast<size_t>(std::count(c.progress.begin(), c.progress.end(), '\r')));
  }
}

// Logs much longer than one read of the input, of fields 44 whose first digits lie at a fixed
// period from a fixed phase: "]" and digits (period 2, phase 1), "]" and " 44" (period 3, phase
// 2). A block that reads all it asks for carries its last character when that starts a field,
// and the next then asks for 511; so the counts follow from the offset each block ends at.
// Carries then come back at many blocks, the reads of the input cut through them.
TEST(Convert, CountsAndStopsAsBlocksReadOneByOneWouldAcrossLargeReads) {
  struct Case {
    std::string log;
    size_t period, phase, fields;
  };
  const Case cases[] = {
      {"]" + std::string(200000, '4'), 2, 1, 100000},
      {"]" + Repeat(" 44", 70000), 3, 2, 70000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.period);
    std::string progress;
    std::vector<size_t> counts;
    size_t count = 0, carry = 0;
    for (;;) {
      const size_t want = kBlockSize - carry;
      const size_t got = std::min(want, c.log.size() - count);
      count += got;
      counts.push_back(count);
      progress += "\r" + std::to_string(count);
      if (got < want) break;
      carry = (count - 1) % c.period == c.phase ? 1 : 0;
    }
    Conversion run(c.log);
    EXPECT_EQ(run.io.Stdout(), progress);
    EXPECT_EQ(run.capture(), Bytes("C0 00") + std::string(c.fields, '\x44') + Bytes("C0"));
    // ESC after block 300: the fields whose two digits came in by then, closed.
    Conversion stopped(c.log, 300);
    const size_t read = counts[299];
    // Field j has its digits at phase + period j and the offset after: whole when that is
    // below `read`.
    const size_t whole = (read - 2 - c.phase + c.period) / c.period;
    EXPECT_EQ(stopped.result.bytes_read, read);
    EXPECT_EQ(stopped.capture(), Bytes("C0 00") + std::string(whole, '\x44') + Bytes("C0"));
  }
}

TEST(Convert, EscStopsAndClosesTheOpenFrame) {
  const std::string blank_block(512, ' ');
  struct Case {
    const char* name;
    std::string log;
    size_t esc_at_check;
    std::string capture;
    std::string progress;
  };
  const std::vector<Case> cases = {
      {"after the first block", "]41\r\n]42" + blank_block + "43\r\n", 1,
       Bytes("C0 00 41 C0 C0 00 42 C0"), "\r512"},
      {"after the second block", "]41" + blank_block + "42" + blank_block + "43\r\n", 2,
       Bytes("C0 00 41 42 C0"), "\r512\r1024"},
      {"with only a digit carried", "]" + std::string(510, ' ') + "4142\r\n", 1, "", "\r512"},
      {"outside a frame", "]41\r\n" + blank_block + "]42\r\n", 1, Bytes("C0 00 41 C0"), "\r512"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Conversion run(c.log, c.esc_at_check);
    EXPECT_EQ(run.result.end, ConvertResult::End::kEscPressed);
    EXPECT_EQ(run.capture(), c.capture);
    EXPECT_EQ(run.io.Stdout(), c.progress);
  }
}

// After a failed write nothing more is read or written.
TEST(Convert, StopsAtTheFirstFailedWrite) {
  class FailingSink : public ByteSink {
   public:
    int Write(const uint8_t*, size_t) override {
      ++writes_;
      return ENOSPC;
    }
    int Close() override { return 0; }
    int writes_ = 0;
  };
  MemoryIo console;
  MemorySource input(Repeat("[Mon Jan 05 09:07:00 1970]41\r\n", 100));
  FailingSink sink;
  ScriptedKeys keys;
  const ConvertResult result = Convert(input, sink, keys, console);
  EXPECT_EQ(result.end, ConvertResult::End::kWriteFailed);
  EXPECT_EQ(result.write_error, ENOSPC);
  EXPECT_EQ(result.bytes_read, 512u);
  EXPECT_EQ(sink.writes_, 1);
  EXPECT_EQ(console.Stdout(), "\r512");
}

}  // namespace
}  // namespace hexpack
