// When the capture that reception writes goes to the disk: at most once a second while data
// arrives, and never while nothing does, so that a power cut loses at most the last second of
// it. The first write after a second or more without a sync is synced at once; a later one
// waits for the second after the last sync to be over.
#ifndef RECEPTION_CAPTURE_SYNCER_H_
#define RECEPTION_CAPTURE_SYNCER_H_

#include <cstdint>

#include "core/sync_pace.h"

namespace statmon {

class CaptureSyncer : public SyncPace {
 public:
  static constexpr int64_t kIntervalMs = 1000;

  CaptureSyncer() : SyncPace(kIntervalMs) {}
};

}  // namespace statmon

#endif  // RECEPTION_CAPTURE_SYNCER_H_
