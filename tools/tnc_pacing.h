// The byte schedule of a serial line: a byte is 10 bits (start, 8 data, stop), so at R bit/s
// byte k after the line starts may go at k * 10 / R seconds. Times are in microseconds of a
// monotonic clock; nothing here reads a clock.
#ifndef TOOLS_TNC_PACING_H_
#define TOOLS_TNC_PACING_H_

#include <cstdint>

namespace tncsim {

inline constexpr int64_t kBitsPerByte = 10;
inline constexpr int64_t kMicrosecondsPerSecond = 1000000;

class Pacer {
 public:
  // bit_rate in bit/s, above 0.
  explicit Pacer(int64_t bit_rate) : bit_rate_(bit_rate) {}

  // Starts the schedule at now_us: one byte may go at once, the next 10 bits later, and so
  // on. Called when the line has been idle (nothing to send, or the peer took nothing), so
  // that an idle spell never turns into a burst faster than the bit rate.
  void Restart(int64_t now_us);
  // How many more bytes may go at now_us: those due by then less those sent since the
  // restart; 0 before the restart.
  int64_t Allowed(int64_t now_us) const;
  void Sent(int64_t count) { sent_ += count; }
  // When the next byte is due.
  int64_t NextUs() const;

 private:
  int64_t bit_rate_;
  int64_t start_us_ = 0;
  int64_t sent_ = 0;  // since the restart
};

}  // namespace tncsim

#endif  // TOOLS_TNC_PACING_H_
