// The progress line: "\r" and the byte count after each block, gathered and printed a batch at a
// time; every count is printed, in order.
#ifndef HEXPACK_PROGRESS_COUNTS_H_
#define HEXPACK_PROGRESS_COUNTS_H_

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "hexpack/io.h"

namespace hexpack {

class ProgressCounts {
 public:
  explicit ProgressCounts(Console& console) : console_(console) {}

  // Once a block, so kept short: the digits of the last count are kept, and one a block on
  // mostly takes its last three anew from a table.
  void Note(uint64_t count) {
    if (text_.size() - used_ < 1 + sizeof digits_) Grow();
    const auto below_thousand = static_cast<unsigned>(count % 1000);
    if (count >= count_ && count - count_ < 1000 && count_ >= 1000) [[likely]] {
      if (below_thousand < below_thousand_) CarryIntoThousands();  // added less than 1000
      std::memcpy(digits_ + width_ - 3, kThreeDigits[below_thousand].data(), 3);
    } else {
      Format(count);
    }
    count_ = count;
    below_thousand_ = below_thousand;
    text_[used_] = '\r';
    // All of digits_, which takes no call; only its digits are kept.
    std::memcpy(text_.data() + used_ + 1, digits_, sizeof digits_);
    used_ += 1 + width_;
  }
  void Print();

 private:
  static constexpr std::array<std::array<char, 3>, 1000> kThreeDigits = [] {
    std::array<std::array<char, 3>, 1000> digits{};
    for (unsigned i = 0; i < 1000; ++i) {
      digits[i] = {static_cast<char>('0' + i / 100), static_cast<char>('0' + i / 10 % 10),
                   static_cast<char>('0' + i % 10)};
    }
    return digits;
  }();

  void Grow() { text_.resize(2 * text_.size() + 1 + sizeof digits_); }
  void Format(uint64_t count);
  void CarryIntoThousands();

  Console& console_;
  std::string text_;
  size_t used_ = 0;       // of text_
  char digits_[24] = {};  // of count_, from the first
  size_t width_ = 0;      // digits in digits_
  uint64_t count_ = 0;
  unsigned below_thousand_ = 0;  // count_ % 1000
};

}  // namespace hexpack

#endif  // HEXPACK_PROGRESS_COUNTS_H_
