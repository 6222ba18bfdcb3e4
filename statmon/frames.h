// The frame dispatcher: every received frame, unframed or read from a text hex log, passes
// through it. It checks the header, hides the cursor, hands the payload to the handler of the
// frame type, restores the cursor and returns the type. It shows the two text lines itself.
//
// A frame: 00 00 00 03, the type byte, the payload (at least one byte).
#ifndef STATMON_FRAMES_H_
#define STATMON_FRAMES_H_

#include <cstdint>

#include "statmon/context.h"

namespace statmon {

constexpr int kFrameHeaderLength = 4;
constexpr int kFrameTypeOffset = 4;
constexpr int kPayloadOffset = 5;
constexpr int kMinimumFrameLength = 6;
constexpr int16_t kFrameRejected = 255;

enum FrameType : uint8_t {
  kUpperTextFrame = 1,
  kTelemetryFrame = 2,
  kLowerTextFrame = 6,
  kRecordedDataFrame = 8,
  kCalibrationFrame = 10,
  kChannelListFrame = 11,
};

// Text lines: where they stand in the main window, and how much of a payload they show.
constexpr int kUpperTextRow = 22;
constexpr int kLowerTextRow = 23;
constexpr int kLowerTextColumn = 10;
constexpr int kTextLineLimit = 68;

// A frame-type handler takes the payload (the bytes from offset 5) and its length.
using FrameHandler = void (*)(Context& ctx, uint8_t* payload, int16_t length);

// Returns the frame type for the accepted types 1 to 6, 8, 10 and 11, and 255 for a frame
// shorter than 6 bytes, with a wrong header, or of any other type. A refused header shows
// nothing and leaves the cursor alone; every frame with a good header has the cursor hidden
// while its handler runs and its shape put back afterwards, whatever the type.
//
// Types 1 and 6 write at most 68 payload bytes (fewer if a zero byte comes first) at row 22,
// or at column 10 of row 23, after their label, without clearing the row; the normal colour
// stays set and the cursor stays behind the text. frame must be writable one byte past
// length: the text is ended by a zero put there for the time of the print. The frame is the
// same afterwards.
int16_t FrameDispatcher(Context& ctx, uint8_t* frame, int16_t length);

}  // namespace statmon

#endif  // STATMON_FRAMES_H_
