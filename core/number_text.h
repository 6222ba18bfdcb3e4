// Numbers as the table files hold them and as the monitor writes them.
//
// Reading: decimal notation only: an optional sign, digits with an optional decimal point (at
// least one digit on either side of it), an optional exponent (e or E, an optional sign,
// digits). "inf", "nan" and hexadecimal numbers are not numbers here, so a table that holds
// them keeps its earlier values, as for any other text. A value beyond the range of a single
// (1e39, say) does not convert either; one too small for it becomes the nearest single (0 or
// a subnormal). Any number of digits may be given: the value is the single nearest to the
// whole number.
//
// Writing: the shortest text that reads back as the same single, or, where a field is narrow,
// the text within the width that reads back nearest to the value.
#ifndef CORE_NUMBER_TEXT_H_
#define CORE_NUMBER_TEXT_H_

#include <cstdint>
#include <string_view>

namespace statmon {

// Reads a decimal number a character at a time, so that a stream reader can stop at the
// first character that cannot continue it.
class DecimalScanner {
 public:
  // Takes c if it can continue the number; false (nothing taken) when it cannot.
  bool Take(char c);
  // Characters taken so far, and how many of them make the longest number among them: "1e+"
  // has taken 3, of which 1 is the number.
  int Taken() const { return taken_; }
  int NumberLength() const { return number_length_; }
  // The longest number as the nearest single. false when there is none, or it is beyond the
  // range of a single; *value is then unchanged.
  bool Value(float* value) const;

 private:
  enum class Part { kSign, kInteger, kFraction, kExponentMark, kExponentSign, kExponent };
  static constexpr int kKeptDigits = 40;  // far more than a single needs; the rest is sticky

  void TakeDigit(char c, bool in_fraction);

  Part part_ = Part::kSign;
  int taken_ = 0;
  int number_length_ = 0;
  bool negative_ = false;
  bool any_digit_ = false;
  char digits_[kKeptDigits + 1] = {};  // significant digits, then a sticky 1 if any was dropped
  int digit_count_ = 0;
  bool dropped_nonzero_ = false;
  int64_t point_shift_ = 0;  // decimal exponent of the digits as kept
  bool exponent_negative_ = false;
  int64_t exponent_ = 0;
  bool exponent_digit_ = false;
};

// The whole of text as one decimal number; false (and *value unchanged) when text is anything
// else.
bool ParseDecimal(std::string_view text, float* value);

// Room for any text the two formatters write, with a terminating zero.
constexpr int kNumberTextSize = 24;

// The shortest text that reads back as value ("0.1", "-0", "1e+10", "inf", "nan"). Writes it
// to out (kNumberTextSize bytes, zero-terminated) and returns its length.
int FormatShortest(float value, char* out);

// The text of at most width characters (width 6 or more) that reads back nearest to value:
// the shortest form when it fits (it reads back exactly), else the nearest of the %g and %e
// forms that fit once their exponent is written as short as the reader takes it
// ("-3.4028e38", "1.2346e-5"); of equally near texts the shorter, and of equally short the
// %g form with the most digits. "inf", "-inf" and "nan"
// stand for themselves. Writes it to out (kNumberTextSize bytes, zero-terminated) and returns
// its length. This and FormatResolved take their formats from the text block, which must be
// plain.
int FormatWithin(float value, int width, char* out);

// value as a reading of a channel whose raw step is step (|a1|) shows in a field of width
// characters (width 8 or more): plain digits whenever they fit, with no more decimals than one
// step resolves (the fewest d with 10^-d not above |step|: 0 for a step of 1 or more, 1 for
// 0.1 up to 1, 2 for 0.01 up to 0.1, ...) and no more than fit; where plain digits cannot
// show it as finely, the %e form with the most digits that fit and resolve ("1.23e+08",
// "2.55e-05"). Rounded to nearest (a tie to even, as printf rounds), trailing zeros of the
// fraction dropped, a value that rounds to zero as "0"; "inf", "-inf" and "nan" as
// themselves. Writes it to out (kNumberTextSize bytes, zero-terminated) and returns its
// length.
int FormatResolved(float value, float step, int width, char* out);

}  // namespace statmon

#endif  // CORE_NUMBER_TEXT_H_
