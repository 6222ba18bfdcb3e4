#include "statmon/live.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/kiss.h"
#include "core/piece_cutter.h"
#include "core/texts.h"
#include "platform/console.h"
#include "statmon/capture.h"
#include "statmon/capture_sync.h"
#include "statmon/exit_status.h"
#include "statmon/frames.h"
#include "statmon/link_report.h"
#include "statmon/screen.h"
#include "statmon/serial_ports.h"
#include "statmon/startup.h"

namespace statmon {

namespace {

constexpr int kLiveStatusRow = 2;  // status lines before the loop, the question after it
constexpr int kMainWindowColumns = platform::kScreenColumns - 2;
constexpr int kSetupPauseMs = 1000;
constexpr int kKissExitPauseMs = 2000;
constexpr uint8_t kLeaveKissCommand = 0xFF;
constexpr uint8_t kKissExitSequence[] = {kFend, kFend, kLeaveKissCommand, kFend};
constexpr txt::Id kTncSetupList[] = {txt::kTncSetupCommandMode, txt::kTncSetupKissOn,
                                     txt::kTncSetupRestart, txt::kTncSetupEnd};

void Pause(Context& ctx, int ms) {
  ctx.console.Flush();
  ctx.clock.SleepMs(ms);
}

// The strings of the set-up list, each followed by its pause.
void SendSetupStrings(Context& ctx, SerialLine& line, int port) {
  for (txt::Id id : kTncSetupList) {
    const char* command = Text(id);
    if (command[0] == '\0') break;
    SerialWrite(line, port, reinterpret_cast<const uint8_t*>(command),
                static_cast<int>(std::strlen(command)));
    Pause(ctx, kSetupPauseMs);
  }
}

bool LinkAway(const platform::LinkStatus& status) {
  return status.state == platform::LinkState::kLost || status.state == platform::LinkState::kGone;
}

// One run of the receive loop: the piece being gathered in ctx.raw, and what the status line
// says of the link.
class Reception {
 public:
  Reception(Context& ctx, SerialPorts& ports, SerialLine& line, int port, int log_mode)
      : ctx_(ctx), ports_(ports), line_(line), port_(port), log_mode_(log_mode) {}

  // Until ESC.
  void Run();

 private:
  void TakeByte(uint8_t byte);
  void CompletePiece(int n);
  void NoteLink(const platform::LinkStatus& status);
  void StartAfresh(const platform::LinkStatus& status);
  void ShowIdleText();
  bool EscapePressed();
  void Logged();
  void SyncIfDue();
  int SyncWaitMs();

  Context& ctx_;
  SerialPorts& ports_;
  SerialLine& line_;
  const int port_;
  const int log_mode_;

  PieceCutter pieces_{ctx_.raw};

