// When something kept in a file goes to the disk: at most once per interval while it keeps
// changing, and never while it does not, so that a crash loses at most the last interval of
// it. The first change after an interval or more without a sync is synced at once; a later
// one waits for the interval after the last sync to be over.
#ifndef CORE_SYNC_PACE_H_
#define CORE_SYNC_PACE_H_

#include <cstdint>

namespace statmon {

class SyncPace {
 public:
  explicit SyncPace(int64_t interval_ms) : interval_ms_(interval_ms) {}

  // What the file is to hold changed at now_ms (a monotonic clock's milliseconds).
  void Written(int64_t now_ms);
  // Whether the file is to be synced at now_ms.
  bool Due(int64_t now_ms) const { return unsynced_ && now_ms >= due_ms_; }
  // Milliseconds from now_ms until the sync is due, 0 when it is; -1 while nothing waits
  // for one.
  int64_t WaitMs(int64_t now_ms) const;
  // The file was synced at now_ms.
  void Synced(int64_t now_ms);

 private:
  int64_t interval_ms_;
  bool unsynced_ = false;
  bool synced_before_ = false;
  int64_t due_ms_ = 0;
  int64_t last_sync_ms_ = 0;
};

}  // namespace statmon

#endif  // CORE_SYNC_PACE_H_
