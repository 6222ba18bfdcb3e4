#include "statfeed/link_news.h"

namespace statfeed {

void LinkNews::BytesReceived(int64_t count) {
  std::lock_guard lock(mutex_);
  bytes_ += count;
}

void LinkNews::DeviceLost() {
  std::lock_guard lock(mutex_);
  device_back_.push_back(false);
}

void LinkNews::DeviceBack() {
  std::lock_guard lock(mutex_);
  device_back_.push_back(true);
}

int LinkNews::PassOn(LinkHealth& health) {
  int64_t bytes = 0;
  std::vector<bool> changes;
  {
    std::lock_guard lock(mutex_);
    bytes = bytes_;
    bytes_ = 0;
    changes.swap(device_back_);
  }
  health.BytesReceived(bytes);
  int status = 0;
  for (const bool back : changes)
    if ((back ? health.DeviceBack() : health.DeviceLost()) != 0) status = -1;
  return status;
}

int LinkFeed::Frame(const Seen& seen) {
  // What reception saw came before the frame it wrote: the device's return before its frames.
  if (news_->PassOn(*health_) != 0) return -1;
  if (!seen.rejected) return health_->FrameTaken(seen.telemetry);
  // Refused with a good header: of a type, or a shape, the station does not send.
  health_->FrameRejected(seen.headed ? LinkHealth::Rejection::kUnknownType
                                     : LinkHealth::Rejection::kBadHeader);
  return 0;
}

int LinkFeed::Tick() {
  const int passed = news_->PassOn(*health_);
  return (health_->Tick() != 0 || passed != 0) ? -1 : 0;
}

}  // namespace statfeed
