// The conversion in chunks on threads against the same conversion block by block: for logs cut
// into chunks at every kind of place, both give the same frames, writes, counts, key checks and
// result, also when ESC comes or a write fails part way.
#include <gtest/gtest.h>

#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "hexpack/convert.h"
#include "hexpack/memory_io.h"
#include "hexpack/test_support.h"

namespace hexpack {
namespace {

using testing::Bytes;

struct Outcome {
  std::string capture;
  std::vector<size_t> write_sizes;
  std::string console;
  size_t key_checks = 0;
  ConvertResult::End end = ConvertResult::End::kInputDone;
  int write_error = 0;
  uint64_t bytes_read = 0;
};

struct Fault {
  size_t esc_at_check = 0;          // 0: never
  size_t good_writes = size_t(-1);  // writes that succeed before the rest fail
};

Outcome ConvertLog(const std::string& log, const ConvertOptions& options, const Fault& fault) {
  MemoryIo io;
  io.FailWrites(fault.good_writes, ENOSPC);
  MemorySource input(log);
  ScriptedKeys keys(fault.esc_at_check);
  auto sink = io.CreateOutput("out");
  const ConvertResult result = Convert(input, *sink, keys, io, options);
  return {*io.File("out"), io.WriteSizes(),    io.Stdout(),      keys.checks(),
          result.end,      result.write_error, result.bytes_read};
}

void ExpectSame(const Outcome& chunked, const Outcome& blocks) {
  EXPECT_EQ(chunked.capture, blocks.capture);
  EXPECT_EQ(chunked.write_sizes, blocks.write_sizes);
  EXPECT_EQ(chunked.console, blocks.console);
  EXPECT_EQ(chunked.key_checks, blocks.key_checks);
  EXPECT_EQ(chunked.end, blocks.end);
  EXPECT_EQ(chunked.write_error, blocks.write_error);
  EXPECT_EQ(chunked.bytes_read, blocks.bytes_read);
}

std::string Repeat(std::string_view text, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += text;
  return out;
}

std::string MonitorLine(int seed, size_t bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string line = "[Mon Jan 05 09:07:00 1970]";
  for (size_t i = 0; i < bytes; ++i) {
    // C0 and DB come often, so escapes lie at chunk edges too.
    const unsigned value = i % 7 == 3 ? 0xC0 : i % 11 == 5 ? 0xDB : (seed * 37 + i * 101) & 0xFF;
    line += ' ';
    line += kDigits[value >> 4];
    line += kDigits[value & 15];
  }
  return line + "\r\n";
}

// A log of the characters that steer the walk, at random from a fixed seed.
std::string Jumble(unsigned seed, size_t size) {
  static constexpr char kSteering[] = "]]\r\r\n [4aF0x";
  std::mt19937 random(seed);
  std::string log;
  for (size_t i = 0; i < size; ++i) log += kSteering[random() % (sizeof kSteering - 1)];
  return log;
}

struct Case {
  const char* name;
  std::string log;
};

std::vector<Case> TrickyLogs() {
  std::string monitor;
  for (int i = 0; i < 40; ++i) monitor += MonitorLine(i, 3 + (i * 13) % 90);
  return {
      {"the monitor's lines", monitor},
      {"the monitor's lines, the last without CR LF", monitor + "[t] 41 42 43"},
      {"line feeds alone: one long frame", Repeat("[Mon Jan 05 09:07:00 1970] 41 c0 42\n", 60)},
      {"carriage returns alone", Repeat("[t] 41 db 42\r", 120)},
      {"a CR taken as a field's second character", Repeat("[t] 41 4\r\n[t] 42\r\n", 80)},
      {"fields run together", Repeat("[t]0000000306dbc07F\r\n", 90)},
      {"two blanks and one-digit fields", Repeat("[t]  41  5  c0 6\r\n", 90)},
      {"bad lines between good ones",
       Repeat("no bracket here\r\n[t] 41 42\r\n[t] 4G 5\t [x]\r\n", 40)},
      {"empty frames", Repeat("]\r", 700)},
      {"one line longer than many chunks", "[t]" + Repeat(" 5a", 3000) + "\r\n[t] 41\r\n"},
      {"a lone digit at the very end", monitor + "[t] 41 4"},
      {"no bracket at all", Repeat("41 42\r\n", 200)},
      {"empty", ""},
      {"steering characters at random", Jumble(1, 6000)},
      {"steering characters at random, another seed", Jumble(2, 6000)},
  };
}

TEST(ConvertInChunks, GivesWhatBlocksGiveWhereverTheChunksEnd) {
  const ConvertOptions blocks{0, 0};
  for (const Case& c : TrickyLogs()) {
    const Outcome expected = ConvertLog(c.log, blocks, {});
    for (const size_t chunk_size : {1, 2, 3, 5, 64, 511, 512, 513, 1500, 1 << 20}) {
      for (const size_t threads : {1, 3}) {
        SCOPED_TRACE(std::string(c.name) + ", chunks of " + std::to_string(chunk_size) + ", " +
                     std::to_string(threads) + " threads");
        ExpectSame(ConvertLog(c.log, {threads, chunk_size}, {}), expected);
      }
    }
  }
}

TEST(ConvertInChunks, StopsAtEscAndAtAFailedWriteAsBlocksDo) {
  const ConvertOptions blocks{0, 0};
  const std::vector<Fault> faults = {
      {1, size_t(-1)}, {2, size_t(-1)}, {7, size_t(-1)}, {0, 0}, {0, 1}, {0, 25}, {3, 4},
  };
  for (const Case& c : TrickyLogs()) {
    for (const Fault& fault : faults) {
      const Outcome expected = ConvertLog(c.log, blocks, fault);
      for (const size_t chunk_size : {1, 7, 512, 700}) {
        SCOPED_TRACE(std::string(c.name) + ", chunks of " + std::to_string(chunk_size) +
                     ", ESC at check " + std::to_string(fault.esc_at_check) + ", good writes " +
                     std::to_string(fault.good_writes));
        ExpectSame(ConvertLog(c.log, {2, chunk_size}, fault), expected);
      }
    }
  }
}

// Worked by hand: chunks of 4 end behind each CR, and the second starts inside a frame, since
// the CR of "4\r" was a field's second character; the rest then goes block by block.
TEST(ConvertInChunks, GoesOnFromInsideAFrameWhereAChunkWasCutThere) {
  const std::string log = "]41\r]4\r\n]42\r\n";
  // "]41" CR; "]" then the fields "4\r" (04) and "\n]" (00), then "42" and the CR.
  const std::string expected = Bytes("C0 00 41 C0 C0 00 04 00 42 C0");
  for (const size_t chunk_size : {1, 2, 3, 4, 5}) {
    SCOPED_TRACE(chunk_size);
    const Outcome run = ConvertLog(log, {2, chunk_size}, {});
    EXPECT_EQ(run.capture, expected);
    EXPECT_EQ(run.write_sizes, (std::vector<size_t>{4, 6}));
    EXPECT_EQ(run.console, "\r13");
    EXPECT_EQ(run.bytes_read, 13u);
  }
}

// One core walks block by block; more leave one for the counting thread, and at most four walk.
TEST(ConvertOptions, ThreadsForTheCores) {
  const std::pair<size_t, size_t> cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2},
                                             {5, 4}, {6, 4}, {64, 4}};
  for (const auto& [cores, threads] : cases) {
    EXPECT_EQ(ConvertOptions::ThreadsFor(cores), threads) << cores;
  }
}

}  // namespace
}  // namespace hexpack
