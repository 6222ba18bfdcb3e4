/*
 * Takes a frame from header check to screen or storage. FrameDispatcher checks the header and
 * hands the payload to HandlePayload, which runs the context's one decoder with a ScreenSink; the
 * decoder calls back the sink method that fits the frame. The four functions at the end enter at
 * HandlePayload with a fixed type. Except for telemetry itself, the sink methods first catch up on
 * telemetry still owed.
 */
#include "statmon/frames.h"

#include "core/texts.h"
#include "statmon/recorded.h"
#include "statmon/screen.h"
#include "statmon/telemetry.h"

namespace statmon {

namespace {

// Sets the normal colour after the caller's label and leaves it set. A payload of 100 bytes is cut
// to 68, one of 20 is passed whole.
void PutTextLine(Context& ctx, uint8_t* payload, int16_t length) {
  UseForeground(ctx, kNormalRole);
  PutCounted(ctx, reinterpret_cast<char*>(payload),
             length < kTextLineLimit ? length : kTextLineLimit);
}

void ShowUpperTextLine(Context& ctx, uint8_t* payload, int16_t length) {
  ctx.console.GoTo(1, kUpperTextRow);
  UseForeground(ctx, kLabelRole);
  ctx.console.Write(Text(txt::kUpperLineLabel));
  PutTextLine(ctx, payload, length);
}

void ShowLowerTextLine(Context& ctx, uint8_t* payload, int16_t length) {
  ctx.console.GoTo(1, kLowerTextRow);
  UseForeground(ctx, kLabelRole);
  ctx.console.Printf(Text(txt::kLowerLineFormat), Text(txt::kLowerLineArgument));
  // The text starts at a fixed column, however long the label just printed is.
  ctx.console.GoTo(kLowerTextColumn, kLowerTextRow);
  PutTextLine(ctx, payload, length);
}

// The run's decoder, with the separator the texts are made with now.
FrameDecoder& DecoderOf(Context& ctx) {
  // Set again at each decode, because the decoder outlives the frame while field_separator belongs
  // to the context and may differ by now.
  ctx.decoder.set_separator(static_cast<char>(ctx.field_separator));
  return ctx.decoder;
}

void HandlePayload(Context& ctx, uint8_t type, uint8_t* payload, int16_t length) {
  ScreenSink sink(ctx);
  DecoderOf(ctx).DecodePayload(type, payload, length, sink);
}

}  // namespace

void ScreenSink::Bulletin(TextLine line, uint8_t* text, int16_t length) {
  // Comes before the cursor is placed: drawing the owed screen after that could move it away from
  // the text row.
  CatchUpTelemetry(ctx_);
  if (line == TextLine::kUpper)
    ShowUpperTextLine(ctx_, text, length);
  else
    ShowLowerTextLine(ctx_, text, length);
}

void ScreenSink::Telemetry(int32_t seconds, const Reading* readings, int count) {
  ShowTelemetry(ctx_, seconds, readings, count);
}

// The telemetry screen a dump run owes comes first: these frames show, or change the tables
// the owed readings were made from.
void ScreenSink::Recorded(RecordedRecords& records) {
  CatchUpTelemetry(ctx_);
  WriteRecorded(ctx_, records);
}

void ScreenSink::Equations(const EquationRecords& records) {
  CatchUpTelemetry(ctx_);
  StoreEquationRecords(ctx_, records);
}

void ScreenSink::ChannelList(int set, const uint8_t* channels, int count) {
  CatchUpTelemetry(ctx_);
  StoreDownloadedChannelList(ctx_, set, channels, count);
}

int16_t FrameDispatcher(Context& ctx, uint8_t* frame, int16_t length) {
  // Must stay first: the type byte may be read only once the length is known to suffice, and a
  // refused frame must leave the cursor as it is.
  if (!FrameHeaderIsValid(frame, length)) return kFrameRejected;
  SetCursorVisible(ctx, 0);
  // The telemetry grid is drawn from the top-left cell of the main window.
  const uint8_t type = frame[kFrameTypeOffset];
  if (type == kTelemetryFrame) ctx.console.GoTo(1, 1);
  // The payload starts at offset 5, so the shortest valid frame, 6 bytes, gives a payload of 1.
  // Whether to decode and what to return are separate tests, so a type without data can still be
  // reported as accepted.
  if (FrameTypeCarriesData(type))
    HandlePayload(ctx, type, frame + kPayloadOffset, static_cast<int16_t>(length - kPayloadOffset));
  SetCursorVisible(ctx, 1);
  return FrameTypeAccepted(type) ? type : kFrameRejected;
}

// Does without the dispatcher's move to the top-left cell and its cursor hiding, so the caller
// places the cursor first.
void ShowTelemetryFrame(Context& ctx, uint8_t* payload, int16_t length) {
  HandlePayload(ctx, kTelemetryFrame, payload, length);
}

void WriteRecordedFrame(Context& ctx, uint8_t* payload, int16_t length) {
  HandlePayload(ctx, kRecordedDataFrame, payload, length);
}

void StoreChannelList(Context& ctx, uint8_t* payload, int16_t length) {
  HandlePayload(ctx, kChannelListFrame, payload, length);
}

void StoreEquations(Context& ctx, uint8_t* payload, int16_t length) {
  HandlePayload(ctx, kCalibrationFrame, payload, length);
}

}  // namespace statmon
