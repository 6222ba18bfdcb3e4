#include "statmon/frames.h"

#include "core/texts.h"
#include "statmon/recorded.h"
#include "statmon/screen.h"
#include "statmon/telemetry.h"

namespace statmon {

namespace {

constexpr uint8_t kHeader[kFrameHeaderLength] = {0x00, 0x00, 0x00, 0x03};

bool HeaderIsValid(const uint8_t* frame, int16_t length) {
  if (length < kMinimumFrameLength) return false;
  for (int i = 0; i < kFrameHeaderLength; ++i)
    if (frame[i] != kHeader[i]) return false;
  return true;
}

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
  ctx.console.GoTo(kLowerTextColumn, kLowerTextRow);
  PutTextLine(ctx, payload, length);
}

// The telemetry grid is drawn from the top-left cell of the main window.
void ShowTelemetry(Context& ctx, uint8_t* payload, int16_t length) {
  ctx.console.GoTo(1, 1);
  ShowTelemetryFrame(ctx, payload, length);
}

struct TypeRow {
  bool accepted;
  FrameHandler handler;  // nullptr: accepted, nothing to do
};

// Indexed by frame type; types beyond the table are not accepted.
constexpr TypeRow kTypes[] = {
    {false, nullptr},            // 0
    {true, ShowUpperTextLine},   // 1
    {true, ShowTelemetry},       // 2
    {true, nullptr},             // 3
    {true, nullptr},             // 4
    {true, nullptr},             // 5
    {true, ShowLowerTextLine},   // 6
    {false, nullptr},            // 7
    {true, WriteRecordedFrame},  // 8
    {false, nullptr},            // 9
    {true, StoreEquations},      // 10
    {true, StoreChannelList},    // 11
};
constexpr int kTypeCount = sizeof kTypes / sizeof kTypes[0];

}  // namespace

int16_t FrameDispatcher(Context& ctx, uint8_t* frame, int16_t length) {
  if (!HeaderIsValid(frame, length)) return kFrameRejected;
  SetCursorVisible(ctx, 0);
  const uint8_t type = frame[kFrameTypeOffset];
  const bool accepted = type < kTypeCount && kTypes[type].accepted;
  if (accepted && kTypes[type].handler != nullptr)
    kTypes[type].handler(ctx, frame + kPayloadOffset,
                         static_cast<int16_t>(length - kPayloadOffset));
  SetCursorVisible(ctx, 1);
  return accepted ? type : kFrameRejected;
}

}  // namespace statmon
