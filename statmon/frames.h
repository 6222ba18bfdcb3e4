// The frame dispatcher: every received frame, unframed or read from a text hex log, passes
// through it. It checks the header, hides the cursor, has the core decode the frame
// (core/frame_decoder.h) for the screen sink, restores the cursor and returns the type. The
// screen sink shows the two text lines itself and hands the other types to their modules
// (telemetry, recorded).
#ifndef STATMON_FRAMES_H_
#define STATMON_FRAMES_H_

#include <cstdint>

#include "core/frame_decoder.h"
#include "statmon/context.h"

namespace statmon {

// Text lines: where they stand in the main window, and how much of a payload they show.
constexpr int kUpperTextRow = 22;
constexpr int kLowerTextRow = 23;
constexpr int kLowerTextColumn = 10;
constexpr int kTextLineLimit = 68;

// The FrameVisitor that draws: what the monitor does with each decoded frame.
class ScreenSink : public FrameVisitor {
 public:
  explicit ScreenSink(Context& ctx) : ctx_(ctx) {}
  void Bulletin(TextLine line, uint8_t* text, int16_t length) override;
  void Telemetry(int32_t seconds, const Reading* readings, int count) override;
  void Recorded(RecordedRecords& records) override;
  void Equations(const EquationRecords& records) override;
  void ChannelList(int set, const uint8_t* channels, int count) override;

 private:
  Context& ctx_;
};

// Returns the frame type for the accepted types 1 to 6, 8, 10 and 11, and 255 for a frame
// shorter than 6 bytes, with a wrong header, or of any other type. A refused header shows
// nothing and leaves the cursor alone; every frame with a good header has the cursor hidden
// while it is handled and its shape put back afterwards, whatever the type.
//
// Types 1 and 6 write at most 68 payload bytes (fewer if a zero byte comes first) at row 22,
// or at column 10 of row 23, after their label, without clearing the row; the normal colour
// stays set and the cursor stays behind the text. frame must be writable one byte past
// length: the text is ended by a zero put there for the time of the print. The frame is the
// same afterwards. Type 2 is drawn from the top-left cell of the main window.
int16_t FrameDispatcher(Context& ctx, uint8_t* frame, int16_t length);

// The payload of one type alone (the bytes from offset 5, and their length), decoded and
// handled as the dispatcher handles it, for callers that hold a payload: telemetry (nothing
// for a payload shorter than a time stamp), recorded data, the channel-list download (nothing
// for an empty payload) and the calibration download (nothing for less than one record).
void ShowTelemetryFrame(Context& ctx, uint8_t* payload, int16_t length);
void WriteRecordedFrame(Context& ctx, uint8_t* payload, int16_t length);
void StoreChannelList(Context& ctx, uint8_t* payload, int16_t length);
void StoreEquations(Context& ctx, uint8_t* payload, int16_t length);

}  // namespace statmon

#endif  // STATMON_FRAMES_H_
