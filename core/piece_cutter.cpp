/*
 * Handles the turns of a piece that need more than storing a byte: a second FEND, a full buffer
 * and the end of a skip.
 */
#include "core/piece_cutter.h"

#include <algorithm>

namespace statmon {

int PieceCutter::BeforeFrame() const {
  return static_cast<int>(std::find(raw_, raw_ + n_, kFend) - raw_);
}

int PieceCutter::CloseAtSecondFend() {
  if (n_ <= 2) {  // two FENDs alone: the later one opens the frame
    raw_[0] = kFend;
    n_ = f_ = 1;
    return 0;
  }
  const int length = n_;
  n_ = f_ = 0;
  return length;
}

void PieceCutter::DropOverlong() {
  // The buffer is full here, so raw_[n_ - 1] is the byte just taken.
  if (f_ == 1 && raw_[n_ - 1] == kFend) {
    raw_[0] = kFend;
    n_ = 1;
    return;
  }
  skipping_ = f_ == 1;
  n_ = f_ = 0;
}

void PieceCutter::EndSkip() {
  skipping_ = false;
  if (!rest_of_cut_frame_) return;
  rest_of_cut_frame_ = false;
  raw_[0] = kFend;
  n_ = f_ = 1;
}

}  // namespace statmon
