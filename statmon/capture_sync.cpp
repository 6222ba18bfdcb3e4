#include "statmon/capture_sync.h"

#include <cerrno>

#include "platform/files.h"
#include "statmon/capture.h"
#include "core/texts.h"

namespace statmon {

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
