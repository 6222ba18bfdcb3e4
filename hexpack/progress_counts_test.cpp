#include "hexpack/progress_counts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hexpack/memory_io.h"

namespace hexpack {
namespace {

// Counts a block apart, across the places where a digit is carried or added, then jumps.
TEST(ProgressCounts, PrintsEveryCountInDecimal) {
  const std::vector<uint64_t> counts = {
      0,      511,     1000,    1511,    1999,     2510,      9999, 10510,
      999999, 1000510, 1000510, 1001021, 99999999, 100000511, 5,    18446744073709551615u};
  const std::string expected =
      "\r0\r511\r1000\r1511\r1999\r2510\r9999\r10510\r999999\r1000510\r1000510\r1001021"
      "\r99999999\r100000511\r5\r18446744073709551615";
  MemoryIo console;
  ProgressCounts progress(console);
  for (const uint64_t count : counts) progress.Note(count);
  EXPECT_EQ(console.Stdout(), "");
  progress.Print();
  EXPECT_EQ(console.Stdout(), expected);
  progress.Print();  // nothing new
  EXPECT_EQ(console.Stdout(), expected);
}

}  // namespace
}  // namespace hexpack
