// Which source positions a sink has whole: the calls of one frame share its position, so a
// position is complete once a call with another one arrives, or when the input pauses.
#ifndef STATFEED_COMPLETION_H_
#define STATFEED_COMPLETION_H_

#include <vector>

#include "statfeed/points.h"

namespace statfeed {

class Completion {
 public:
  // A call at `at` begins; true when that completes the position before it.
  bool Begin(SourcePosition at) {
    if (pending_ && at == last_) return false;
    const bool completes = pending_;
    if (completes) Complete();
    pending_ = true;
    last_ = at;
    return completes;
  }
  // The input pauses: the last position is complete too. True when there was one.
  bool Finish() {
    if (!pending_) return false;
    Complete();
    pending_ = false;
    return true;
  }
  // The complete positions not taken yet, the latest of each source, in order.
  const std::vector<SourcePosition>& done() const { return done_; }
  void Taken() { done_.clear(); }

 private:
  void Complete() {
    if (!done_.empty() && done_.back().source == last_.source) {
      done_.back().offset = last_.offset;
    } else {
      done_.push_back(last_);
    }
  }

  bool pending_ = false;
  SourcePosition last_;
  std::vector<SourcePosition> done_;
};

}  // namespace statfeed

#endif  // STATFEED_COMPLETION_H_
