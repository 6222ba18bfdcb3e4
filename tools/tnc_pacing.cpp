#include "tools/tnc_pacing.h"

namespace tncsim {

namespace {

// elapsed_us * bit_rate / kScale is a count of bytes.
constexpr int64_t kScale = kBitsPerByte * kMicrosecondsPerSecond;

// Bytes whose 10 bits fit in elapsed_us at bit_rate, rounded down. Split so that a line that
// sends for months at the highest rate still cannot overflow.
int64_t BytesIn(int64_t elapsed_us, int64_t bit_rate) {
  return elapsed_us / kScale * bit_rate + elapsed_us % kScale * bit_rate / kScale;
}

// Microseconds that bytes take at bit_rate, rounded up.
int64_t MicrosecondsFor(int64_t bytes, int64_t bit_rate) {
  return bytes / bit_rate * kScale + (bytes % bit_rate * kScale + bit_rate - 1) / bit_rate;
}

}  // namespace

void Pacer::Restart(int64_t now_us) {
  start_us_ = now_us;
  sent_ = 0;
}

int64_t Pacer::Allowed(int64_t now_us) const {
  if (now_us < start_us_) return 0;
  const int64_t due = BytesIn(now_us - start_us_, bit_rate_) + 1;
  return due > sent_ ? due - sent_ : 0;
}

int64_t Pacer::NextUs() const { return start_us_ + MicrosecondsFor(sent_, bit_rate_); }

}  // namespace tncsim
