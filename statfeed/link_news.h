// The link as the feed's thread sees it: what reception sees on its own thread (bytes come,
// the device goes and comes back) waits here, under a lock, for the feed's next look; the
// frames come from the feed's own decoding. The feed's thread alone touches LinkHealth and the
// sinks behind it, which have no lock.
#ifndef STATFEED_LINK_NEWS_H_
#define STATFEED_LINK_NEWS_H_

#include <cstdint>
#include <mutex>
#include <vector>

#include "statfeed/feed.h"
#include "statfeed/link_health.h"

namespace statfeed {

// Filled on reception's thread.
class LinkNews {
 public:
  void BytesReceived(int64_t count);
  void DeviceLost();
  void DeviceBack();
  // What came since the last call, in order, to health. 0, or -1 when a sink failed.
  int PassOn(LinkHealth& health);

 private:
  std::mutex mutex_;
  int64_t bytes_ = 0;
  std::vector<bool> device_back_;  // each change of the device, oldest first: back, or lost
};

// The feed's side: its frames and its looks to health, with the news reception left.
class LinkFeed : public LinkObserver {
 public:
  LinkFeed(LinkHealth* health, LinkNews* news) : health_(health), news_(news) {}
  int Frame(const Seen& seen) override;
  int Tick() override;

 private:
  LinkHealth* health_;
  LinkNews* news_;
};

}  // namespace statfeed

#endif  // STATFEED_LINK_NEWS_H_
