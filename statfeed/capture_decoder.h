// The decoding of one capture's frames by the core, into the sinks' calls: the capture's own
// copy of the start-up tables, which its downloads change; the readings as plain values;
// and the bulletins' stamps.
//
// A bulletin is stamped with the last telemetry time stamp before it plus one nanosecond for
// each bulletin stamped after that second so far (telemetry stamps need not grow: a second met
// again goes on counting), so that no two collide and every export of the capture gives the
// same stamps. Bulletins before the capture's first telemetry frame wait for it and are stamped
// just before it (its stamp less one nanosecond for each of them still to come); in a
// capture without telemetry they are stamped from 1970.
//
// Bad input, refused with a reason and no point: a frame too short for its header and type,
// a wrong header, a type the station does not send, telemetry without a whole time stamp or
// with a byte left over after its pairs (a byte lost on the way shifts every pair after it),
// recorded data whose last record is cut.
#ifndef STATFEED_CAPTURE_DECODER_H_
#define STATFEED_CAPTURE_DECODER_H_

#include <memory>

#include "statfeed/frame_decoder.h"
#include "statfeed/run_tables.h"

namespace statfeed {

class CaptureDecoderMaker : public FrameDecoderMaker {
 public:
  explicit CaptureDecoderMaker(const RunTables& tables) : tables_(tables) {}
  std::unique_ptr<FrameDecoder> Make() const override;

 private:
  RunTables tables_;
};

}  // namespace statfeed

#endif  // STATFEED_CAPTURE_DECODER_H_
