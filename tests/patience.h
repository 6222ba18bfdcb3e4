// How long a test waits for an event before it calls the event missing.
#ifndef TESTS_PATIENCE_H_
#define TESTS_PATIENCE_H_

namespace patience {

// Met in well under a second on an idle machine, and still met on one that other builds and
// test runs load. A wait returns as soon as its event comes, so a passing test never pays it.
constexpr int kPatienceMs = 30000;

}  // namespace patience

#endif  // TESTS_PATIENCE_H_
