/*
 * Asks the system for the time, sleeps and converts to local time; SetTimeZone has to run before
 * LocalTime for its zone to count.
 */
#include "platform/clock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <time.h>

namespace platform {

int64_t SystemClock::Now() { return static_cast<int64_t>(std::time(nullptr)); }

void SystemClock::SleepMs(int ms) {
  if (ms <= 0) return;
  // 1500 ms becomes 1 s and 500000000 ns, since tv_nsec must stay below a full second.
  timespec left{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  // An interrupting signal leaves the unslept time in left, so the next pass sleeps only the
  // remainder.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

int64_t SystemClock::MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

int SetTimeZone(const char* assignment) {
  const char* equals = std::strchr(assignment, '=');
  // An entry without a name is refused; an empty value is accepted.
  if (equals == nullptr || equals == assignment) return -1;
  std::string name(assignment, static_cast<size_t>(equals - assignment));
  if (setenv(name.c_str(), equals + 1, 1) != 0) return -1;
  tzset();
  return 0;
}

std::tm LocalTime(int64_t seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm result{};
  localtime_r(&t, &result);
  return result;
}

}  // namespace platform
