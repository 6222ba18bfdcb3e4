// The per-channel calibration and limits that start-up loads from the equations file and the
// limits file, and the start-up viewer that shows them.
//
// Equations file, one line per channel (a blank is a space alone; a line end is LF or CR LF):
//   channel number (a formatted scan: white space first, line ends included)
//   0 to 59:  blanks, then a 15-character name field (the name ends at its first colon unless
//             that is its first character), three number tokens a0 a1 a2, blanks, the unit
//             character, and the rest of the line skipped
//   255:      up to 14 characters (stopping after a colon), a number token: the calibration
//             version (truncated toward zero, low 16 bits); the rest of the line skipped
//   other:    the line is skipped; so is a line that does not start with a number
// A token is the first non-blank character and at most 9 more, ended by a blank (which is
// read); a line end does not end it. A token that is no number leaves its field as it was.
// Limits file: triples of channel number, low limit, high limit, separated by any white space.
// Text where a number belongs skips the rest of its line and the triple begun on it.
// In both files a line whose first word is no number is a comment, passed over whole: between
// the numbers of a limits triple too, so that it neither shifts nor feeds them.
#ifndef STATMON_CALTABLE_H_
#define STATMON_CALTABLE_H_

#include <cstdint>

namespace statmon {

struct Context;
class TableReader;

constexpr int kChannelCount = 60;
constexpr int kChannelNameSize = 16;
constexpr int kVersionChannel = 255;
constexpr int16_t kNoChannel = 1000;  // LowestChannel while no channel is defined
constexpr int16_t kNoVersion = -1;    // CalVersion that switches the version display off

struct ChannelCal {
  char name[kChannelNameSize];
  float a0;
  float a1;  // zero marks the channel as undefined
  float a2;
  float high_limit;
  float low_limit;
  char unit;
};

inline bool IsDefined(const ChannelCal& cal) { return cal.a1 != 0; }

// The engineering value of raw: (a1 + a2 x) x + a0 with x = raw, in double precision, rounded
// once to a single.
float CalibratedValue(const ChannelCal& cal, uint8_t raw);
float CalibratedValue(const Context& ctx, int channel, uint8_t raw);

// Where a value stands against its channel's limits. Without limits (high equal to low), or
// with lo <= value <= hi, inside; above hi above, below lo below, and far above or below once
// it is also more than |a1| * blink_margin beyond the limit (the margin counts raw steps).
// Every comparison is strict: a value on a limit or on a margin's edge is not beyond it.
enum class LimitState { kInside, kAbove, kFarAbove, kBelow, kFarBelow };
LimitState LimitStateOf(const ChannelCal& cal, float value, float blink_margin);

// Loads ctx.cal_table from the files named by ctx.equations_name and ctx.limits_name, with
// the loading window at (12, 19)-(68, 23) and then the start-up viewer (Up and Down scroll
// through the table; 20 seconds without them, or any other key, end it). Sets
// ctx.lowest_channel and, from the version line, ctx.cal_version. 0 when the equations file
// was read (a limits file that cannot be opened, or is a directory, leaves all limits zero);
// -1 when it
// cannot be opened, or read from its start (a directory): its name and the system's reason
// are then shown at the cursor and a key, or 20 seconds, waited for. Either way the cursor
// shape is put back and the window is the whole screen on return.
int16_t LoadCalTable(Context& ctx);

// Reads one token from reader (ctx.raw is its scratch) and converts it into *destination.
// 1 when it converted; 0 when it did not, or the file had ended: *destination is then as it
// was.
int ReadNumberToken(Context& ctx, TableReader& reader, float* destination);

// What reading the equations file found, beyond the table itself.
struct EquationsRead {
  int highest_channel = 0;  // highest channel number of a channel line, never below 0
  int line_count = 0;       // channel lines read, repeats included
};

// The readers alone, on open files: the equations file into the cleared table (calling
// on_line after each channel line), the limits file into the limits of channels 0 to
// highest_channel.
EquationsRead ReadEquations(Context& ctx, TableReader& reader,
                            void (*on_line)(Context& ctx, int channel));
void ReadLimits(Context& ctx, TableReader& reader, int highest_channel);

}  // namespace statmon

#endif  // STATMON_CALTABLE_H_
