#include "statmon/live.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/console.h"
#include "statmon/capture.h"
#include "statmon/exit_status.h"
#include "statmon/frames.h"
#include "statmon/kiss.h"
#include "statmon/screen.h"
#include "statmon/serial_ports.h"
#include "statmon/startup.h"
#include "statmon/texts.h"

namespace statmon {

namespace {

constexpr int kLiveStatusRow = 2;  // status lines before the loop, the question after it
constexpr int kSetupPauseMs = 1000;
constexpr int kKissExitPauseMs = 2000;
constexpr uint8_t kLeaveKissCommand = 0xFF;
constexpr uint8_t kKissExitSequence[] = {kFend, kFend, kLeaveKissCommand, kFend};
constexpr txt::Id kTncSetupList[] = {txt::kTncSetupCommandMode, txt::kTncSetupKissOn,
                                     txt::kTncSetupRestart, txt::kTncSetupEnd};

template <typename... Args>
std::string Format(txt::Id format, Args... args) {
  char text[kNameBufferSize * 2];
  std::snprintf(text, sizeof text, Text(format), args...);
  return text;
}

// The reason of a lost link without the device's name in front, so that what happened comes
// first on the status line, where a long device name would push it out.
std::string WhatHappened(const platform::LinkStatus& status) {
  const std::string named = status.device + ": ";
  if (status.reason.rfind(named, 0) == 0) return status.reason.substr(named.size());
  return status.reason;
}

// One run of the receive loop: the piece being gathered in ctx.raw, and what the status line
// says of the link.
class Reception {
 public:
  Reception(Context& ctx, SerialPorts& ports, SerialLine& line, int port, int log_mode)
      : ctx_(ctx),
        ports_(ports),
        line_(line),
        port_(port),
        log_mode_(log_mode),
        link_changes_(ports.Status(port).changes) {}

  // Until ESC.
  void Run();

 private:
  void TakeByte(uint8_t byte);
  void CompletePiece();
  void DropOverlongPiece();
  void NoteLink(const platform::LinkStatus& status);
  void ShowIdleText();
  bool EscapePressed();

  Context& ctx_;
  SerialPorts& ports_;
  SerialLine& line_;
  const int port_;
  const int log_mode_;

  int n_ = 0;              // bytes of the piece in ctx.raw
  int f_ = 0;              // FENDs counted in it
  bool skipping_ = false;  // an overlong frame is skipped through its closing FEND

