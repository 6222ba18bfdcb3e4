#include "hexpack/hex_fields.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#define HEXPACK_HAVE_SSSE3 1
#endif

namespace hexpack {
namespace {

constexpr int HexDigit(unsigned c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

// The value of each character as a hexadecimal digit, 0xFF for none: small enough to stay in
// the nearest cache, where a table of character pairs would not.
const uint8_t* DigitValues() {
  static const std::array<uint8_t, 256> table = [] {
    std::array<uint8_t, 256> values;
    for (unsigned c = 0; c < values.size(); ++c) {
      const int digit = HexDigit(c);
      values[c] = digit < 0 ? 0xFF : static_cast<uint8_t>(digit);
    }
    return values;
  }();
  return table.data();
}

template <size_t kStep>
FieldsRead ReadOneByOne(const uint8_t* in, size_t size, uint8_t* out) {
  const uint8_t* digits = DigitValues();
  size_t fields = 0;
  for (size_t p = 0; size - p >= kStep; p += kStep, ++fields) {
    if (kStep == 3 && in[p] != ' ') break;
    const uint8_t high = digits[in[p + kStep - 2]];
    const uint8_t low = digits[in[p + kStep - 1]];
    if ((high | low) > 0x0F) break;
    out = PutEscaped(out, static_cast<uint8_t>(high << 4 | low));
  }
  return {fields, out};
}

#ifdef HEXPACK_HAVE_SSSE3

// For character `offset` of sixteen fields of three characters: the lane of each of three
// 16-byte loads that holds it, -1 where the load holds none of them (a shuffle then gives 0).
using Lanes = std::array<std::array<int8_t, 16>, 3>;

constexpr Lanes MakeLanes(int offset) {
  Lanes lanes{};
  for (int field = 0; field < 16; ++field) {
    const int at = 3 * field + offset;
    for (int load = 0; load < 3; ++load)
      lanes[load][field] = static_cast<int8_t>(at / 16 == load ? at % 16 : -1);
  }
  return lanes;
}

alignas(16) constexpr Lanes kBlankLanes = MakeLanes(0);
alignas(16) constexpr Lanes kHighLanes = MakeLanes(1);
alignas(16) constexpr Lanes kLowLanes = MakeLanes(2);

struct Gather {
  __m128i from[3];
};

__attribute__((target("ssse3"))) inline Gather LoadGather(const Lanes& lanes) {
  Gather gather;
  for (int load = 0; load < 3; ++load)
    gather.from[load] = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes[load].data()));
  return gather;
}

__attribute__((target("ssse3"))) inline __m128i Collect(const __m128i loads[3],
                                                        const Gather& gather) {
  return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(loads[0], gather.from[0]),
                                   _mm_shuffle_epi8(loads[1], gather.from[1])),
                      _mm_shuffle_epi8(loads[2], gather.from[2]));
}

// The values of sixteen hexadecimal digits; *valid gets all ones in the lanes that hold one.
__attribute__((target("ssse3"))) inline __m128i DigitLanes(__m128i chars, __m128i* valid) {
  const __m128i decimal = _mm_sub_epi8(chars, _mm_set1_epi8('0'));
  const __m128i is_decimal = _mm_cmpeq_epi8(_mm_min_epu8(decimal, _mm_set1_epi8(9)), decimal);
  // Letters of either case, folded to lower case; nothing else folds onto a to f.
  const __m128i letter = _mm_sub_epi8(_mm_or_si128(chars, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
  const __m128i is_letter = _mm_cmpeq_epi8(_mm_min_epu8(letter, _mm_set1_epi8(5)), letter);
  *valid = _mm_or_si128(is_decimal, is_letter);
  return _mm_or_si128(_mm_and_si128(is_decimal, decimal),
                      _mm_and_si128(is_letter, _mm_add_epi8(letter, _mm_set1_epi8(10))));
}

struct Gathers {
  Gather blanks, highs, lows;
};

// Up to `most` (1 to 16) fields from in[0, 48): how many of them, from the first, are fields,
// and their bytes written from out on (sixteen are stored there all the same when none needs an
// escape).
__attribute__((target("ssse3"))) inline FieldsRead ReadSixteen(const Gathers& gathers,
                                                               const uint8_t* in, unsigned most,
                                                               uint8_t* out) {
  const __m128i loads[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)),
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16)),
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 32))};
  __m128i high_valid, low_valid;
  const __m128i high = DigitLanes(Collect(loads, gathers.highs), &high_valid);
  const __m128i low = DigitLanes(Collect(loads, gathers.lows), &low_valid);
  // Each value is below 16, so the shift stays within its byte.
  const __m128i bytes = _mm_or_si128(_mm_slli_epi16(high, 4), low);
  const __m128i fields =
      _mm_and_si128(_mm_and_si128(high_valid, low_valid),
                    _mm_cmpeq_epi8(Collect(loads, gathers.blanks), _mm_set1_epi8(' ')));
  // The lowest lane that is no field, or `most`.
  const unsigned lanes = (1u << most) - 1;
  const unsigned good = static_cast<unsigned>(_mm_movemask_epi8(fields)) & lanes;
  const auto count = static_cast<size_t>(__builtin_ctz(~good));
  const unsigned escapes = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
                               _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(kFend))),
                               _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(kFesc)))))) &
                           ((1u << count) - 1);
  if (escapes == 0) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
    return {count, out + count};
  }
  // Without a branch for each byte, whose outcome is as random as the data: the second byte
  // of an escape is written behind every byte and kept only after an escape.
  alignas(16) uint8_t values[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(values), bytes);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t value = values[i];
    const bool escape = value == kFend || value == kFesc;
    out[0] = escape ? kFesc : value;
    out[1] = value == kFend ? kTfend : kTfesc;
    out += escape ? 2 : 1;
  }
  return {count, out};
}

__attribute__((target("ssse3"))) FieldsRead ReadSixteenAtATime(const uint8_t* in, size_t size,
                                                               uint8_t* out) {
  if (size < 3 || in[0] != ' ') return {0, out};  // how most calls after the first of a run end
  const Gathers gathers = {LoadGather(kBlankLanes), LoadGather(kHighLanes), LoadGather(kLowLanes)};
  size_t fields = 0;
  for (size_t p = 0; size - p >= 3; p += 48) {
    const auto most = static_cast<unsigned>(std::min<size_t>(16, (size - p) / 3));
    const FieldsRead group = ReadSixteen(gathers, in + p, most, out);
    fields += group.fields;
    out = group.out;
    if (group.fields < 16) break;
  }
  return {fields, out};
}

#endif  // HEXPACK_HAVE_SSSE3

}  // namespace

FieldsRead ReadBlankedFieldsOneByOne(const uint8_t* in, size_t size, uint8_t* out) {
  return ReadOneByOne<3>(in, size, out);
}

FieldReader VectorBlankedFieldReader() {
#ifdef HEXPACK_HAVE_SSSE3
  if (__builtin_cpu_supports("ssse3")) return ReadSixteenAtATime;
#endif
  return nullptr;
}

FieldReader BlankedFieldReader() {
  const FieldReader vector = VectorBlankedFieldReader();
  return vector != nullptr ? vector : ReadBlankedFieldsOneByOne;
}

FieldsRead ReadBareFields(const uint8_t* in, size_t size, uint8_t* out) {
  return ReadOneByOne<2>(in, size, out);
}

}  // namespace hexpack
