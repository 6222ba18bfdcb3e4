/*
 * Hands capture paths from reception to the feed under one mutex, which also keeps the flag
 * matching the list.
 */
#include "statfeed/received_captures.h"

namespace statfeed {

void ReceivedCaptures::Opened(const std::string& path) {
  std::lock_guard lock(mutex_);
  new_.push_back(path);
  any_new_ = true;
}

std::vector<std::string> ReceivedCaptures::Take() {
  std::lock_guard lock(mutex_);
  std::vector<std::string> taken;
  taken.swap(new_);
  any_new_ = false;
  return taken;
}

}  // namespace statfeed
