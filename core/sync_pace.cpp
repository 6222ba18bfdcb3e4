/*
 * Keeps the time the next sync is due: the first change after a sync sets it, and later changes
 * leave it until Synced is called.
 */
#include "core/sync_pace.h"

#include <algorithm>

namespace statmon {

void SyncPace::Written(int64_t now_ms) {
  if (unsynced_) return;
  unsynced_ = true;
  due_ms_ = synced_before_ ? std::max(now_ms, last_sync_ms_ + interval_ms_) : now_ms;
}

int64_t SyncPace::WaitMs(int64_t now_ms) const {
  if (!unsynced_) return -1;
  return std::max<int64_t>(due_ms_ - now_ms, 0);
}

void SyncPace::Synced(int64_t now_ms) {
  unsynced_ = false;
  synced_before_ = true;
  last_sync_ms_ = now_ms;
}

}  // namespace statmon
