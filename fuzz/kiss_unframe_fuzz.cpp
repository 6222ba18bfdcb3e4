// KissUnframe on any span of up to 16384 bytes, against a byte-by-byte reading of the
// unframing rule. The span and the destination are heap blocks of exactly their sizes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/expect.h"
#include "statmon/kiss.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes UnframePlainly(const Bytes& span) {
  Bytes out;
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) size = 16384;
  const Bytes span(data, data + size);
  const int room = size >= 2 ? static_cast<int>(size) - 2 : 0;
  uint8_t* destination = new uint8_t[static_cast<size_t>(room)];
  uint8_t* copy = new uint8_t[size];
  if (size > 0) std::memcpy(copy, data, size);
  const int16_t n = statmon::KissUnframe(destination, copy, static_cast<int16_t>(size));
  const Bytes expected = UnframePlainly(span);
  fuzz::Expect(n >= 0 && n <= room && Bytes(destination, destination + n) == expected,
               "the content is the plain reading's");
  fuzz::Expect(size == 0 || std::memcmp(copy, data, size) == 0, "the span is only read");

  // Framing the result and unframing it again gives it back.
  Bytes framed(static_cast<size_t>(statmon::KissFramedSize(n)));
  const int framed_size = statmon::KissFrame(framed.data(), destination, n);
  Bytes again(static_cast<size_t>(framed_size));
  fuzz::Expect(
      statmon::KissUnframe(again.data(), framed.data(), static_cast<int16_t>(framed_size)) == n &&
          std::memcmp(again.data(), destination, static_cast<size_t>(n)) == 0,
      "framed and unframed again, the content comes back");
  delete[] copy;
  delete[] destination;
  return 0;
}
