#include "hexpack/progress_counts.h"

#include <charconv>

namespace hexpack {

void ProgressCounts::Print() {
  if (used_ == 0) return;
  console_.Print(std::string_view(text_.data(), used_));
  used_ = 0;
}

void ProgressCounts::Format(uint64_t count) {
  const auto [end, ec] = std::to_chars(digits_, digits_ + sizeof digits_, count);
  static_cast<void>(ec);  // 24 characters hold any 64-bit count
  width_ = static_cast<size_t>(end - digits_);
}

// Adds one to the digits in front of the last three, of which there is at least one.
void ProgressCounts::CarryIntoThousands() {
  for (size_t i = width_ - 4;; --i) {
    if (digits_[i] != '9') {
      ++digits_[i];
      return;
    }
    digits_[i] = '0';
    if (i == 0) {
      std::memmove(digits_ + 1, digits_, width_++);
      digits_[0] = '1';
      return;
    }
  }
}

}  // namespace hexpack