  unsigned link_changes_ = 0;  // none seen yet: a loss during the set-up is seen too
  bool link_lost_ = false;     // lost or gone: its text stands until the device is back
  std::string link_text_;      // what the status line says of the link; empty: nothing
  std::string rate_text_;      // a bit rate that the device refused; empty: none
  bool framed_ = false;        // a data frame has been handled
  CaptureSyncer syncer_;
};

void Reception::Run() {
  for (;;) {
    ports_.DrainWakeups();
    // Looked at before the ring: a loss is reported only once every byte from before it
    // is in the ring, and a device that is back gives nothing before NoteLink resumes it, so
    // the ring now holds the piece that the loss cut off and nothing from after it.
    const platform::LinkStatus status = ports_.Status(port_);
    while (SerialRxCount(line_, port_) > 0) TakeByte(static_cast<uint8_t>(SerialGet(line_, port_)));
    NoteLink(status);
    SyncIfDue();
    if (ctx_.console.KeyWaiting()) {
      if (EscapePressed()) return;
      continue;
    }
    // What came while the link was dealt with (a return let through, the set-up's answers).
    if (SerialRxCount(line_, port_) > 0) continue;
    ctx_.console.WaitForKeyOrReadable(ports_.WakeFd(), SyncWaitMs());
  }
}

// Something went to the log file.
void Reception::Logged() { syncer_.Written(ctx_.clock.MonotonicMs()); }

void Reception::SyncIfDue() {
  const int64_t now = ctx_.clock.MonotonicMs();
  if (!syncer_.Due(now)) return;
  SyncLogFile(ctx_);
  syncer_.Synced(now);
}

// How long the wait may be, so that a sync that falls due is not late; -1: as long as it takes.
int Reception::SyncWaitMs() {
  return static_cast<int>(syncer_.WaitMs(ctx_.clock.MonotonicMs()));
}

void Reception::TakeByte(uint8_t byte) {
  const int n = pieces_.Take(byte);
  if (n > 0) CompletePiece(n);
}

void Reception::CompletePiece(int n) {
  uint8_t* const raw = ctx_.raw;
  if (log_mode_ == kLogBinaryCapture) {
    WriteBinaryCapture(ctx_, raw, n);
    Logged();
  }
  if (raw[1] != kDataFrameCommand) return;
  ShowStatusLine(ctx_, Text(txt::kFrameNotice));
  const int16_t length = KissUnframe(ctx_.decoded, raw, static_cast<int16_t>(n));
  if (log_mode_ == kLogTextHexLog) {
    WriteTextLogLine(ctx_, ctx_.clock.Now(), ctx_.decoded, length);
    Logged();
  }
  FrameDispatcher(ctx_, ctx_.decoded, length);
  framed_ = true;
  if (!link_lost_) link_text_.clear();  // a frame after the return says enough
  ShowIdleText();
}

// A change of state since the port was opened, or a return still held, whether or not the
// loss before it was seen on its own, starts afresh. Between changes only the words may
// change: the attempts to open a lost device again, a rate refused.
void Reception::NoteLink(const platform::LinkStatus& status) {
  const bool changed = status.changes != link_changes_ || status.held;
  if (changed) {
    link_changes_ = status.changes;
    link_lost_ = LinkAway(status);
    if (status.state != platform::LinkState::kUp) StartAfresh(status);
  }
  const std::string link_text = changed || link_lost_ ? LinkReport(status) : link_text_;
  const std::string rate_text = RateReport(status);
  if (!changed && link_text == link_text_ && rate_text == rate_text_) return;
  link_text_ = link_text;
  rate_text_ = rate_text;
  ShowIdleText();
}

// The one place where the piece rule starts again: what was gathered of a piece before a
// loss never joins a byte from after it. What came before the piece's opening FEND (the TNC's
// answers) goes to the binary capture as received; the frame that the loss cut off does not,
// since a reader of the capture would take the next frame's opening FEND for its end, and
// lose that frame. The bytes of a device that is back are let through only now, and the TNC,
// which may have been off, is set up again.
void Reception::StartAfresh(const platform::LinkStatus& status) {
  const int before_frame = pieces_.BeforeFrame();
  if (before_frame > 0 && log_mode_ == kLogBinaryCapture) {
    WriteBinaryCapture(ctx_, ctx_.raw, before_frame);
    Logged();
  }
  pieces_.StartAfresh();
  if (!status.held) return;
  ports_.Resume(port_);
  if (!ctx_.tnc_setup) return;
  ShowStatusLine(ctx_, Text(txt::kTncSetupNotice));
  SendSetupStrings(ctx_, line_, port_);
}

// What stands on the status line between frames: a lost link, else a failed write of the log
// or of a file that frames write, else a link that came back, else a rate refused, else the
// waiting text.
void Reception::ShowIdleText() {
  if (link_lost_)
    ShowStatusLine(ctx_, link_text_.c_str());
  else if (ctx_.log_write_error != 0)
    ShowLogWriteFailure(ctx_);
  else if (ctx_.frame_file_error != 0)
    ShowFrameFileFailure(ctx_);
  else if (!link_text_.empty())
    ShowStatusLine(ctx_, link_text_.c_str());
  else if (!rate_text_.empty())
    ShowStatusLine(ctx_, rate_text_.c_str());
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

// The key prompt after a message, on the next row if it would not stand whole on this one.
void KeyPromptWhole(Context& ctx) {
  const int room = kMainWindowColumns - ctx.console.WhereX() + 1;
  if (room < static_cast<int>(std::strlen(Text(txt::kKeyPromptText)))) ctx.console.Write("\r\n");
  KeyPrompt(ctx);
}

void RefuseDump(Context& ctx) {
  ctx.console.GoTo(1, kLiveStatusRow);
  UseForeground(ctx, kPromptRole);
  if (ctx.capture_name[0] == '\0')
    ctx.console.Write(Text(txt::kLiveDumpRefusedText));
  else
    ctx.console.Printf(Text(txt::kLiveDumpRefusedFormat), ctx.capture_name);
  KeyPromptWhole(ctx);
}

// kExitDone when the port is open; else, after the message and a key, the exit status that
// says why not.
int OpenPort(Context& ctx, int port) {
  std::string error = Text(txt::kNoSerialPorts);
  const int opened = ctx.serial_ports != nullptr ? ctx.serial_ports->Open(port, &error) : -1;
  if (opened == 0) return kExitDone;
  ctx.console.GoTo(1, kLiveStatusRow);
  UseForeground(ctx, kPromptRole);
  const bool tcp =
      ctx.serial_ports != nullptr && platform::IsTcpName(ctx.serial_ports->Device(port));
  ctx.console.Printf(Text(tcp ? txt::kTcpPortOpenFailedFormat : txt::kPortOpenFailedFormat), port,
                     error.c_str());
  KeyPromptWhole(ctx);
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

// Synced first: what the run wrote is on the disk when it ends.
void CloseLogFile(Context& ctx) {
  if (ctx.log_file == nullptr) return;
  SyncLogFile(ctx);
  std::fclose(ctx.log_file);
  ctx.log_file = nullptr;
}

}  // namespace

void SendTncSetup(Context& ctx, SerialLine& line, int port) {
  if (!ctx.tnc_setup) return;
  ctx.console.Write(Text(txt::kTncSetupNotice));
  SendSetupStrings(ctx, line, port);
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
