// The captures reception opens, one after another, told to the feed that follows them: the
// feed reads each as the kind reception writes (a text hex log or a binary capture), whatever
// its name says, and a newer one tells it that the one before grows no more. Reception tells
// of a capture only once all of the one before is written. Thread-safe: reception tells, the
// feed takes.
#ifndef STATFEED_RECEIVED_CAPTURES_H_
#define STATFEED_RECEIVED_CAPTURES_H_

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "core/capture_format.h"

namespace statfeed {

class ReceivedCaptures {
 public:
  explicit ReceivedCaptures(statmon::CaptureKind kind) : kind_(kind) {}

  statmon::CaptureKind kind() const { return kind_; }
  // Reception's side: the capture at path is open and written to from now on.
  void Opened(const std::string& path);
  // The feed's side: whether any came since the last Take, without waiting.
  bool AnyNew() const { return any_new_.load(); }
  // The captures opened since the last Take, in the order opened.
  std::vector<std::string> Take();

 private:
  const statmon::CaptureKind kind_;
  std::mutex mutex_;
  std::vector<std::string> new_;
  std::atomic<bool> any_new_{false};
};

}  // namespace statfeed

#endif  // STATFEED_RECEIVED_CAPTURES_H_
