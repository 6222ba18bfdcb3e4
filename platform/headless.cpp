#include "platform/headless.h"

namespace platform {

int HeadlessBackend::ReadKey() {
  ++keys_read_;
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

}  // namespace platform
