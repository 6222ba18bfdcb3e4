// For the tests of reception over midnight: a clock the test sets, a wait for what the other
// thread does, and a working directory for the captures named from the time.
#ifndef STATFEED_ROTATION_TEST_SUPPORT_H_
#define STATFEED_ROTATION_TEST_SUPPORT_H_

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "tests/patience.h"

namespace statfeed::testing {

// Calendar time as the test sets it, from any thread; intervals from the real clock, so that
// reception's syncs and waits run as they do.
class TestClock : public platform::Clock {
 public:
  explicit TestClock(int64_t now_ms) : now_ms_(now_ms) {}
  int64_t Now() override { return now_ms_.load() / 1000; }
  void SleepMs(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  int64_t MonotonicMs() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  void Set(int64_t now_ms) { now_ms_ = now_ms; }

 private:
  std::atomic<int64_t> now_ms_;
};

// Waits until done() holds, looking again every few milliseconds; false after the patience.
inline bool WaitUntil(const std::function<bool()>& done) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(patience::kPatienceMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The captures are named in the working directory, as the monitor names them.
class InDirectory {
 public:
  explicit InDirectory(const std::string& path) : before_(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
  }
  ~InDirectory() { std::filesystem::current_path(before_); }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  std::filesystem::path before_;
};

// The names of the files in dir, sorted.
inline std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

inline int CountOf(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// 2027-01-15T00:00:00Z, a Friday: 57 years of 365 days since 1970, 14 leap days (1972 to
// 2024) and 14 days of January, 20833 days of 86400 s.
constexpr int64_t kMidnight = 1799971200;
constexpr int64_t kMidnightMs = kMidnight * 1000;

}  // namespace statfeed::testing

#endif  // STATFEED_ROTATION_TEST_SUPPORT_H_
