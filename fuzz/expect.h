// How a harness fails a property: a line that names it, which the run's summary counts apart
// from crashes, then an abort, which libFuzzer takes as a finding and saves the input of.
#ifndef FUZZ_EXPECT_H_
#define FUZZ_EXPECT_H_

#include <cstdio>
#include <cstdlib>

namespace fuzz {

inline void Expect(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "PROPERTY FAILED: %s\n", property);
  std::abort();
}

}  // namespace fuzz

#endif  // FUZZ_EXPECT_H_
