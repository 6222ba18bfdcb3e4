// How reception last ended on its device, kept in the state file (section "reception"), so
// that a restart goes on in step with the frames: a run that ended inside a frame left that
// frame out of the capture, and the next run on the same device leaves out its rest.
//   "reception": {"device": "/dev/ttyUSB0", "inside_frame": true}
// Until this run's reception has ended, the record says inside a frame: a run that never ends
// cleanly (killed, the machine down) may have ended anywhere, and starting inside a frame costs
// at most the bytes before the first FEND, where a frame's tail taken for a piece would put
// every piece after it out of step.
//
// Kept per device, not per capture: the next run may write another capture.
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
  // Whether the last run on this device ended inside a frame (after Open).
  bool last_run_inside_frame() const { return last_run_inside_frame_; }
  // This run's reception has ended, inside a frame or not: the next save of the state says so.
  void Ended(bool inside_frame);

 private:
  std::string Saved(const std::function<int64_t(uint32_t)>& acknowledged) override;

  Checkpoint* checkpoint_;
  const std::string device_;
  bool last_run_inside_frame_ = false;
  std::atomic<bool> inside_frame_{true};  // saved from the sinks' threads
};

}  // namespace statfeed

#endif  // STATFEED_RECEPTION_END_H_
