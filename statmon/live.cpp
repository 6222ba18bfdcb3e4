#include "statmon/live.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/kiss.h"
#include "core/texts.h"
#include "platform/console.h"
#include "platform/serial_link.h"
#include "reception/receiver.h"
#include "reception/serial_ports.h"
#include "statmon/capture.h"
#include "statmon/capture_sync.h"
#include "statmon/exit_status.h"
#include "statmon/frames.h"
#include "statmon/link_report.h"
#include "statmon/screen.h"
#include "statmon/startup.h"

namespace statmon {

namespace {

constexpr int kLiveStatusRow = 2;  // status lines before the loop, the question after it
constexpr int kMainWindowColumns = platform::kScreenColumns - 2;
constexpr int kKissExitPauseMs = 2000;
constexpr uint8_t kLeaveKissCommand = 0xFF;
constexpr uint8_t kKissExitSequence[] = {kFend, kFend, kLeaveKissCommand, kFend};

void Pause(Context& ctx, int ms) {
  ctx.console.Flush();
  ctx.clock.SleepMs(ms);
}

class ScreenPauses : public SetupPauses {
 public:
  explicit ScreenPauses(Context& ctx) : ctx_(ctx) {}
  void Pause(int ms) override { statmon::Pause(ctx_, ms); }

 private:
  Context& ctx_;
};

// What the monitor does with what reception brings: the capture, the screen, the status line.
class Reception : public ReceptionHandler {
 public:
  Reception(Context& ctx, SerialPorts& ports, SerialLine& line, int port, int log_mode)
      : ctx_(ctx),
        ports_(ports),
        line_(line),
        port_(port),
        log_mode_(log_mode),
        receiver_(ports, line, port, ctx.raw, ctx.tnc_setup, *this) {}
  ~Reception() override;
  Reception(const Reception&) = delete;
  Reception& operator=(const Reception&) = delete;

  // Until ESC.
  void Run();

  void Capture(const uint8_t* bytes, int count) override;
  void DataFrame(const uint8_t* piece, int count) override;
  void LinkNoted(const platform::LinkStatus& status, bool changed) override;
  void SettingUpAgain() override { ShowStatusLine(ctx_, Text(txt::kTncSetupNotice)); }
  void Pause(int ms) override { statmon::Pause(ctx_, ms); }

 private:
  void ShowIdleText();
  bool EscapePressed();
  void Logged();
  void SyncIfDue();
  int SyncWaitMs();
  void LetTickSleep();

  Context& ctx_;
  SerialPorts& ports_;
  SerialLine& line_;
  const int port_;
  const int log_mode_;
  Receiver receiver_;

  bool link_lost_ = false;     // lost or gone: its text stands until the device is back
  std::string link_text_;      // what the status line says of the link; empty: nothing
  std::string rate_text_;      // a bit rate that the device refused; empty: none
  bool framed_ = false;        // a data frame has been handled
  CaptureSyncer syncer_;
};

void Reception::Run() {
  for (;;) {
    receiver_.TakeWhatCame();
    SyncIfDue();
    if (ctx_.console.KeyWaiting()) {
      if (EscapePressed()) return;
      continue;
    }
    if (receiver_.BytesWaiting()) continue;
    LetTickSleep();
    ctx_.console.WaitForKeyOrReadable(ports_.WakeFd(), SyncWaitMs());
  }
}

// Reception sends nothing but the set-up strings to a device that is back: the tick has
// nothing to do unless the driver still has bytes to send, which wait for a tick to start the
// transmitter. What comes after reception may send (the KISS exit): the tick is kept then.
void Reception::LetTickSleep() {
  if (ctx_.serial_links != nullptr)
    ctx_.serial_links->LetTickSleep(SerialTxEmpty(line_, port_) != 0);
}

Reception::~Reception() {
  if (ctx_.serial_links != nullptr) ctx_.serial_links->LetTickSleep(false);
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

void Reception::Capture(const uint8_t* bytes, int count) {
  if (log_mode_ != kLogBinaryCapture) return;
  WriteBinaryCapture(ctx_, bytes, count);
  Logged();
}

void Reception::DataFrame(const uint8_t* piece, int count) {
  ShowStatusLine(ctx_, Text(txt::kFrameNotice));
  const int16_t length = KissUnframe(ctx_.decoded, piece, static_cast<int16_t>(count));
  if (log_mode_ == kLogTextHexLog) {
    WriteTextLogLine(ctx_, ctx_.clock.Now(), ctx_.decoded, length);
    Logged();
  }
  FrameDispatcher(ctx_, ctx_.decoded, length);
  framed_ = true;
  if (!link_lost_) link_text_.clear();  // a frame after the return says enough
  ShowIdleText();
}

// Between changes only the words may change: the attempts to open a lost device again, a
// rate refused.
void Reception::LinkNoted(const platform::LinkStatus& status, bool changed) {
  if (changed) link_lost_ = LinkAway(status);
  const std::string link_text = changed || link_lost_ ? LinkReport(status) : link_text_;
  const std::string rate_text = RateReport(status);
  if (!changed && link_text == link_text_ && rate_text == rate_text_) return;
  link_text_ = link_text;
  rate_text_ = rate_text;
  ShowIdleText();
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
  ScreenPauses pauses(ctx);
  SendSetupStrings(line, port, pauses);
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
