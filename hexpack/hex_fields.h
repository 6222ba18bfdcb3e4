// Runs of byte fields in the two layouts that logs hold: " XY", a blank and two hexadecimal
// digits (as the monitor writes them), and "XY" alone. The readers take fields as long as each
// is two hexadecimal digits of either case and stop at the first other one, which the
// converter's general walk takes. They write the bytes as a KISS frame holds them: C0 as DB DC,
// DB as DB DD, every other byte as it is.
#ifndef HEXPACK_HEX_FIELDS_H_
#define HEXPACK_HEX_FIELDS_H_

#include <cstddef>
#include <cstdint>

namespace hexpack {

inline constexpr uint8_t kFend = 0xC0;
inline constexpr uint8_t kFesc = 0xDB;
inline constexpr uint8_t kTfend = 0xDC;
inline constexpr uint8_t kTfesc = 0xDD;

// Puts value at out as a frame holds it; returns the end.
inline uint8_t* PutEscaped(uint8_t* out, uint8_t value) {
  if (value == kFend || value == kFesc) [[unlikely]] {
    *out++ = kFesc;
    *out++ = value == kFend ? kTfend : kTfesc;
  } else {
    *out++ = value;
  }
  return out;
}

struct FieldsRead {
  size_t fields;  // how many were read
  uint8_t* out;   // the end of what was written
};

// Reads from in[0, size) and writes from out on. The readers may look at up to kFieldsPastEnd
// bytes behind in + size (what they hold does not matter) and write as many behind what they
// give, so both must be there: out needs room for size + kFieldsPastEnd bytes.
inline constexpr size_t kFieldsPastEnd = 48;
using FieldReader = FieldsRead (*)(const uint8_t* in, size_t size, uint8_t* out);

// The reader of " XY" fields from in[0, size), three characters each: the fastest way this
// processor has.
FieldReader BlankedFieldReader();
// "XY" fields, two characters each.
FieldsRead ReadBareFields(const uint8_t* in, size_t size, uint8_t* out);

// The ways BlankedFieldReader can take, for the tests: one field at a time, and sixteen at a
// time with the processor's vector instructions (nullptr where it has none to do so).
FieldsRead ReadBlankedFieldsOneByOne(const uint8_t* in, size_t size, uint8_t* out);
FieldReader VectorBlankedFieldReader();

}  // namespace hexpack

#endif  // HEXPACK_HEX_FIELDS_H_
