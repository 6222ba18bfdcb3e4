#include "statmon/playback.h"

#include <cerrno>
#include <cstring>

#include "core/kiss.h"
#include "core/texts.h"
#include "platform/console.h"
#include "platform/files.h"
#include "statmon/capture.h"
#include "statmon/exit_status.h"
#include "statmon/frames.h"
#include "statmon/screen.h"
#include "statmon/startup.h"

namespace statmon {

namespace {

constexpr int kStatusRow = 21;
constexpr int kStopped = 1;
constexpr int kReadFailed = -1;

// A block of the capture: its size, and errno of a failed read (0 when the read only came to
// the end of the file). What a failing read gave still counts.
struct Block {
  int size = 0;
  int error = 0;
};

Block ReadBlock(std::FILE* file, uint8_t* into, int room) {
  errno = 0;
  Block block;
  block.size = static_cast<int>(std::fread(into, 1, static_cast<size_t>(room), file));
  if (block.size < room && std::ferror(file) != 0) block.error = errno != 0 ? errno : EIO;
  return block;
}

// What a reader returns once a read came short: the end of the file, or a failed read.
int ShortReadResult(const Block& block) {
  if (block.error == 0) return 0;
  errno = block.error;
  return kReadFailed;
}

// Index of the first FEND in raw[from, total), or -1.
int FindFend(const uint8_t* raw, int from, int total) {
  if (from >= total) return -1;
  const void* found = std::memchr(raw + from, kFend, static_cast<size_t>(total - from));
  return found != nullptr ? static_cast<int>(static_cast<const uint8_t*>(found) - raw) : -1;
}

// What the scan of one block leaves: carry, the bytes of an incomplete frame now at the start
// of the raw buffer for the next read to complete; stopped, when the sink said so.
struct BlockScan {
  int carry = 0;
  bool stopped = false;
};

// Moves the incomplete frame at raw[p, total) to the buffer's start. One that fills the whole
// buffer can never be completed and is dropped.
int Carry(uint8_t* raw, int p, int total) {
  const int carry = total - p;
  if (carry >= kRawBufferSize) return 0;
  std::memmove(raw, raw + p, static_cast<size_t>(carry));
  return carry;
}

BlockScan ScanBlock(Context& ctx, int total, FrameSink& sink) {
  uint8_t* const raw = ctx.raw;
  BlockScan scan;
  for (int p = FindFend(raw, 0, total); p >= 0; p = FindFend(raw, p, total)) {
    if (p + 1 < total && raw[p + 1] == kFend) {  // of two FENDs, the later one opens
      ++p;
      continue;
    }
    const int q = FindFend(raw, p + 1, total);
    if (q < 0) {  // also a FEND that is the block's last byte
      scan.carry = Carry(raw, p, total);
      break;
    }
    if (raw[p + 1] == kDataFrameCommand) {
      const int16_t length = KissUnframe(ctx.decoded, raw + p, static_cast<int16_t>(q - p + 1));
      if (!sink.Take(ctx.decoded, length)) {
        scan.stopped = true;
        break;
      }
    }
    p = q + 1;  // the closing FEND never opens the next frame
  }
  return scan;
}

// Reads a pair as a hexadecimal number of at most two digits.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

uint8_t PairValue(char first, char second) {
  const int high = HexDigit(first);
  if (high < 0) return 0;
  const int low = HexDigit(second);
  return static_cast<uint8_t>(low < 0 ? high : high * 16 + low);
}

// The text reader's state; all of it carries over from one block to the next.
struct TextLine {
  bool bracketed = false;
  char half[2] = {};
  int half_count = 0;
  int count = 0;          // bytes of this line in the decoded-frame buffer
  bool overlong = false;  // the line has more bytes than the buffer can hand on
};

// Takes one character of a text log; false when the sink stopped the replay.
bool TakeTextByte(Context& ctx, TextLine& line, char c, FrameSink& sink) {
  switch (c) {
    case '\n': {
      const bool whole = line.count > 0 && !line.overlong;
      const int count = line.count;
      line.count = 0;
      line.overlong = false;
      return !whole || sink.Take(ctx.decoded, static_cast<int16_t>(count));
    }
    case ' ':
    case '\r':
      line.half_count = 0;
      return true;
    case '[':
      line.bracketed = true;
      return true;
    case ']':
      line.bracketed = false;
      return true;
    default:
      break;
  }
  if (line.bracketed) return true;
  line.half[line.half_count++] = c;
  if (line.half_count < 2) return true;
  line.half_count = 0;
  if (line.count < kLongestTextFrame)
    ctx.decoded[line.count++] = PairValue(line.half[0], line.half[1]);
  else
    line.overlong = true;
  return true;
}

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

bool DispatchingSink::Take(uint8_t* frame, int16_t length) {
  if (FrameDispatcher(ctx_, frame, length) != kTelemetryFrame || ctx_.dump_flag) return true;
  ctx_.console.GoTo(1, kStatusRow);
  return KeyPrompt(ctx_) != platform::kEscape;
}

int ReplayBinaryCapture(Context& ctx, std::FILE* file, FrameSink& sink) {
  int carry = 0;
  for (;;) {
    const Block block = ReadBlock(file, ctx.raw + carry, kRawBufferSize - carry);
    const int total = carry + block.size;
    const BlockScan scan = ScanBlock(ctx, total, sink);
    if (scan.stopped) return kStopped;
    // A short read is the end of the file; an incomplete frame left then is dropped.
    if (total < kRawBufferSize) return ShortReadResult(block);
    carry = scan.carry;
  }
}

int ReplayTextLog(Context& ctx, std::FILE* file, FrameSink& sink) {
  TextLine line;
  for (;;) {
    const Block block = ReadBlock(file, ctx.raw, kRawBufferSize);
    for (int i = 0; i < block.size; ++i) {
      if (!TakeTextByte(ctx, line, static_cast<char>(ctx.raw[i]), sink)) return kStopped;
    }
    if (block.size < kRawBufferSize) return ShortReadResult(block);
  }
}

int PlayCapture(Context& ctx, const char* name, int dump_flag) {
  ctx.dump_flag = dump_flag != 0;
  if (ctx.dump_flag) {
    if (OpenLogFile(ctx, kLogDecodedDump) != 0) return kExitLogNotCreated;
    ctx.console.GoTo(1, kStatusRow);
    UseForeground(ctx, kPromptRole);
    ctx.console.Write(Text(txt::kDumpModeNotice));
  }
  const bool text_log = std::strstr(name, Text(txt::kTextLogPattern)) != nullptr;
  std::FILE* file = platform::OpenFile(name, "rb");
  if (file == nullptr) {
    ShowCaptureFailure(ctx, txt::kCaptureOpenFailedFormat, name, errno);
    return kExitCaptureUnreadable;
  }
  DispatchingSink sink(ctx);
  const int replayed =
      text_log ? ReplayTextLog(ctx, file, sink) : ReplayBinaryCapture(ctx, file, sink);
  // A capture that opens but cannot be read (a directory, a failing disk) is no replay that
  // simply came to its end.
  if (replayed == kReadFailed) ShowCaptureFailure(ctx, txt::kCaptureReadFailedFormat, name, errno);
  std::fclose(file);
  TellWriteFailures(ctx);
  return replayed == kReadFailed ? kExitCaptureUnreadable : kExitDone;
}

}  // namespace statmon
