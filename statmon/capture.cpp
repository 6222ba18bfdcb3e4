#include "statmon/capture.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/texts.h"
#include "core/time_text.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "reception/capture_name.h"
#include "statmon/screen.h"
#include "statmon/startup.h"

namespace statmon {

namespace {

Context* g_dump_at_exit = nullptr;

// Nothing can be shown any more at the exit: the lines go out or not.
void WriteDumpAtExit() {
  Context* ctx = g_dump_at_exit;
  if (ctx == nullptr || ctx->log_file == nullptr || ctx->dump_length == 0) return;
  std::fwrite(ctx->dump_block.data(), 1, ctx->dump_length, ctx->log_file);
  ctx->dump_length = 0;
}

void WriteDumpAtExitOf(Context& ctx) {
  static const bool registered = std::atexit(WriteDumpAtExit) == 0;
  if (registered) g_dump_at_exit = &ctx;
}

txt::Id Extension(int log_mode) {
  switch (log_mode) {
    case kLogTextHexLog:
      return txt::kTextLogExtension;
    case kLogDecodedDump:
      return txt::kDumpExtension;
    default:
      return txt::kBinaryCaptureExtension;
  }
}

void MakeTimeName(Context& ctx, int log_mode) {
  const std::string name = CaptureNameFromTime(ctx.clock.Now(), Extension(log_mode));
  std::snprintf(ctx.capture_name, kNameBufferSize, "%s", name.c_str());
}

// Runs write on the log file, flushes it if asked to, and shows the first failure on this
// file. The stream's own error indicator tells a first failure from a repeated one.
template <typename Write>
int WriteLog(Context& ctx, Write write, bool flush) {
  std::FILE* file = ctx.log_file;
  if (file == nullptr) return -1;
  const bool failed_before = std::ferror(file) != 0;
  errno = 0;
  if (write(file) == 0 && (!flush || std::fflush(file) == 0)) return 0;
  const int error = errno != 0 ? errno : EIO;
  ctx.log_write_error = error;
  if (!failed_before) ShowWriteFailure(ctx, txt::kLogWriteFailedFormat, ctx.capture_name, error);
  return -1;
}

// The failure on the status line, in the room before the time text: the reason first, so that
// a long name is what the cut takes.
void ShowFailureLine(Context& ctx, txt::Id format, const char* name, int error) {
  char message[kStatusLineWidth + 1];
  std::snprintf(message, sizeof message, Text(format), std::strerror(error), name);
  ShowStatusLine(ctx, message);
}

}  // namespace

void ShowWriteFailure(Context& ctx, txt::Id format, const char* name, int error) {
  platform::Console& con = ctx.console;
  const int column = con.WhereX();
  const int row = con.WhereY();
  const uint8_t attribute = con.Attribute();
  ShowFailureLine(ctx, format, name, error);
  con.GoTo(column, row);
  con.SetAttribute(attribute);
}

int OpenLogFile(Context& ctx, int log_mode) {
  if (ctx.capture_name[0] == '\0') MakeTimeName(ctx, log_mode);
  ctx.log_write_error = 0;
  // Append: a second run in the same minute, or a name given twice, keeps the earlier capture.
  // Binary in every mode; the text writers put their CR LF themselves.
  ctx.log_file = platform::OpenFile(ctx.capture_name, "ab");
  // The dump comes in blocks of its own (WriteDumpBlock): the stream need not hold them again.
  if (ctx.log_file != nullptr && log_mode == kLogDecodedDump) {
    std::setvbuf(ctx.log_file, nullptr, _IONBF, 0);
    WriteDumpAtExitOf(ctx);
  }
  if (ctx.log_file != nullptr) return 0;
  ctx.console.Printf(Text(txt::kLogOpenFailedFormat), ctx.capture_name, std::strerror(errno));
  KeyPrompt(ctx);
  return -1;
}

void ForgetDumpAtExit(const Context& ctx) {
  if (g_dump_at_exit == &ctx) g_dump_at_exit = nullptr;
}

void ShowFrameFileFailure(Context& ctx) {
  if (ctx.frame_file_error != 0)
    ShowWriteFailure(ctx, txt::kFileWriteFailedFormat, ctx.frame_file_name.c_str(),
                     ctx.frame_file_error);
}

void ShowLogWriteFailure(Context& ctx) {
  if (ctx.log_write_error != 0)
    ShowFailureLine(ctx, txt::kLogWriteFailedFormat, ctx.capture_name, ctx.log_write_error);
}

int WriteBinaryCapture(Context& ctx, const uint8_t* bytes, int count) {
  return WriteLog(
      ctx,
      [&](std::FILE* file) {
        const size_t size = count > 0 ? static_cast<size_t>(count) : 0;
        return std::fwrite(bytes, 1, size, file) == size ? 0 : -1;
      },
      true);
}

int WriteTextLogLine(Context& ctx, int64_t time, const uint8_t* content, int count) {
  return WriteLog(
      ctx, [&](std::FILE* file) { return PutTextLogLine(file, time, content, count); }, true);
}

int WriteDumpBlock(Context& ctx) {
  if (ctx.dump_length == 0) return 0;
  const std::string_view block(ctx.dump_block.data(), ctx.dump_length);
  ctx.dump_length = 0;
  return WriteLog(
      ctx,
      [&](std::FILE* file) {
        return std::fwrite(block.data(), 1, block.size(), file) == block.size() ? 0 : -1;
      },
      false);
}

int FlushLogFile(Context& ctx) {
  const int written = WriteDumpBlock(ctx);
  const int flushed = WriteLog(
      ctx, [](std::FILE*) { return 0; }, true);
  return written == 0 && flushed == 0 ? 0 : -1;
}

}  // namespace statmon
