// KissUnframe on any span of up to 16384 bytes, against a byte-by-byte reading of the
// unframing rule. The span and the destination are heap blocks of exactly their sizes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/kiss.h"
#include "fuzz/expect.h"
#include "fuzz/kiss_plain.h"

using Bytes = std::vector<uint8_t>;
using fuzz::UnframePlainly;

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
