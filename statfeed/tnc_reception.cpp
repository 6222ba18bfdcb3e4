/*
 * Receives from a TNC on a serial line and writes what comes to a capture, as raw bytes or as a
 * text log. Open must succeed before Run, which takes the waiting bytes, flushes them, syncs when
 * due and then sleeps in poll until bytes, a deadline or a stop wakes it. The receiver is built on
 * this object and hands its bytes and frames back through Capture and DataFrame, which only buffer
 * them. After a stop, the frame in flight gets a limited time to end; Close then releases the
 * line, the port and the file.
 */
#include "statfeed/tnc_reception.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/capture_format.h"
#include "core/kiss.h"
#include "core/texts.h"
#include "platform/files.h"
#include "reception/capture_name.h"
#include "statfeed/stop_grace.h"

namespace statfeed {

namespace {

// What the UART is programmed with besides the rate: no parity, 8 data bits, 1 stop bit, no
// CTS flow control, as the monitor programs it.
constexpr int kNoParity = 0;
constexpr int kDataBits = 8;
constexpr int kStopBits = 1;
constexpr int kNoCtsFlow = 0;

// An empty text means there is nothing to tell. While a link is lost, another device in its place
// outranks a failed retry. With the reason "unplugged" and the retry failure "no such file" the
// text reads "lost unplugged; retrying (no such file)".
std::string LinkEventText(const platform::LinkStatus& status) {
  switch (status.state) {
    case platform::LinkState::kLost:
      if (status.other_device)
        return "another device under " + status.device + ": left alone, retrying";
      if (!status.retry_failure.empty())
        return "lost " + status.reason + "; retrying (" + status.retry_failure + ")";
      return "lost " + status.reason + "; retrying";
    case platform::LinkState::kGone:
      return "gone for good: " + status.reason;
    case platform::LinkState::kBack:
      return "back: " + status.device;
    default:
      return {};
  }
}

}  // namespace

// capture_ takes the value of clock_ when it is built, so clock_ must be declared before it:
// members are initialised in the order of their declaration.
TncReception::TncReception(const TncOptions& options, Reporter* reporter, int stop_fd,
                           int repeat_stop_fd, LinkNews* news, platform::Clock* clock)
    : options_(options),
      reporter_(reporter),
      stop_fd_(stop_fd),
      repeat_stop_fd_(repeat_stop_fd),
      news_(news),
      clock_(clock != nullptr ? clock : &system_clock_),
      received_(options.text_log ? statmon::CaptureKind::kTextLog : statmon::CaptureKind::kBinary),
      capture_({options.capture, options.text_log, options.rotate_daily}, clock_, &received_) {}

TncReception::~TncReception() {
  Close();
  if (quit_fd_ >= 0) ::close(quit_fd_);
}

int TncReception::Open(std::string* error) {
  quit_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (quit_fd_ < 0) {
    *error = std::string("cannot make an event descriptor: ") + std::strerror(errno);
    return -1;
  }
  links_ = std::make_unique<platform::SerialLinks>();
  ports_ = std::make_unique<statmon::LinkedSerialPorts>(*links_, options_.device);
  const int port = options_.port;
  std::string why;
  // A device that cannot be opened ends Open before a capture is opened.
  if (ports_->Open(port, &why) != 0) {
    *error = why;
    return -1;
  }
  port_open_ = true;
  news_->DeviceBack();  // the first opening
  if (OpenCapture(error) != 0) {
    ports_->Close(port);
    // Cleared so that Close does not close the port a second time.
    port_open_ = false;
    return -1;
  }
  line_ = std::make_unique<statmon::SerialLine>(ports_->Pc());
  statmon::SerialOpen(*line_, port, options_.rate, kNoParity, kDataBits, kStopBits, kNoCtsFlow);
  statmon::SerialTxOn(*line_, port);
  statmon::SerialRxOn(*line_, port);
  receiver_ = std::make_unique<statmon::Receiver>(*ports_, *line_, port, raw_, options_.setup,
                                                  *this);
  Report("receiving from " + options_.device + " at " + std::to_string(options_.rate) +
         " bit/s into " + capture_.name());
  const platform::LinkStatus status = ports_->Status(port);
  // A rate of 0 means a link without one, as over TCP, so there is nothing to compare.
  if (status.rate_in_force != 0 && status.rate_in_force != status.rate_asked)
    Report("the device runs at " + std::to_string(status.rate_in_force) + " bit/s");
  if (options_.setup) {
    Report("setting the TNC up for KISS mode");
    statmon::SendSetupStrings(*line_, port, *this);
  }
  return 0;
}

int TncReception::OpenCapture(std::string* error) { return capture_.Open(error); }

void TncReception::ChangeCaptureIfDue() {
  std::string report;
  const CaptureFile::Change change = capture_.ChangeIfDue(&report);
  if (change == CaptureFile::Change::kNone) return;
  if (change == CaptureFile::Change::kChanged) write_failed_ = false;  // news again, if so
  Report(report);
}

// A negative wait means that nothing is due: with sync 400 and change 90000 the result is 400, and
// with both at -1 it is -1, on which poll sleeps until a descriptor wakes it.
int TncReception::WaitMs() {
  const int64_t sync = syncer_.WaitMs(clock_->MonotonicMs());
  const int64_t change = capture_.WaitMs();
  if (sync < 0) return static_cast<int>(change);
  return static_cast<int>(change < 0 ? sync : std::min(sync, change));
}

void TncReception::Run() {
  for (;;) {
    ChangeCaptureIfDue();
    receiver_->TakeWhatCame();
    FlushWhatCame();
    SyncIfDue();
    // Bytes still waiting are taken before the stop is looked at.
    if (receiver_->BytesWaiting()) continue;
    if (WaitForMore(WaitMs())) break;
  }
  FinishFrameInFlight();
  FlushWhatCame();
}

bool TncReception::WaitForMore(int timeout_ms) {
  pollfd fds[] = {{ports_->WakeFd(), POLLIN, 0}, {stop_fd_, POLLIN, 0}, {quit_fd_, POLLIN, 0}};
  // A poll that fails, for instance when a signal interrupts it, counts as no stop, and Run goes
  // round again.
  if (::poll(fds, 3, timeout_ms) < 0) return false;
  return (fds[1].revents | fds[2].revents) != 0;
}

void TncReception::StartInsideFrame(bool cut) {
  // The receiver is set the same way in both cases; cut chooses only the wording of the report.
  receiver_->StartInsideFrame();
  Report(cut ? "the last run ended inside a frame, or not cleanly: its rest is left out"
             : "going on from the last run: what comes before the first FEND is left out");
}

// So that a stop (a systemctl stop, say) seldom cuts a frame.
void TncReception::FinishFrameInFlight() {
  receiver_->TakeWhatCame();
  if (!receiver_->InsideFrame()) return;
  const long rate = ports_->Status(options_.port).rate_in_force;
  const int grace_ms = StopGraceMs(receiver_->Gathered(), rate);
  Report("stopping: waiting up to " + std::to_string(grace_ms) +
         " ms for the end of the frame in flight");
  // The real time, whatever clock names the captures.
  const int64_t deadline = system_clock_.MonotonicMs() + grace_ms;
  // What is left is worked out anew from the fixed deadline each time, so bytes that trickle in
  // cannot stretch the grace: with 16000 bytes gathered at 115200 bit/s it stays 144 ms in all.
  for (int64_t left = grace_ms; receiver_->InsideFrame() && left > 0;
       left = deadline - system_clock_.MonotonicMs()) {
    if (!WaitInGrace(static_cast<int>(left))) {
      Report("stopping at once: asked again");
      break;
    }
    receiver_->TakeWhatCame();
  }
  if (!receiver_->InsideFrame()) return;
  receiver_->CutFrameInFlight();
  ended_inside_frame_ = true;
  Report("stopped inside a frame: it is left out of the capture, its rest out of the next run's");
}

bool TncReception::WaitInGrace(int timeout_ms) {
  pollfd fds[] = {{ports_->WakeFd(), POLLIN, 0}, {repeat_stop_fd_, POLLIN, 0}};
  // An interrupted poll lets the wait go on, still bounded by the caller's deadline; only a
  // repeated stop gives false.
  if (::poll(fds, 2, timeout_ms) < 0) return true;
  return fds[1].revents == 0;
}

void TncReception::Stop() {
  const uint64_t one = 1;
  // Before Open there is no descriptor and the call does nothing. Once written, the descriptor
  // stays readable, since nothing here reads it back, so a stop asked between Open and Run is
  // still seen.
  if (quit_fd_ >= 0 && ::write(quit_fd_, &one, sizeof one) < 0) return;
}

void TncReception::Close() {
  if (line_ != nullptr) {
    statmon::SerialClose(*line_, options_.port);
    // receiver_ was built on line_, so it goes first.
    receiver_.reset();
    line_.reset();
  }
  if (port_open_) {
    ports_->Close(options_.port);
    port_open_ = false;
  }
  if (capture_.file() != nullptr && capture_.Close() != 0) Written(false);
}

void TncReception::Capture(const uint8_t* bytes, int count) {
  news_->BytesReceived(count);
  ChangeCaptureIfDue();  // the text log's line of the piece follows it there
  if (options_.text_log) return;
  const size_t size = static_cast<size_t>(count);
  Buffered(std::fwrite(bytes, 1, size, capture_.file()) == size);
}

void TncReception::DataFrame(const uint8_t* piece, int count) {
  if (!options_.text_log) return;
  const int16_t length = statmon::KissUnframe(decoded_, piece, static_cast<int16_t>(count));
  Buffered(statmon::PutTextLogLine(capture_.file(), clock_->Now(), decoded_, length) == 0);
}

void TncReception::Buffered(bool ok) {
  if (ok) {
    // The bytes may still sit in stdio's buffer, so Written(true) waits for the flush.
    unflushed_ = true;
  } else {
    Written(false);
  }
}

// The pieces of one look go out in one write: the feed that follows the capture wakes once
// for them, not once a piece.
void TncReception::FlushWhatCame() {
  if (!unflushed_) return;
  unflushed_ = false;
  Written(std::fflush(capture_.file()) == 0);
}

// A failed write is told once; reception goes on, as the monitor's does.
void TncReception::Written(bool ok) {
  if (ok) {
    syncer_.Written(clock_->MonotonicMs());
    return;
  }
  if (write_failed_) return;
  write_failed_ = true;
  // Where errno is 0, EIO stands in, so that the message does not name a success.
  Report("cannot write " + capture_.name() + ": " + std::strerror(errno != 0 ? errno : EIO));
}

void TncReception::SyncIfDue() {
  const int64_t now = clock_->MonotonicMs();
  if (!syncer_.Due(now)) return;
  if (platform::SyncFile(capture_.file()) != 0) Written(false);
  // Noted after a failed sync too; the failure itself has gone to Written.
  syncer_.Synced(now);
}

void TncReception::LinkNoted(const platform::LinkStatus& status, bool changed) {
  if (!changed) return;
  if (status.state == platform::LinkState::kBack) news_->DeviceBack();
  if (status.state == platform::LinkState::kLost || status.state == platform::LinkState::kGone)
    news_->DeviceLost();
  const std::string text = LinkEventText(status);
  if (!text.empty()) Report(text);
}

void TncReception::SettingUpAgain() { Report("setting the TNC up again"); }

// A stop cuts the pause short; the run ends at its next look.
void TncReception::Pause(int ms) {
  // Neither descriptor is read here, so the stop remains visible to WaitForMore.
  pollfd fds[] = {{stop_fd_, POLLIN, 0}, {quit_fd_, POLLIN, 0}};
  ::poll(fds, 2, ms);
}

void TncReception::Report(const std::string& line) { reporter_->Report("tnc: " + line); }

}  // namespace statfeed
