#include "core/number_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/texts.h"

namespace statmon {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Beyond this a decimal exponent overflows or underflows any single, whatever the digits.
constexpr int64_t kExponentLimit = 100000;

int64_t Clamped(int64_t value) {
  return value > kExponentLimit    ? kExponentLimit
         : value < -kExponentLimit ? -kExponentLimit
                                   : value;
}

}  // namespace

bool DecimalScanner::Take(char c) {
  if (part_ == Part::kSign) {
    part_ = Part::kInteger;
    if (c == '+' || c == '-') {
      negative_ = c == '-';
      ++taken_;
      return true;
    }
  }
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
  if (!in_fraction) point_shift_ = Clamped(point_shift_ + 1);
}

bool DecimalScanner::Value(float* value) const {
  if (number_length_ == 0) return false;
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
    --exponent;
  }
  std::snprintf(text + length, sizeof text - static_cast<size_t>(length), "e%lld",
                static_cast<long long>(Clamped(exponent)));
  const float result = std::strtof(text, nullptr);
  if (std::isinf(result)) return false;
  *value = result;
  return true;
}

bool ParseDecimal(std::string_view text, float* value) {
  DecimalScanner scanner;
  for (char c : text)
    if (!scanner.Take(c)) return false;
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

namespace {

constexpr int kMostDecimals = 45;  // a step of the smallest subnormal

// The fewest decimals d at which one step shows: 10^-d, as the single that stands for it, is
// not above step (so a step of 0.01f, a little below 0.01, resolves 2 decimals).
int ResolvedDecimals(float step) {
  static const auto powers = [] {
    std::array<float, kMostDecimals + 1> tenths{};
    for (int d = 0; d <= kMostDecimals; ++d) {
      char text[8];
      std::snprintf(text, sizeof text, "1e-%d", d);
      tenths[static_cast<size_t>(d)] = std::strtof(text, nullptr);
    }
    return tenths;
  }();
  const float size = std::fabs(step);
  int decimals = 0;
  while (decimals < kMostDecimals && powers[static_cast<size_t>(decimals)] > size) ++decimals;
  return decimals;
}

// Trailing zeros of the fraction of text (up to its exponent, if any) and then a bare point
// taken away. Returns the new length.
int WithoutTrailingZeros(char* text, int length) {
  char* const point = std::strchr(text, '.');
  if (point == nullptr) return length;
  char* const exponent = std::strchr(point, 'e');
  char* end = exponent != nullptr ? exponent : text + length;
  char* kept = end;
  while (kept[-1] == '0') --kept;
  if (kept[-1] == '.') --kept;
  const size_t tail = std::strlen(end);
  std::memmove(kept, end, tail + 1);
  return static_cast<int>(kept - text) + static_cast<int>(tail);
}

}  // namespace

int FormatResolved(float value, float step, int width, char* out) {
  if (!std::isfinite(value)) return FormatShortest(value, out);
  const int decimals = ResolvedDecimals(step);
  const double v = value;
  // Plain digits: as many of the decimals as fit. place is the power of ten of the last digit.
  char plain[kNumberTextSize];
  int plain_length = 0;
  int plain_place = INT_MAX;
  for (int k = std::min(decimals, width); k >= 0 && plain_place == INT_MAX; --k) {
    plain_length = std::snprintf(plain, sizeof plain, Text(txt::kNumberFixedFormat), k, v);
    if (plain_length > 0 && plain_length <= width) plain_place = -k;
  }
  // With an exponent: the most digits that fit, none finer than the decimals. Plain digits
  // with all the decimals are as fine as that can be, and win a tie: no need to look then.
  char exponent[kNumberTextSize];
  int exponent_length = 0;
  int exponent_place = INT_MAX;
  const bool plain_resolves = plain_place == -decimals;
  // "d." and "e+XX" take six characters, so more than width - 6 digits never fit.
  for (int p = std::max(width - 6, 0); !plain_resolves && p >= 0 && exponent_place == INT_MAX;
       --p) {
    exponent_length =
        std::snprintf(exponent, sizeof exponent, Text(txt::kNumberExponentFormat), p, v);
    if (exponent_length <= 0 || exponent_length > width) continue;
    const int place = std::atoi(std::strchr(exponent, 'e') + 1) - p;
    if (place >= -decimals) exponent_place = place;
  }
  const bool use_plain = plain_place <= exponent_place;
  const char* text = use_plain ? plain : exponent;
  int length = use_plain ? plain_length : exponent_length;
  std::memcpy(out, text, static_cast<size_t>(length) + 1);
  length = WithoutTrailingZeros(out, length);
  // A value that rounds to zero shows no sign.
  if (std::strcmp(out, "-0") == 0) length = static_cast<int>(std::strlen(std::strcpy(out, "0")));
  return length;
}

}  // namespace statmon
