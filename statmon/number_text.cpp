/*
 * Converts between decimal text and single-precision floats, within a given width if asked. The
 * scanner is fed one character at a time and gathers sign, significant digits, a decimal shift and
 * an exponent, from which Value rebuilds a plain text for strtof. ParseDecimal runs it over a
 * whole text. FormatWithin closes the loop: it reads its own shortened candidates back through
 * ParseDecimal to find the one nearest the value. The formatters write zero-terminated text into a
 * buffer the caller sizes to kNumberTextSize.
 */
#include "statmon/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "statmon/texts.h"

namespace statmon {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Beyond this a decimal exponent overflows or underflows any single, whatever the digits.
constexpr int64_t kExponentLimit = 100000;

// Applied after each exponent digit, so a long run of digits cannot overflow the integer.
int64_t Clamped(int64_t value) {
  return value > kExponentLimit    ? kExponentLimit
         : value < -kExponentLimit ? -kExponentLimit
                                   : value;
}

}  // namespace

// Returns false, consuming nothing, for a character that cannot continue the number.
// number_length_ trails taken_ while the text so far ends in an unfinished part: after "5e+" three
// characters are taken, but the number is still "5", of length 1.
bool DecimalScanner::Take(char c) {
  if (part_ == Part::kSign) {
    part_ = Part::kInteger;
    if (c == '+' || c == '-') {
      negative_ = c == '-';
      ++taken_;
      return true;
    }
  }
  // An exponent needs a digit before it, so "e5" and ".e5" are refused.
  const bool exponent_mark = (c == 'e' || c == 'E') && any_digit_;
  switch (part_) {
    case Part::kInteger:
    case Part::kFraction:
      if (IsDigit(c)) {
        TakeDigit(c, part_ == Part::kFraction);
        any_digit_ = true;
        number_length_ = ++taken_;
        return true;
      }
      if (c == '.' && part_ == Part::kInteger) {
        part_ = Part::kFraction;
        ++taken_;
        if (any_digit_) number_length_ = taken_;  // "5." is a number, "." is not
        return true;
      }
      if (!exponent_mark) return false;
      part_ = Part::kExponentMark;
      ++taken_;
      return true;
    case Part::kExponentMark:
      if (c == '+' || c == '-') {
        exponent_negative_ = c == '-';
        part_ = Part::kExponentSign;
        ++taken_;
        return true;
      }
      [[fallthrough]];
    case Part::kExponentSign:
    case Part::kExponent:
      if (!IsDigit(c)) return false;
      part_ = Part::kExponent;
      exponent_ = Clamped(exponent_ * 10 + (c - '0'));
      exponent_digit_ = true;
      number_length_ = ++taken_;
      return true;
    case Part::kSign:
      break;
  }
  return false;
}

// Keeps the value as an integer times a power of ten: "0.0012" leaves the digits 12 and a shift of
// -4.
void DecimalScanner::TakeDigit(char c, bool in_fraction) {
  if (digit_count_ == 0 && c == '0') {  // a leading zero only moves the point
    if (in_fraction) --point_shift_;
    return;
  }
  if (digit_count_ < kKeptDigits) {
    digits_[digit_count_++] = c;
    if (in_fraction) --point_shift_;
    return;
  }
  // Digits beyond those kept cannot change the nearest single, except to break a tie, which
  // a sticky 1 in their place does just as well.
  dropped_nonzero_ = dropped_nonzero_ || c != '0';
  // A dropped integer digit still multiplies the value by ten; a dropped fraction digit changes no
  // place.
  if (!in_fraction) point_shift_ = Clamped(point_shift_ + 1);
}

