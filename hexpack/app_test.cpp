/*
 * Runs whole conversions through RunHexpack against an in-memory Io and checks the status, the
 * printed text and the files left behind. A test puts a log into a MemoryIo, may arrange a
 * failure, a link or an ESC, and then calls RunWith. Cases that should succeed mostly go through
 * ExpectConversion, which compares the full output byte for byte, progress counts included. Those
 * counts depend on input length and on 512-byte blocks, so changing an input usually means working
 * out its counts again.
 */
#include "hexpack/app.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "hexpack/memory_io.h"
#include "hexpack/test_support.h"

namespace hexpack {
namespace {

using testing::Bytes;

// app.cpp keeps its own copies of these texts in an unnamed namespace, so a change of wording
// there has to be made here as well.
constexpr std::string_view kBanner = "\n\n **** .LOG to .KSS conversion utility ****\n\n";
constexpr std::string_view kUsage =
    "Error: need log file to convert!\nSyntax is:\n\nHEXPACK logfile.log\n\nThis will convert "
    "the data in logfile.log and produce a KISS file\n   which will be named logfile.kss.\n\n";
// Holds for an input named x.log only. The blank before the first "Opening" is part of the
// program's text; the second line has none.
constexpr std::string_view kOpened = " Opening input file x.log\nOpening output file x.kss\n";
// 26 characters, all skipped by the converter because they end in the first `]`. With the CR and
// LF that Line adds, a log line is its content plus 28 bytes.
constexpr std::string_view kTime = "[Mon Jan 05 09:07:00 1970]";

// `args` is a copy, so putting the program name in front leaves the caller's list alone. No null
// pointer ends the array; RunHexpack reads only the entries below argc.
int RunWith(MemoryIo& io, std::vector<const char*> args) {
  args.insert(args.begin(), "hexpack");
  return RunHexpack(static_cast<int>(args.size()), args.data(), io);
}

// The CR ends the frame. The LF then falls into the text skipped before the next `]`, so it adds a
// byte to the count but none to the capture.
std::string Line(std::string_view content) {
  return std::string(kTime) + std::string(content) + "\r\n";
}

// A conversion of x.log: the capture it gives, the status and everything printed.
struct Case {
  const char* name;
  std::string input;
  std::string capture;
  int status;
  std::string progress;  // standard output after the banner and the two Opening lines, up to
                         // the new line that ends the count's line
};

// Fits only runs that end with kStatusDone: the new line expected after the last count is printed
// just on that path.
void ExpectConversion(const Case& c) {
  SCOPED_TRACE(c.name);
  MemoryIo io;
  io.AddFile("x.log", c.input);
  EXPECT_EQ(RunWith(io, {"x.log"}), c.status);
  // A failed ASSERT leaves this function, not the calling test, so the cases after this one still
  // run. It also keeps the next line from dereferencing null.
  ASSERT_NE(io.File("x.kss"), nullptr);
  EXPECT_EQ(*io.File("x.kss"), c.capture);
  EXPECT_EQ(io.Stdout(), std::string(kBanner) + std::string(kOpened) + c.progress + "\n");
}

// One count as the converter prints it: the CR returns to the start of the line, so on a terminal
// each count overwrites the one before.
std::string Progress(size_t count) { return "\r" + std::to_string(count); }

TEST(RunHexpack, ConvertsLogLines) {
  const std::string frame = Line("00 00 00 03 01 41 42");
  // The LF case shows how fields pair up when no CR ends the line. After 41 42 come "\n[", "Mo",
  // "n ", "Ja" and "n ", each 0 for its non-digit first character, then 05, 09, ":0" as 0, "7:" as
  // 07, 00, 19, 70, "]4" as 0 and "3\n" as 03. A tab is no blank here: it starts a field, so "\t5"
  // gives 0.
  const std::vector<Case> cases = {
      // The log format as live reception writes it.
      {"one frame", frame, Bytes("C0 00 00 00 00 03 01 41 42 C0"), 0, Progress(frame.size())},
      {"two frames", frame + Line("0000000306"),
       Bytes("C0 00 00 00 00 03 01 41 42 C0 C0 00 00 00 00 03 06 C0"), 0,
       Progress(frame.size() + 38)},
      {"empty content", Line(""), Bytes("C0 00 C0"), 0, Progress(28)},
      {"escapes", Line("c0 db C0 DB dc dd"), Bytes("C0 00 DB DC DB DD DB DC DB DD DC DD C0"), 0,
       Progress(45)},
      {"either letter case", Line("aBcDeF Ab"), Bytes("C0 00 AB CD EF AB C0"), 0, Progress(37)},
      {"blanks anywhere between fields", Line("   41  42 "), Bytes("C0 00 41 42 C0"), 0,
       Progress(38)},
      // Ends of input.
      {"empty input", "", "", 0, Progress(0)},
      {"no closing bracket", "00 00 00 03 01 41\r\n", "", 0, Progress(19)},
      {"last line unterminated", std::string(kTime) + "4142", Bytes("C0 00 41 42 C0"), 0,
       Progress(30)},
      {"last line unterminated and empty", std::string(kTime) + "  ", "", 0, Progress(28)},
      {"lone digit at the very end", std::string(kTime) + "41 4", Bytes("C0 00 41 C0"), 0,
       Progress(30)},
      // A field is two characters, whatever they are.
      {"digit and blank", Line("5 41"), Bytes("C0 00 05 41 C0"), 0, Progress(32)},
      {"digit and non-digit", Line("5G41"), Bytes("C0 00 05 41 C0"), 0, Progress(32)},
      {"non-digit first stores 0", Line("G5+1-1\t5"), Bytes("C0 00 00 00 00 00 C0"), 0,
       Progress(36)},
      {"a CR as second character is used up", std::string(kTime) + "5\r41\r",
       Bytes("C0 00 05 41 C0"), 0, Progress(31)},
      {"bracket inside a frame is a field", std::string(kTime) + "41[x]42\r",
       Bytes("C0 00 41 00 00 02 C0"), 0, Progress(34)},
      {"LF line ends run into the next line",
       std::string(kTime) + "4142\n" + std::string(kTime) + "43\n",
       Bytes("C0 00 41 42 00 00 00 00 00 05 09 00 07 00 19 70 00 03 C0"), 0, Progress(60)},
      // Everything up to the first ']' after a frame's end is skipped.
      {"text before the bracket", "garbage ] 41\r\n", Bytes("C0 00 41 C0"), 0, Progress(14)},
      {"second bracket after CR", "a]41\r\nb]c]42\r\n", Bytes("C0 00 41 C0 C0 00 0C 42 C0"), 0,
       Progress(14)},
  };
  for (const Case& c : cases) ExpectConversion(c);
}

// Fields, brackets and CRs at every position around the first block boundary: the field's
// first character is the byte at `offset` of the input.
TEST(RunHexpack, FieldsStraddleTheBlockBoundary) {
  struct Field {
    std::string text;
    std::string frame;
  };
  const std::vector<Field> fields = {
      {"AB", Bytes("C0 00 AB C0")},    {"c0", Bytes("C0 00 DB DC C0")},
      {"Db", Bytes("C0 00 DB DD C0")}, {"5 ", Bytes("C0 00 05 C0")},
      {"5G", Bytes("C0 00 05 C0")},    {"G5", Bytes("C0 00 00 C0")},
      {"4]", Bytes("C0 00 04 C0")},
  };
  // At 511 the field's first character is the last byte of block one and must be carried; at 510
  // the field just fits, and at 512 it starts block two.
  for (size_t offset = 508; offset <= 515; ++offset) {
    for (const Field& field : fields) {
      const std::string input = "[x]" + std::string(offset - 3, ' ') + field.text + "\r\n";
      const std::string name = "offset " + std::to_string(offset) + " field " + field.text;
      // The input is offset + 4 bytes long, so 512 to 519. At offset 508 it fills the first block
      // exactly, and an empty second block prints 512 again, which is why two counts hold for all
      // offsets.
      ExpectConversion(
          {name.c_str(), input, field.frame, 0, Progress(512) + Progress(input.size())});
    }
  }
}

// The byte at `offset` of the input ends the skipped text, or the frame.
TEST(RunHexpack, BracketsAndCrsAtTheBlockBoundary) {
  for (size_t offset = 508; offset <= 515; ++offset) {
    // A `[` has no meaning to the converter, so this run is plain text to skip up to the `]` at
    // index `offset`.
    const std::string skipped(offset, '[');
    const std::string name = "offset " + std::to_string(offset);
    ExpectConversion({name.c_str(), skipped + "]41\r\n", Bytes("C0 00 41 C0"), 0,
                      Progress(512) + Progress(offset + 5)});
    // One `]`, offset - 3 blanks and two digits make exactly `offset` bytes, which puts the CR at
    // that index. At 510 the second `]` is the last byte of the block, so being inside a frame has
    // to survive into the next one.
    const std::string blanks = "]" + std::string(offset - 3, ' ') + "41";
    ExpectConversion({name.c_str(), blanks + "\r]42\r", Bytes("C0 00 41 C0 C0 00 42 C0"), 0,
                      Progress(512) + Progress(offset + 5)});
  }
}

// A carried byte makes the next read one byte short, so the count after it is 1023.
TEST(RunHexpack, ReadAfterACarryIsOneByteShort) {
  // "A" is byte 511, the last of the first block, and "B" follows in the second. The 600 blanks
  // take the input to 1114 bytes, past 1023, so that the shortened block shows up as a count of
  // its own before the end.
  const std::string input = "]" + std::string(510, ' ') + "AB" + std::string(600, ' ') + "\r";
  ExpectConversion({"carry", input, Bytes("C0 00 AB C0"), 0,
                    Progress(512) + Progress(1023) + Progress(input.size())});
}

TEST(RunHexpack, RefusesBadArguments) {
  const std::vector<std::vector<const char*>> argument_lists = {
      {},
      {"a.log", "b.log"},
      {"-h"},
      {"/?"},
      {"-"},
      {"/a.log"},  // "/a.log" is not there
      {"--"},
      {"--", "a.log", "b.log"},
      {"-h", "--", "a.log"}};
  // a.log exists in each run, so a refusal comes from the form of the command line and not from a
  // missing file. The file count of 1 shows that no output was created.
  for (const auto& args : argument_lists) {
    MemoryIo io;
    io.AddFile("a.log", Line("41"));
    EXPECT_EQ(RunWith(io, args), kStatusBadArguments);
    EXPECT_EQ(io.Stdout(), std::string(kBanner) + std::string(kUsage));
    EXPECT_EQ(io.FileCount(), 1u);
  }
}

// An argument that starts with "/" is a path when it holds a second "/" or names a file that
// is there; after "--" every argument is a path.
TEST(RunHexpack, TakesAbsolutePathsAndNamesAfterTheEndOfTheOptions) {
  struct PathCase {
    std::vector<const char*> args;
    const char* input;
    const char* output;
  };
  // "/0612.LOG" has a single "/" and is accepted only because the file is there. The last case
  // shows that "--" may also follow the path, since it is dropped wherever it first appears.
  const PathCase cases[] = {
      {{"/tmp/caps/0612.LOG"}, "/tmp/caps/0612.LOG", "/tmp/caps/0612.kss"},
      {{"/0612.LOG"}, "/0612.LOG", "/0612.kss"},
      {{"--", "-0612.LOG"}, "-0612.LOG", "-0612.kss"},
      {{"--", "/h"}, "/h", "/h.kss"},
      {{"0612.LOG", "--"}, "0612.LOG", "0612.kss"},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.input);
    MemoryIo io;
    io.AddFile(c.input, Line("41"));
    EXPECT_EQ(RunWith(io, c.args), kStatusDone);
    ASSERT_NE(io.File(c.output), nullptr);
    EXPECT_EQ(*io.File(c.output), Bytes("C0 00 41 C0"));
  }
}

// The message keeps its words; the file and the system's reason follow.
TEST(RunHexpack, ReportsAMissingInput) {
  // The second path holds more than one "/", so it passes as a path and fails at the open instead
  // of bringing up the usage text. The expected reason is strerror's wording, which belongs to the
  // C library.
  for (const char* input : {"x.log", "/no/such/x.log"}) {
    MemoryIo io;
    EXPECT_EQ(RunWith(io, {input}), kStatusInputFailed);
    EXPECT_EQ(io.Stdout(), std::string(kBanner) + " Opening input file " + input +
                               "\nError: Could not open file!\n" + input +
                               ": No such file or directory\n");
    EXPECT_EQ(io.FileCount(), 0u);
  }
}

// The headline is the same as for a missing input; the path on the next line and the status tell
// the two apart.
TEST(RunHexpack, ReportsAnOutputThatCannotBeCreated) {
  MemoryIo io;
  io.AddFile("x.log", Line("41"));
  io.ForbidCreate("x.kss");
  EXPECT_EQ(RunWith(io, {"x.log"}), kStatusOutputFailed);
  EXPECT_EQ(io.Stdout(), std::string(kBanner) + std::string(kOpened) +
                             "Error: Could not open file!\nx.kss: Permission denied\n");
}

TEST(RunHexpack, NamesTheOutputAfterTheInput) {
  MemoryIo io;
  io.AddFile("C:\\DATA\\0612.LOG", Line("41"));
  EXPECT_EQ(RunWith(io, {"C:\\DATA\\0612.LOG"}), kStatusDone);
  ASSERT_NE(io.File("C:\\DATA\\0612.kss"), nullptr);
  EXPECT_EQ(*io.File("C:\\DATA\\0612.kss"), Bytes("C0 00 41 C0"));
}

// A capture given as input would be truncated by creating its own output.
TEST(RunHexpack, NeverOverwritesItsInput) {
  // These are refused for their extension alone, in any letter case, before SameFile is asked.
  // Only the last extension counts, so "x.log.kss" is a capture too.
  for (const char* input : {"x.kss", "x.KSS", "dir.log/x.Kss", "x.log.kss"}) {
    SCOPED_TRACE(input);
    MemoryIo io;
    const std::string capture = Bytes("C0 00 41 C0");
    io.AddFile(input, capture);
    EXPECT_EQ(RunWith(io, {input}), kStatusOutputFailed);
    EXPECT_TRUE(io.Stdout().ends_with("Error: Output file would overwrite the input file!\n"));
    EXPECT_EQ(*io.File(input), capture);
    EXPECT_EQ(io.FileCount(), 1u);
  }
}

// x.log has no capture extension, so this refusal rests on SameFile, which has to see through the
// link.
TEST(RunHexpack, NeverOverwritesAnInputThatTheOutputNameLinksTo) {
  MemoryIo io;
  io.AddFile("x.log", Line("41"));
  io.AddLink("x.kss", "x.log");
  EXPECT_EQ(RunWith(io, {"x.log"}), kStatusOutputFailed);
  EXPECT_EQ(io.Stdout(), std::string(kBanner) + std::string(kOpened) +
                             "Error: Output file would overwrite the input file!\n");
  EXPECT_EQ(*io.File("x.log"), Line("41"));
}

TEST(RunHexpack, ReportsAFailedWriteAndStops) {
  MemoryIo io;
  io.AddFile("x.log", Line("41") + Line("42") + Line("43"));
  // One write succeeds and the next fails. As each frame is one write, only the frame for 41
  // reaches the file.
  io.FailWrites(1, ENOSPC);
  EXPECT_EQ(RunWith(io, {"x.log"}), kStatusOutputFailed);
  // The three 30-byte lines lie in one block, which is counted before it is walked, so the count
  // is 90 although the second frame failed.
  EXPECT_EQ(io.Stdout(), std::string(kBanner) + std::string(kOpened) + Progress(90) +
                             "\nError: Could not write output file x.kss: No space left on "
                             "device\n");
  EXPECT_EQ(*io.File("x.kss"), Bytes("C0 00 41 C0"));
}

TEST(RunHexpack, ReportsAFailedClose) {
  MemoryIo io;
  io.AddFile("x.log", Line("41"));
  // The frame itself is written without error here; a failure that first appears at the close must
  // still turn the run into a failed one.
  io.FailClose(EIO);
  EXPECT_EQ(RunWith(io, {"x.log"}), kStatusOutputFailed);
  EXPECT_TRUE(io.Stdout().ends_with(Progress(30) +
                                    "\nError: Could not write output file x.kss: Input/output "
                                    "error\n"));
}

// ESC stops after the block in which it was checked; the open frame is closed and written.
TEST(RunHexpack, EscStopsAfterTheCurrentBlock) {
  const std::string first_block = "]" + std::string(507, ' ') + "4142";  // 512 bytes
  MemoryIo io;
  // 43 and 44 would continue the same frame in block two, so their absence from the capture shows
  // that the block was never walked.
  io.AddFile("x.log", first_block + "4344\r\n" + Line("45"));
  io.PressEscAtCheck(1);
  EXPECT_EQ(RunWith(io, {"x.log"}), kStatusDone);
  EXPECT_EQ(*io.File("x.kss"), Bytes("C0 00 41 42 C0"));
  EXPECT_EQ(io.Stdout(), std::string(kBanner) + std::string(kOpened) + Progress(512) + "\n");
}

}  // namespace
}  // namespace hexpack
