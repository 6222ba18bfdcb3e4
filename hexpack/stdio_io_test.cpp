/*
 * Checks file reading, buffered writing, core counting and file identity against the real
 * operating system. The file tests write into a temporary directory, drive the source or sink as a
 * caller would, and compare what comes back. The output tests read the file only after Close,
 * because until then bytes may still sit in the sink's buffer or with its writer thread. Their
 * sizes are chosen around that 2 MiB buffer.
 */
#include "hexpack/stdio_io.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "hexpack/test_support.h"

namespace hexpack {
namespace {

using testing::ReadFile;
using testing::ScopedTempDir;
using testing::WriteFile;

TEST(FileInput, ReadsToTheEndWithAShortRead) {
  ScopedTempDir dir;
  WriteFile(dir / "x.log", "abcdef");
  auto input = OpenFileInput(dir / "x.log");
  ASSERT_NE(input, nullptr);
  uint8_t buffer[4];
  EXPECT_EQ(input->Read(buffer, 4), 4u);
  // Only two of the six bytes are left; a short count is not an error, and the next read gives 0
  // for the end.
  EXPECT_EQ(input->Read(buffer, 4), 2u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 2), "ef");
  EXPECT_EQ(input->Read(buffer, 4), 0u);
}

TEST(FileInput, RefusesMissingFilesAndDirectories) {
  ScopedTempDir dir;
  // Opening a directory for reading can succeed on Linux, so the refusal has to come from the
  // fstat check after fopen.
  std::filesystem::create_directory(dir / "d.log");
  EXPECT_EQ(OpenFileInput(dir / "missing.log"), nullptr);
  EXPECT_EQ(OpenFileInput(dir / "d.log"), nullptr);
}

TEST(FileOutput, TruncatesAndWrites) {
  ScopedTempDir dir;
  WriteFile(dir / "x.kss", "old contents");
  auto output = CreateFileOutput(dir / "x.kss");
  ASSERT_NE(output, nullptr);
  const uint8_t frame[] = {0xC0, 0x00, 0x41, 0xC0};
  EXPECT_EQ(output->Write(frame, sizeof frame), 0);
  EXPECT_EQ(output->Close(), 0);
  // The length is given because the frame holds a zero byte, at which a plain C string would end
  // after one character.
  EXPECT_EQ(ReadFile(dir / "x.kss"), std::string("\xC0\x00\x41\xC0", 4));
  EXPECT_EQ(CreateFileOutput(dir / "no-such-dir" / "x.kss"), nullptr);
}

// Frames gather in the output's buffer and go out in order, also those larger than it.
TEST(FileOutput, WritesSmallAndLargeFramesInOrder) {
  ScopedTempDir dir;
  auto output = CreateFileOutput(dir / "x.kss");
  ASSERT_NE(output, nullptr);
  std::string expected;
  const size_t sizes[] = {100, 1 << 18, 70000, 300000, 5, (1 << 18) - 105, 1};
  for (size_t i = 0; i < std::size(sizes); ++i) {
    // A letter for each frame makes a swapped or lost one show in the comparison.
    const std::string frame(sizes[i], static_cast<char>('a' + i));
    EXPECT_EQ(output->Write(reinterpret_cast<const uint8_t*>(frame.data()), frame.size()), 0);
    expected += frame;
  }
  EXPECT_EQ(output->Close(), 0);
  EXPECT_EQ(ReadFile(dir / "x.kss"), expected);
}

// Many bufferfuls go out while the next fills: small frames across every buffer's end, and
// frames of about a buffer and more between them, all in order.
TEST(FileOutput, KeepsTheOrderAcrossManyBufferfuls) {
  ScopedTempDir dir;
  auto output = CreateFileOutput(dir / "x.kss");
  ASSERT_NE(output, nullptr);
  std::string expected;
  const auto write = [&](size_t size, char fill) {
    const std::string frame(size, fill);
    EXPECT_EQ(output->Write(reinterpret_cast<const uint8_t*>(frame.data()), frame.size()), 0);
    expected += frame;
  };
  constexpr size_t kMiB = size_t{1} << 20;
  // About 9.3 million bytes, so the buffer is handed over several times; the varying size moves
  // the place where a frame no longer fits.
  for (int i = 0; i < 12000; ++i) write(777 + i % 5, static_cast<char>('a' + i % 26));
  for (const size_t size :
       {3 * kMiB, kMiB, kMiB + kMiB / 2, size_t{100}, 2 * kMiB - 50, 2 * kMiB, 2 * kMiB + 1}) {
    write(size, static_cast<char>('A' + size % 26));
    // Leaves bytes in the buffer, so that a following frame of 2 MiB or more, which bypasses it,
    // must first wait until they are written.
    write(13, '#');
  }
  EXPECT_EQ(output->Close(), 0);
  EXPECT_EQ(ReadFile(dir / "x.kss"), expected);
}

// Frames handed over a batch at a time keep their order whether a batch fits the buffer or not.
TEST(FileOutput, WritesBatchesOfFramesInOrder) {
  ScopedTempDir dir;
  auto output = CreateFileOutput(dir / "x.kss");
  ASSERT_NE(output, nullptr);
  std::string data;
  std::vector<size_t> ends;
  for (size_t i = 0; data.size() < (size_t{7} << 20); ++i) {
    data += std::string(100 + i * 7919 % 90000, static_cast<char>('a' + i % 26));
    ends.push_back(data.size());
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
  size_t from = 0;
  // Batch sizes run 1, 3, 9, 10, 13, 5 and so on. 17 is prime, so the remainder never becomes 0,
  // which would keep the loop from advancing.
  for (size_t first = 0, batch = 1; first < ends.size(); first += batch, batch = batch * 3 % 17) {
    const size_t count = std::min(batch, ends.size() - first);
    // The ends are offsets into the whole data, not into the batch, so `from` must carry the end
    // of the previous batch.
    EXPECT_EQ(output->WriteFrames(bytes, from, &ends[first], count), 0);
    from = ends[first + count - 1];
  }
  EXPECT_EQ(output->Close(), 0);
  EXPECT_EQ(ReadFile(dir / "x.kss"), data);
}

// A full device fails when the buffer goes out: at the close for a little, at a write for a lot.
TEST(FileOutput, ReportsAFullDevice) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  auto small = CreateFileOutput("/dev/full");
  ASSERT_NE(small, nullptr);
  // Twice the buffer size: written whole, it goes straight to the file and Write itself returns
  // the error.
  const std::vector<uint8_t> bytes(4 << 20, 0x41);
  EXPECT_EQ(small->Write(bytes.data(), 10), 0);
  // The ten bytes were only copied by Write; Close hands them to the writer thread and waits for
  // its error.
  EXPECT_EQ(small->Close(), ENOSPC);

  auto large = CreateFileOutput("/dev/full");
  ASSERT_NE(large, nullptr);
  EXPECT_EQ(large->Write(bytes.data(), bytes.size()), ENOSPC);
  large->Close();
}

// The cores are those the program may run on, not all the processor has.
TEST(StdioIo, CountsTheCoresItMayRunOn) {
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  StdioIo io;
  EXPECT_EQ(io.Cores(), static_cast<size_t>(CPU_COUNT(&before)));
  // Core 0 may not be among the allowed ones, so the first that is gets picked.
  int first = 0;
  while (!CPU_ISSET(first, &before)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(io.Cores(), 1u);
  // The affinity outlives the test, and later tests on this thread would otherwise stay on one
  // core.
  ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
}

TEST(SameFileOnDisk, FollowsLinks) {
  ScopedTempDir dir;
  WriteFile(dir / "x.log", "a");
  // Same contents as x.log, so only device and inode can tell the two apart.
  WriteFile(dir / "y.log", "a");
  std::filesystem::create_hard_link(dir / "x.log", dir / "hard.kss");
  std::filesystem::create_symlink(dir / "x.log", dir / "soft.kss");
  EXPECT_TRUE(SameFileOnDisk(dir / "x.log", dir / "x.log"));
  EXPECT_TRUE(SameFileOnDisk(dir / "x.log", dir / "hard.kss"));
  EXPECT_TRUE(SameFileOnDisk(dir / "x.log", dir / "soft.kss"));
  EXPECT_FALSE(SameFileOnDisk(dir / "x.log", dir / "y.log"));
  EXPECT_FALSE(SameFileOnDisk(dir / "x.log", dir / "missing.kss"));
  // Equal paths are not enough: stat must find a file.
  EXPECT_FALSE(SameFileOnDisk(dir / "missing.log", dir / "missing.log"));
}

}  // namespace
}  // namespace hexpack
