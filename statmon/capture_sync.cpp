#include "statmon/capture_sync.h"

#include <algorithm>
#include <cerrno>

#include "platform/files.h"
#include "statmon/capture.h"
#include "core/texts.h"

namespace statmon {

void CaptureSyncer::Written(int64_t now_ms) {
  if (unsynced_) return;
  unsynced_ = true;
  due_ms_ = synced_before_ ? std::max(now_ms, last_sync_ms_ + kIntervalMs) : now_ms;
}

int64_t CaptureSyncer::WaitMs(int64_t now_ms) const {
  if (!unsynced_) return -1;
  return std::max<int64_t>(due_ms_ - now_ms, 0);
}

void CaptureSyncer::Synced(int64_t now_ms) {
  unsynced_ = false;
  synced_before_ = true;
  last_sync_ms_ = now_ms;
}

int SyncLogFile(Context& ctx) {
  if (ctx.log_file == nullptr) return 0;
  errno = 0;
  if (platform::SyncFile(ctx.log_file) == 0) return 0;
  const int error = errno != 0 ? errno : EIO;
  // The first failure on this file is shown and kept; the status line keeps it in sight.
  if (ctx.log_write_error != 0) return -1;
  ctx.log_write_error = error;
  ShowWriteFailure(ctx, txt::kLogWriteFailedFormat, ctx.capture_name, error);
  return -1;
}

}  // namespace statmon
