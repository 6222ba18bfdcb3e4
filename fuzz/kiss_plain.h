// The KISS unframing rule read plainly, a byte at a time, for the harnesses to check against:
// from the first FEND followed by 0x00, the content up to the next FEND that no FESC takes;
// FESC TFESC is 0xDB, FESC and anything else (or nothing) 0xC0.
#ifndef FUZZ_KISS_PLAIN_H_
#define FUZZ_KISS_PLAIN_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz {

inline std::vector<uint8_t> UnframePlainly(const std::vector<uint8_t>& span) {
  std::vector<uint8_t> out;
  size_t i = 0;
  while (i < span.size() && !(span[i] == 0xC0 && i + 1 < span.size() && span[i + 1] == 0x00)) ++i;
  if (i >= span.size()) return out;
  for (i += 2; i < span.size(); ++i) {
    if (span[i] == 0xC0) break;
    if (span[i] != 0xDB) {
      out.push_back(span[i]);
      continue;
    }
    out.push_back(i + 1 < span.size() && span[i + 1] == 0xDD ? 0xDB : 0xC0);
    ++i;
  }
  return out;
}

}  // namespace fuzz

#endif  // FUZZ_KISS_PLAIN_H_
