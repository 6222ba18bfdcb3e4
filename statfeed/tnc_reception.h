// Reception from a TNC with no terminal: the monitor's receive side (reception/receiver.h) on
// a real link, writing the capture that the monitor writes for the same input, byte for byte:
// the binary capture, or the text hex log with one line per data frame. The capture is the
// queue: the feed follows it, so everything received reaches the sinks through it.
//
// Open opens the device first (a device that cannot be had leaves no empty capture behind),
// then the capture (appended to, never truncated), and sets the TNC up unless it speaks KISS
// only. Run receives until Stop or a stop signal; the link's losses and returns are reported
// as they happen, and after a return the TNC is set up again. A frame in flight at the end
// gets a short grace to finish (stop_grace.h; a second stop signal ends it); one still
// unfinished is left out of the capture as at a loss, so that the capture ends at a frame's
// end, and the run is told to have ended inside a frame. Close flushes, syncs and closes
// the capture and gives the device back as it was found, the TNC left in the mode it is in.
// With --rotate daily the capture is changed between pieces after each UTC midnight
// (capture_file.h); every capture opened is told to the feed through captures().
#ifndef STATFEED_TNC_RECEPTION_H_
#define STATFEED_TNC_RECEPTION_H_

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/serial_link.h"
#include "reception/capture_syncer.h"
#include "reception/receiver.h"
#include "reception/serial.h"
#include "reception/serial_ports.h"
#include "statfeed/capture_file.h"
#include "statfeed/link_news.h"
#include "statfeed/options.h"
#include "statfeed/received_captures.h"
#include "statfeed/report.h"

namespace statfeed {

class TncReception : public statmon::ReceptionHandler {
 public:
  // stop_fd: readable once the run is to end (a stop signal); repeat_stop_fd: once it is to
  // end at once (a second one). news: told of the bytes and of the device going and coming
  // back, from reception's thread. clock: the time the captures are named and changed by
  // (nullptr: the system's).
  TncReception(const TncOptions& options, Reporter* reporter, int stop_fd, int repeat_stop_fd,
               LinkNews* news, platform::Clock* clock = nullptr);
  ~TncReception() override;
  TncReception(const TncReception&) = delete;
  TncReception& operator=(const TncReception&) = delete;

  // 0, or -1 with *error saying what could not be had; nothing is left open then.
  int Open(std::string* error);
  // The capture's name, as opened.
  const std::string& capture_name() const { return capture_.name(); }
  // Every capture opened, the first by Open, the others by the daily change.
  ReceivedCaptures* captures() { return &received_; }
  // After Open, before Run: this run goes on from an earlier one on the device, which may
  // have left a frame half received (cut: it ended inside one, or not cleanly): the bytes
  // before the first FEND are left out as that frame's rest.
  void StartInsideFrame(bool cut);
  // Receives until Stop (from another thread) or the stop descriptor.
  void Run();
  // After Run: whether it ended inside a frame, which is left out of the capture.
  bool ended_inside_frame() const { return ended_inside_frame_; }
  void Stop();
  // After Run: the capture to the disk and closed, the device given back.
  void Close();

  // What the receiver brings.
  void Capture(const uint8_t* bytes, int count) override;
  void DataFrame(const uint8_t* piece, int count) override;
  void LinkNoted(const platform::LinkStatus& status, bool changed) override;
  void SettingUpAgain() override;
  void Pause(int ms) override;

 private:
  int OpenCapture(std::string* error);
  // Between pieces: the daily change of the capture, when it is due.
  void ChangeCaptureIfDue();
  // How long an idle line may wait: until the next sync or the next daily change.
  int WaitMs();
  // A piece went to the capture's buffer (ok), or could not.
  void Buffered(bool ok);
  void FlushWhatCame();
  void Written(bool ok);
  void SyncIfDue();
  // Waits for bytes, a stop, or timeout_ms (-1: no limit); true when the run is to end.
  bool WaitForMore(int timeout_ms);
  void FinishFrameInFlight();
  // Waits for bytes or timeout_ms; false when a second stop signal came.
  bool WaitInGrace(int timeout_ms);
  void Report(const std::string& line);

  TncOptions options_;
  Reporter* reporter_;
  int stop_fd_;
  int repeat_stop_fd_;
  LinkNews* news_;
  int quit_fd_ = -1;
  platform::SystemClock system_clock_;
  platform::Clock* clock_;
  std::unique_ptr<platform::SerialLinks> links_;
  std::unique_ptr<statmon::LinkedSerialPorts> ports_;
  std::unique_ptr<statmon::SerialLine> line_;
  std::unique_ptr<statmon::Receiver> receiver_;
  bool port_open_ = false;
  ReceivedCaptures received_;
  CaptureFile capture_;
  bool unflushed_ = false;     // pieces wait in the capture's buffer
  bool write_failed_ = false;  // reported once
  bool ended_inside_frame_ = false;
  statmon::CaptureSyncer syncer_;
  uint8_t raw_[statmon::kRawBufferSize] = {};
  uint8_t decoded_[statmon::kRawBufferSize] = {};
};

}  // namespace statfeed

#endif  // STATFEED_TNC_RECEPTION_H_
