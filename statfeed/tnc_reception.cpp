#include "statfeed/tnc_reception.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/capture_format.h"
#include "core/kiss.h"
#include "core/texts.h"
#include "platform/files.h"
#include "reception/capture_name.h"

namespace statfeed {

namespace {

// What the UART is programmed with besides the rate: no parity, 8 data bits, 1 stop bit, no
// CTS flow control, as the monitor programs it.
constexpr int kNoParity = 0;
constexpr int kDataBits = 8;
constexpr int kStopBits = 1;
constexpr int kNoCtsFlow = 0;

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

TncReception::TncReception(const TncOptions& options, Reporter* reporter, int stop_fd,
                           LinkNews* news)
    : options_(options), reporter_(reporter), stop_fd_(stop_fd), news_(news) {}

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
  if (ports_->Open(port, &why) != 0) {
    *error = why;
    return -1;
  }
  port_open_ = true;
  news_->DeviceBack();  // the first opening
  if (OpenCapture(error) != 0) {
    ports_->Close(port);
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
         " bit/s into " + capture_name_);
  const platform::LinkStatus status = ports_->Status(port);
  if (status.rate_in_force != 0 && status.rate_in_force != status.rate_asked)
    Report("the device runs at " + std::to_string(status.rate_in_force) + " bit/s");
  if (options_.setup) {
    Report("setting the TNC up for KISS mode");
    statmon::SendSetupStrings(*line_, port, *this);
  }
  return 0;
}

int TncReception::OpenCapture(std::string* error) {
  capture_name_ = options_.capture;
  if (capture_name_.empty())
    capture_name_ = statmon::CaptureNameFromTime(
        clock_.Now(),
        options_.text_log ? statmon::txt::kTextLogExtension : statmon::txt::kBinaryCaptureExtension);
  // Appended to: a second run in the same minute, or a name given twice, keeps the earlier one.
  capture_ = platform::OpenFile(capture_name_, "ab");
  if (capture_ != nullptr) return 0;
  *error = "cannot open " + capture_name_ + ": " + std::strerror(errno);
  return -1;
}

void TncReception::Run() {
  for (;;) {
    receiver_->TakeWhatCame();
    FlushWhatCame();
    SyncIfDue();
    if (receiver_->BytesWaiting()) continue;
    if (WaitForMore(static_cast<int>(syncer_.WaitMs(clock_.MonotonicMs())))) return;
  }
}

bool TncReception::WaitForMore(int timeout_ms) {
  pollfd fds[] = {{ports_->WakeFd(), POLLIN, 0}, {stop_fd_, POLLIN, 0}, {quit_fd_, POLLIN, 0}};
  if (::poll(fds, 3, timeout_ms) < 0) return false;
  return (fds[1].revents | fds[2].revents) != 0;
}

void TncReception::Stop() {
  const uint64_t one = 1;
  if (quit_fd_ >= 0 && ::write(quit_fd_, &one, sizeof one) < 0) return;
}

void TncReception::Close() {
  if (line_ != nullptr) {
    statmon::SerialClose(*line_, options_.port);
    receiver_.reset();
    line_.reset();
  }
  if (port_open_) {
    ports_->Close(options_.port);
    port_open_ = false;
  }
  if (capture_ != nullptr) {
    if (std::fflush(capture_) != 0 || platform::SyncFile(capture_) != 0) Written(false);
    std::fclose(capture_);
    capture_ = nullptr;
  }
}

void TncReception::Capture(const uint8_t* bytes, int count) {
  news_->BytesReceived(count);
  if (options_.text_log) return;
  const size_t size = static_cast<size_t>(count);
  Buffered(std::fwrite(bytes, 1, size, capture_) == size);
}

void TncReception::DataFrame(const uint8_t* piece, int count) {
  if (!options_.text_log) return;
  const int16_t length = statmon::KissUnframe(decoded_, piece, static_cast<int16_t>(count));
  Buffered(statmon::PutTextLogLine(capture_, clock_.Now(), decoded_, length) == 0);
}

void TncReception::Buffered(bool ok) {
  if (ok) {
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
  Written(std::fflush(capture_) == 0);
}

// A failed write is told once; reception goes on, as the monitor's does.
void TncReception::Written(bool ok) {
  if (ok) {
    syncer_.Written(clock_.MonotonicMs());
    return;
  }
  if (write_failed_) return;
  write_failed_ = true;
  Report("cannot write " + capture_name_ + ": " + std::strerror(errno != 0 ? errno : EIO));
}

void TncReception::SyncIfDue() {
  const int64_t now = clock_.MonotonicMs();
  if (!syncer_.Due(now)) return;
  if (platform::SyncFile(capture_) != 0) Written(false);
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
  pollfd fds[] = {{stop_fd_, POLLIN, 0}, {quit_fd_, POLLIN, 0}};
  ::poll(fds, 2, ms);
}

void TncReception::Report(const std::string& line) { reporter_->Report("tnc: " + line); }

}  // namespace statfeed
