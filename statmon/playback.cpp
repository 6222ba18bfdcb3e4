#include "statmon/playback.h"

#include <cerrno>
#include <cstring>

#include "core/texts.h"
#include "platform/console.h"
#include "platform/files.h"
#include "statmon/capture.h"
#include "statmon/exit_status.h"
#include "statmon/frames.h"
#include "statmon/screen.h"
#include "statmon/startup.h"
#include "statmon/telemetry.h"

namespace statmon {

namespace {

constexpr int kStatusRow = 21;

// format takes the name, then the system's reason.
void ShowCaptureFailure(Context& ctx, txt::Id format, const char* name, int error) {
  ctx.console.GoTo(1, 1);
  UseForeground(ctx, kPromptRole);
  ctx.console.Printf(Text(format), name, std::strerror(error));
  KeyPrompt(ctx);
}

void WaitAfterStatusLine(Context& ctx) {
  ctx.console.GoTo(kStatusLineWidth + 1, kStatusRow);
  KeyPrompt(ctx);
}

// A failed write is shown on the status line when it happens, but there the pause prompt and
// the end message soon cover it: at the end of the replay each kind is shown again, until a
// key. The dump is written in the stream's blocks, so what it still holds goes out first: a
// dump that cannot be written is told here, not lost unseen at the exit.
void TellWriteFailures(Context& ctx) {
  if (ctx.dump_flag) FlushLogFile(ctx);
  if (ctx.log_write_error != 0) {
    ShowLogWriteFailure(ctx);
    WaitAfterStatusLine(ctx);
  }
  if (ctx.frame_file_error != 0) {
    ShowFrameFileFailure(ctx);
    WaitAfterStatusLine(ctx);
  }
}

}  // namespace

bool DispatchingSink::Take(uint8_t* frame, int16_t length, int64_t) {
  if (FrameDispatcher(ctx_, frame, length) != kTelemetryFrame || ctx_.dump_flag) return true;
  ctx_.console.GoTo(1, kStatusRow);
  return KeyPrompt(ctx_) != platform::kEscape;
}

int ReplayBinaryCapture(Context& ctx, std::FILE* file, FrameSink& sink) {
  BinaryCaptureReader reader({ctx.raw, ctx.decoded});
  return reader.Read(file, sink);
}

int ReplayTextLog(Context& ctx, std::FILE* file, FrameSink& sink) {
  TextLogReader reader({ctx.raw, ctx.decoded});
  return reader.Read(file, sink);
}

int PlayCapture(Context& ctx, const char* name, int dump_flag) {
  ctx.dump_flag = dump_flag != 0;
  if (ctx.dump_flag) {
    if (OpenLogFile(ctx, kLogDecodedDump) != 0) return kExitLogNotCreated;
    ctx.console.GoTo(1, kStatusRow);
    UseForeground(ctx, kPromptRole);
    ctx.console.Write(Text(txt::kDumpModeNotice));
  }
  const bool text_log = CaptureKindOf(name) == CaptureKind::kTextLog;
  std::FILE* file = platform::OpenFile(name, "rb");
  if (file == nullptr) {
    ShowCaptureFailure(ctx, txt::kCaptureOpenFailedFormat, name, errno);
    return kExitCaptureUnreadable;
  }
  DispatchingSink sink(ctx);
  const int replayed =
      text_log ? ReplayTextLog(ctx, file, sink) : ReplayBinaryCapture(ctx, file, sink);
  CatchUpTelemetry(ctx);
  // A capture that opens but cannot be read (a directory, a failing disk) is no replay that
  // simply came to its end.
  if (replayed == kReadFailed) ShowCaptureFailure(ctx, txt::kCaptureReadFailedFormat, name, errno);
  std::fclose(file);
  TellWriteFailures(ctx);
  return replayed == kReadFailed ? kExitCaptureUnreadable : kExitDone;
}

}  // namespace statmon