  unsigned link_changes_;
  bool link_lost_ = false;
  std::string link_text_;  // what the status line says of the link; empty: nothing
  bool framed_ = false;    // a data frame has been handled
};

void Reception::Run() {
  for (;;) {
    ports_.DrainWakeups();
    // Looked at before the ring: a loss is reported only once every byte from before it
    // is in the ring, so the piece that the loss cut off is complete in the ring by now.
    const platform::LinkStatus status = ports_.Status(port_);
    while (SerialRxCount(line_, port_) > 0) TakeByte(static_cast<uint8_t>(SerialGet(line_, port_)));
    NoteLink(status);
    if (ctx_.console.KeyWaiting()) {
      if (EscapePressed()) return;
      continue;
    }
    ctx_.console.WaitForKeyOrReadable(ports_.WakeFd(), -1);
  }
}

void Reception::TakeByte(uint8_t byte) {
  if (skipping_) {
    skipping_ = byte != kFend;
    return;
  }
  ctx_.raw[n_++] = byte;
  if (byte == kFend && ++f_ == 2) {
    if (n_ <= 2) {  // two FENDs alone: the later one opens the frame
      ctx_.raw[0] = kFend;
      n_ = f_ = 1;
      return;
    }
    CompletePiece();
    n_ = f_ = 0;
    return;
  }
  if (n_ == kRawBufferSize) DropOverlongPiece();
}

void Reception::CompletePiece() {
  uint8_t* const raw = ctx_.raw;
  if (log_mode_ == kLogBinaryCapture) WriteBinaryCapture(ctx_, raw, n_);
  if (raw[1] != kDataFrameCommand) return;
  ShowStatusLine(ctx_, Text(txt::kFrameNotice));
  const int16_t length = KissUnframe(ctx_.decoded, raw, static_cast<int16_t>(n_));
  if (log_mode_ == kLogTextHexLog) WriteTextLogLine(ctx_, ctx_.clock.Now(), ctx_.decoded, length);
  FrameDispatcher(ctx_, ctx_.decoded, length);
  framed_ = true;
  if (!link_lost_) link_text_.clear();  // a frame after the return says enough
  ShowIdleText();
}

// A piece that fills the raw buffer without its second FEND can never be kept whole, so it
// is dropped whole. A frame that it had opened is skipped through its closing FEND, so that
// the pieces after it stay in step; a FEND in the last place may open the next frame and is
// kept.
void Reception::DropOverlongPiece() {
  if (f_ == 1 && ctx_.raw[n_ - 1] == kFend) {
    ctx_.raw[0] = kFend;
    n_ = 1;
    return;
  }
  skipping_ = f_ == 1;
  n_ = f_ = 0;
}

void Reception::NoteLink(const platform::LinkStatus& status) {
  if (status.changes == link_changes_) return;
  link_changes_ = status.changes;
  link_lost_ = status.state == platform::LinkState::kLost;
  if (link_lost_) {
    link_text_ = Format(txt::kLinkLostFormat, WhatHappened(status).c_str(), status.device.c_str());
    n_ = f_ = 0;  // what follows the return starts afresh
    skipping_ = false;
  } else if (status.state == platform::LinkState::kBack) {
    link_text_ = Format(txt::kLinkBackFormat, status.device.c_str());
  }
  ShowIdleText();
}

// What stands on the status line between frames: a lost link, else a failed write of the log
// or of a file that frames write, else a link that came back, else the waiting text.
void Reception::ShowIdleText() {
  if (link_lost_)
    ShowStatusLine(ctx_, link_text_.c_str());
  else if (ctx_.log_write_error != 0)
    ShowLogWriteFailure(ctx_);
  else if (ctx_.frame_file_error != 0)
    ShowFrameFileFailure(ctx_);
  else if (!link_text_.empty())
    ShowStatusLine(ctx_, link_text_.c_str());
  else
    ShowStatusLine(ctx_, Text(framed_ ? txt::kSecondWaitingText : txt::kWaitingText));
}

// Reads one key; an extended key is read whole, so that its second code is never taken for
// a key of its own.
bool Reception::EscapePressed() {
  const int key = ctx_.console.ReadKey();
  if (key == 0) ctx_.console.ReadKey();
  return key == platform::kEscape;
}

void RefuseDump(Context& ctx) {
  ctx.console.GoTo(1, kLiveStatusRow);
  UseForeground(ctx, kPromptRole);
  ctx.console.Printf(Text(txt::kLiveDumpRefusedFormat), ctx.capture_name);
  KeyPrompt(ctx);
}

// kExitDone when the port is open; else, after the message and a key, the exit status that
// says why not.
int OpenPort(Context& ctx, int port) {
  std::string error = Text(txt::kNoSerialPorts);
  const int opened = ctx.serial_ports != nullptr ? ctx.serial_ports->Open(port, &error) : -1;
  if (opened == 0) return kExitDone;
  ctx.console.GoTo(1, kLiveStatusRow);
  UseForeground(ctx, kPromptRole);
  ctx.console.Printf(Text(txt::kPortOpenFailedFormat), port, error.c_str());
  KeyPrompt(ctx);
  return opened == kPortHeldElsewhere ? kExitPortHeld : kExitPortUnavailable;
}

void ShowStatusLines(Context& ctx, int port, int rate, int log_mode) {
  ctx.console.GoTo(1, kLiveStatusRow);
  UseForeground(ctx, kNormalRole);
  if (log_mode == kLogBinaryCapture)
    ctx.console.Printf(Text(txt::kLiveCaptureLineFormat), ctx.capture_name);
  if (log_mode == kLogTextHexLog)
    ctx.console.Printf(Text(txt::kLiveTextLogLineFormat), ctx.capture_name);
  ctx.console.Printf(Text(txt::kLivePortLineFormat), port, rate);
}

// The question after ESC; one key, an extended key read whole.
bool KissExitWanted(Context& ctx) {
  ctx.console.ClearWindow();
  ctx.console.GoTo(1, kLiveStatusRow);
  UseForeground(ctx, kPromptRole);
  ctx.console.Write(Text(txt::kKissExitQuestion));
  const int key = ctx.console.ReadKey();
  if (key == 0) ctx.console.ReadKey();
  return key == 'y' || key == 'Y';
}

void CloseLogFile(Context& ctx) {
  if (ctx.log_file == nullptr) return;
  std::fclose(ctx.log_file);
  ctx.log_file = nullptr;
}

void Pause(Context& ctx, int ms) {
  ctx.console.Flush();
  ctx.clock.SleepMs(ms);
}

}  // namespace

void SendTncSetup(Context& ctx, SerialLine& line, int port) {
  ctx.console.Write(Text(txt::kTncSetupNotice));
  for (txt::Id id : kTncSetupList) {
    const char* command = Text(id);
    if (command[0] == '\0') break;
    SerialWrite(line, port, reinterpret_cast<const uint8_t*>(command),
                static_cast<int>(std::strlen(command)));
    Pause(ctx, kSetupPauseMs);
  }
}

void LeaveKissMode(Context& ctx, SerialLine& line, int port) {
  ctx.console.Write(Text(txt::kKissExitNotice));
  for (uint8_t byte : kKissExitSequence) SerialPut(line, port, byte);
  Pause(ctx, kKissExitPauseMs);
}

int RunLiveReception(Context& ctx, int port, int rate, int log_mode) {
  if (log_mode == kLogDecodedDump) {
    RefuseDump(ctx);
    return kExitDumpRefused;
  }
  // The device comes before the log file, so that a port that cannot be had leaves no
  // empty capture behind.
  if (const int status = OpenPort(ctx, port); status != kExitDone) return status;
  SerialPorts& ports = *ctx.serial_ports;
  ctx.console.GoTo(1, kLiveStatusRow);  // where OpenLogFile's message goes, if any
  UseForeground(ctx, kPromptRole);
  if (log_mode != kLogNothing && OpenLogFile(ctx, log_mode) != 0) {
    ports.Close(port);
    return kExitLogNotCreated;
  }
  ShowStatusLines(ctx, port, rate, log_mode);

  SerialLine line(ports.Pc());
  SerialOpen(line, port, rate, 0, 8, 1, 0);
  SerialTxOn(line, port);
  SerialRxOn(line, port);
  SendTncSetup(ctx, line, port);
  ctx.console.ClearWindow();
  ShowStatusLine(ctx, Text(txt::kWaitingText));
  Reception(ctx, ports, line, port, log_mode).Run();

  if (KissExitWanted(ctx)) {
    UseForeground(ctx, kNormalRole);
    LeaveKissMode(ctx, line, port);
  }
  SerialClose(line, port);
  ports.Close(port);
  CloseLogFile(ctx);
  return kExitDone;
}

}  // namespace statmon
