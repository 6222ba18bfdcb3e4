// Calendar time, local-time conversion and delays. The real clock asks the system; the fake
// one moves only when told, so no test waits for time to pass.
#ifndef PLATFORM_CLOCK_H_
#define PLATFORM_CLOCK_H_

#include <cstdint>
#include <ctime>

namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since 1 January 1970, 00:00:00 UTC.
  virtual int64_t Now() = 0;
  // Sleeps without busy-waiting.
  virtual void SleepMs(int ms) = 0;
  // Milliseconds of a clock that only moves forward, from an arbitrary start: for intervals.
  // A clock that knows only seconds counts whole ones.
  virtual int64_t MonotonicMs() { return Now() * 1000; }
};

class SystemClock : public Clock {
 public:
  int64_t Now() override;
  void SleepMs(int ms) override;
  int64_t MonotonicMs() override;
};

class FakeClock : public Clock {
 public:
  explicit FakeClock(int64_t now = 0) : now_ms_(now * 1000) {}
  int64_t Now() override { return now_ms_ / 1000; }
  void SleepMs(int ms) override { now_ms_ += ms; }
  int64_t MonotonicMs() override { return now_ms_; }
  void Set(int64_t now) { now_ms_ = now * 1000; }
  int64_t NowMs() const { return now_ms_; }

 private:
  int64_t now_ms_;
};

// Puts an environment entry "NAME=value" into the program's environment and has the time
// functions re-read the time zone from it. Returns 0, or -1 if the entry is malformed.
int SetTimeZone(const char* assignment);

// Local time in the zone last set, broken down as the C library does it.
std::tm LocalTime(int64_t seconds);

}  // namespace platform

#endif  // PLATFORM_CLOCK_H_
