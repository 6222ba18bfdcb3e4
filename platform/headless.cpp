#include "platform/headless.h"

namespace platform {

int HeadlessBackend::ReadKey() {
  ++keys_read_;
  // A wait for a key like any other: the test's events go on meanwhile.
  while (keys_.empty() && wait_hook_ && wait_hook_()) {
  }
  if (keys_.empty()) return kEscape;
  int key = keys_.front();
  keys_.pop_front();
  return key;
}

bool HeadlessBackend::WaitForKey(int timeout_ms) {
  if (!keys_.empty()) return true;
  if (clock_ != nullptr) clock_->SleepMs(timeout_ms);
  return false;
}

Wake HeadlessBackend::WaitForKeyOrReadable(int fd, int timeout_ms) {
  (void)fd;
  if (!keys_.empty()) return Wake::kKey;
  if (wait_hook_ && wait_hook_()) return keys_.empty() ? Wake::kDescriptor : Wake::kKey;
  if (timeout_ms < 0) return Wake::kKey;
  if (clock_ != nullptr) clock_->SleepMs(timeout_ms);
  return Wake::kTimeout;
}

}  // namespace platform