bool DecimalScanner::Value(float* value) const {
  if (number_length_ == 0) return false;
  // No significant digit means zero whatever the exponent; the sign is kept.
  if (digit_count_ == 0) {
    *value = negative_ ? -0.0f : 0.0f;
    return true;
  }
  int64_t exponent = point_shift_ + (exponent_negative_ ? -exponent_ : exponent_);
  char text[kKeptDigits + 32];
  int length = 0;
  if (negative_) text[length++] = '-';
  for (int i = 0; i < digit_count_; ++i) text[length++] = digits_[i];
  if (dropped_nonzero_) {
    text[length++] = '1';
    // The appended 1 makes the integer one place longer, so the exponent drops by one to
    // compensate.
    --exponent;
  }
  std::snprintf(text + length, sizeof text - static_cast<size_t>(length), "e%lld",
                static_cast<long long>(Clamped(exponent)));
  // The text has no decimal point, so the locale's point character does not matter.
  const float result = std::strtof(text, nullptr);
  // Overflow is refused, while a value too small for a single is accepted as strtof rounds it.
  if (std::isinf(result)) return false;
  *value = result;
  return true;
}

bool ParseDecimal(std::string_view text, float* value) {
  DecimalScanner scanner;
  for (char c : text)
    if (!scanner.Take(c)) return false;
  // Rejects texts the scanner took but that end unfinished, such as "5e". Empty text passes here
  // and is refused by Value.
  if (scanner.NumberLength() != static_cast<int>(text.size())) return false;
  return scanner.Value(value);
}

int FormatShortest(float value, char* out) {
  const std::to_chars_result end = std::to_chars(out, out + kNumberTextSize - 1, value);
  *end.ptr = '\0';
  return static_cast<int>(end.ptr - out);
}

namespace {

// text (length characters, zero-terminated) with its exponent as short as a reader takes it:
// no plus sign and no leading zeros, "1.5e-07" as "1.5e-7" and "3.4e+38" as "3.4e38".
// Returns the new length.
int CompactExponent(char* text, int length) {
  char* const mark = std::strchr(text, 'e');
  if (mark == nullptr) return length;
  char* to = mark + 1;
  const char* from = to;
  if (*from == '+') ++from;
  if (*from == '-') *to++ = *from++;
  while (*from == '0' && from[1] != '\0') ++from;
  while (*from != '\0') *to++ = *from++;
  *to = '\0';
  return static_cast<int>(to - text);
}

}  // namespace

// If no candidate fits, out keeps the shortest exact text and the returned length exceeds width,
// so the caller must compare the two.
int FormatWithin(float value, int width, char* out) {
  int length = FormatShortest(value, out);
  if (length <= width || !std::isfinite(value)) return length;
  double best_error = INFINITY;
  char candidate[kNumberTextSize];
  for (const char* format : {Text(txt::kNumberGeneralFormat), Text(txt::kNumberExponentFormat)}) {
    for (int precision = 9; precision >= 0; --precision) {
      int n =
          std::snprintf(candidate, sizeof candidate, format, precision, static_cast<double>(value));
      if (n <= 0 || n >= kNumberTextSize) continue;
      n = CompactExponent(candidate, n);
      float back = 0;
      // Rounding up can leave the range of a single: 3.4028235e38 cut to "3.403e38" does not parse
      // and is passed over.
      if (n > width || !ParseDecimal(std::string_view(candidate, n), &back)) continue;
      // Of two texts that read back equally near, the shorter.
      const double error = std::fabs(static_cast<double>(back) - static_cast<double>(value));
      if (error < best_error || (error == best_error && n < length)) {
        best_error = error;
        std::memcpy(out, candidate, static_cast<size_t>(n) + 1);
        length = n;
      }
    }
  }
  return length;
}

// Gives the first precision that fits, counting down from digits, without compacting the exponent.
// If even one digit is too wide, that text is returned anyway. digits must be at least 1, or out
// is not written.
int FormatRounded(float value, int digits, int width, char* out) {
  int length = 0;
  for (int precision = digits; precision >= 1; --precision) {
    length = std::snprintf(out, kNumberTextSize, Text(txt::kNumberGeneralFormat), precision,
                           static_cast<double>(value));
    if (length <= width) break;
  }
  return length;
}

}  // namespace statmon
