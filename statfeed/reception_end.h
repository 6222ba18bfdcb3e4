// How reception last ended on its device, kept in the state file (section "reception"), so
// that a restart goes on in step with the frames.
//   "reception": {"device": "/dev/ttyUSB0", "inside_frame": true}
// A run that ended inside a frame left that frame out of the capture; the next run on the same
// device leaves out its rest. A run that ended between frames gives no such certainty either:
// while statfeed is down the TNC goes on sending, and most devices drop what comes while
// nobody has them open (serial ports, USB adapters, network bridges to a serial line), so the
// next run may well begin inside a frame whose start it never saw. So every run that goes on
// from an earlier one on the same device starts inside a frame: the bytes before the first FEND
// are left out, which costs nothing but a TNC's text outside its frames, and that FEND is kept
// as an opening one. A first run (no record, or another device's) starts as the monitor does.
//
// Until this run's reception has ended, the record says inside a frame: a run that never ends
// cleanly (killed, the machine down) may have ended anywhere. Kept per device, not per
// capture: the next run may write another capture.
#ifndef STATFEED_RECEPTION_END_H_
#define STATFEED_RECEPTION_END_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "statfeed/checkpoint.h"

namespace statfeed {

class ReceptionEnd : private StateSection {
 public:
  ReceptionEnd(Checkpoint* checkpoint, std::string device);

  // Takes up what the state file says of the last run. 0, or -1 with a message in *error when
  // its section is not one of ours.
  int Open(std::string* error);
  // After Open: whether an earlier run on this device is recorded, and whether it ended inside
  // a frame.
  bool goes_on() const { return goes_on_; }
  bool last_run_inside_frame() const { return last_run_inside_frame_; }
  // This run's reception has ended, inside a frame or not: the next save of the state says so.
  void Ended(bool inside_frame);

 private:
  std::string Saved(const std::function<int64_t(uint32_t)>& acknowledged) override;

  Checkpoint* checkpoint_;
  const std::string device_;
  bool goes_on_ = false;
  bool last_run_inside_frame_ = false;
  std::atomic<bool> inside_frame_{true};  // saved from the sinks' threads
};

}  // namespace statfeed

#endif  // STATFEED_RECEPTION_END_H_
