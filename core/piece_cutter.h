// The piece rule: how live reception cuts the received stream into pieces at their FENDs,
// byte by byte, as the bytes come.
//
// A piece is every byte received after the previous piece up to and including the second
// FEND counted in it; two FENDs alone count as one opening FEND, so a doubled FEND is kept
// once. Bytes before a piece's first FEND (the TNC's replies to its set-up) belong to it. A
// piece is a data frame when its second byte is 0x00. A piece that fills the buffer without
// its second FEND can never be kept whole and is dropped: a frame it had opened is skipped
// through its closing FEND, so that the pieces after it stay in step, and a FEND in its last
// place may open the next frame and is kept.
//
// A reception that may begin inside a frame (one that goes on from an earlier reception of
// the line, which stopped inside a frame or missed what came meanwhile) starts inside one:
// the bytes up to its first FEND are the rest of a frame and are left out, and that FEND may
// open the next frame (when no rest came, it does), so it is kept as an opening FEND; a
// doubled FEND after it counts once, as ever.
#ifndef CORE_PIECE_CUTTER_H_
#define CORE_PIECE_CUTTER_H_

#include <cstdint>

#include "core/capture_reader.h"
#include "core/kiss.h"

namespace statmon {

class PieceCutter {
 public:
  // raw holds kRawBufferSize bytes: the piece is gathered there.
  explicit PieceCutter(uint8_t* raw) : raw_(raw) {}

  // Takes the next byte. When it completes a piece, returns the piece's length: the piece is
  // raw[0, length) until the next Take. 0 otherwise.
  int Take(uint8_t byte) {
    if (skipping_) {
      if (byte == kFend) EndSkip();
      return 0;
    }
    raw_[n_++] = byte;
    if (byte == kFend && ++f_ == 2) return CloseAtSecondFend();
    if (n_ == kRawBufferSize) DropOverlong();
    return 0;
  }

  // The bytes gathered of the piece so far, and how many of them stand before its opening
  // FEND (all of them while it has none).
  int gathered() const { return n_; }
  int BeforeFrame() const;

  // Whether a frame is open: its opening FEND taken and its closing one not yet, or the
  // rest of a frame being left out.
  bool InsideFrame() const { return f_ == 1 || skipping_; }

  // Forgets what was gathered: the next byte starts a piece.
  void StartAfresh() {
    n_ = f_ = 0;
    skipping_ = rest_of_cut_frame_ = false;
  }
  // Forgets what was gathered: the next bytes up to a FEND are the rest of a frame cut off
  // before them, and that FEND is kept as an opening FEND.
  void StartInsideFrame() {
    n_ = f_ = 0;
    skipping_ = rest_of_cut_frame_ = true;
  }

 private:
  int CloseAtSecondFend();
  void DropOverlong();
  void EndSkip();

  uint8_t* raw_;
  int n_ = 0;                       // bytes of the piece in raw
  int f_ = 0;                       // FENDs counted in it
  bool skipping_ = false;           // an overlong frame is skipped through its closing FEND
  bool rest_of_cut_frame_ = false;  // ... or a cut frame's rest, up to a FEND that is kept
};

}  // namespace statmon

#endif  // CORE_PIECE_CUTTER_H_
