// When the capture that reception writes goes to the disk: at most once a second while data
// arrives, and never while nothing does, so that a power cut loses at most the last second of
// it. The first write after a second or more without a sync is synced at once; a later one
// waits for the second after the last sync to be over.
#ifndef RECEPTION_CAPTURE_SYNCER_H_
#define RECEPTION_CAPTURE_SYNCER_H_

#include <cstdint>

namespace statmon {

class CaptureSyncer {
 public:
  static constexpr int64_t kIntervalMs = 1000;

  // Data went to the file at now_ms (a monotonic clock's milliseconds).
  void Written(int64_t now_ms);
  // Whether the file is to be synced at now_ms.
  bool Due(int64_t now_ms) const { return unsynced_ && now_ms >= due_ms_; }
  // Milliseconds from now_ms until the sync is due, 0 when it is; -1 while nothing waits
  // for one.
  int64_t WaitMs(int64_t now_ms) const;
  // The file was synced at now_ms.
  void Synced(int64_t now_ms);

 private:
  bool unsynced_ = false;
  bool synced_before_ = false;
  int64_t due_ms_ = 0;
  int64_t last_sync_ms_ = 0;
};

}  // namespace statmon

#endif  // RECEPTION_CAPTURE_SYNCER_H_
