// Live reception's capture to the disk, at the times that CaptureSyncer gives.
#ifndef STATMON_CAPTURE_SYNC_H_
#define STATMON_CAPTURE_SYNC_H_

#include "reception/capture_syncer.h"
#include "statmon/context.h"

namespace statmon {

// Puts what was written to ctx.log_file on the disk (platform::SyncFile). 0; -1 when it
// failed, shown and kept in ctx.log_write_error as a failed write is (statmon/capture.h).
// Nothing when no log file is open.
int SyncLogFile(Context& ctx);

}  // namespace statmon

#endif  // STATMON_CAPTURE_SYNC_H_
