// The telemetry frame (type 2, decoded by core/frame_decoder.h): a time stamp and its
// readings, shown as named, calibrated, limit-coloured values in a three-column grid of the
// main window, and, while a replay writes the decoded dump, as one dump line per frame.
//
// Dump line: time text, separator, seconds; for each pair of a defined channel 0 to 59 in
// payload order: separator, channel number, separator, value in the shortest form that reads
// back as the same single; CR LF.
#ifndef STATMON_TELEMETRY_H_
#define STATMON_TELEMETRY_H_

#include <cstdint>

#include "core/calibration.h"
#include "core/frame_decoder.h"
#include "statmon/context.h"
#include "statmon/screen.h"

namespace statmon {

constexpr int kGridRows = 20;
constexpr int kTimeColumn = 44, kTimeRow = 21;
constexpr int kVersionColumn = 53, kVersionRow = 20;
constexpr int kVersionShownMax = 99;

// The slot of channel: i = channel - lowest_channel, grid column i / 20 (0 to 2) at window
// column 26 * (i / 20) + 1, row i % 20 + 1. on_grid is false for an i outside 0 to 59, which
// a loaded table never gives.
struct Slot {
  bool on_grid;
  int column;
  int row;
};
Slot SlotOf(int channel, int lowest_channel);

// The limit colour of value for a channel: inside its limits (LimitStateOf), or without any,
// the normal colour, above them above-limit, below them below-limit, blinking when far
// beyond.
struct LimitColour {
  ColourRole role;
  bool blink;
};
LimitColour LimitColourOf(LimitState state);
inline LimitColour LimitColourOf(const ChannelCal& cal, float value, float blink_margin) {
  return LimitColourOf(LimitStateOf(cal, value, blink_margin));
}

// A decoded telemetry frame: the time text at column 44 of row 21, then each reading in
// order. The version pair at column 53 of row 20 (nothing while ctx.tables.cal_version is -1),
// received version and ctx.tables.cal_version, each shown as 99 above 99, in the normal colour
// when they are equal, else the prompt colour; a defined channel: the name in the label colour
// and the value and unit in the limit colour in the channel's slot, and the dump fields.
//
// While a replay writes the dump (ctx.dump_flag and an open log file) the frame's dump line is
// written, but its screen is owed: the time text and the latest reading of each slot are
// drawn every 32 frames, before a version pair, and by CatchUpTelemetry. Drawn, the screen
// is the one that drawing every frame would leave.
void ShowTelemetry(Context& ctx, int32_t seconds, const Reading* readings, int count);

// Draws what the dump's run still owes the screen; nothing when it owes nothing. Whatever else
// is shown during the run, and the end of the replay, come after it.
void CatchUpTelemetry(Context& ctx);

}  // namespace statmon

#endif  // STATMON_TELEMETRY_H_
