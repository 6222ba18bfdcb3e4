// How long a test waits for an event before it calls the event missing, and the wait itself.
#ifndef TESTS_PATIENCE_H_
#define TESTS_PATIENCE_H_

#include <chrono>
#include <functional>
#include <thread>

namespace patience {

// Met in well under a second on an idle machine, and still met on one that other builds and
// test runs load. A wait returns as soon as its event comes, so a passing test never pays it.
constexpr int kPatienceMs = 30000;

// Waits until done() holds, looking again every 20 ms; false once the patience is spent.
inline bool WaitUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace patience

#endif  // TESTS_PATIENCE_H_
