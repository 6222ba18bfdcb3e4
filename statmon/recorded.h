// The channel list (read by core/table_files.h), recorded-channel data (frame type 8), and the
// two configuration downloads (types 10 and 11).
//
// Recorded-data file (option -W), one line per record: time text, separator, seconds,
// separator, set number, then for each listed channel that is defined, separator and its
// value in the shortest form that reads back as the same single; CR LF. Once in a run, before
// the first record whose set differs from the list's, a note line says so.
//
// Downloaded equations (NEWEQUAT.DAT): each record of a type-10 frame is appended as one line
// of the equations-file grammar, which that reader reads back to the same name, coefficients
// and unit: channel number and a blank, the 15 name bytes, a0 a1 a2 (each the text of at most
// 10 characters that reads back nearest, see FormatWithin, and a blank), the 6 unit bytes, CR
// LF. A CR or LF in the name or unit field is written as a blank, so that each record stays
// one line. A record with a coefficient that is infinite or no number, which no line can
// hold, is left out; a comment line in its place names the channel and the coefficient.
#ifndef STATMON_RECORDED_H_
#define STATMON_RECORDED_H_

#include <cstdint>
#include <cstdio>

#include "core/frame_decoder.h"
#include "core/table_files.h"
#include "statmon/context.h"

namespace statmon {

constexpr int kCoefficientTextWidth = 10;

// Reads ctx.channel_list_name into ctx.tables (ReadChannelList). 0 when it was read; -1 when it
// cannot be opened or a read of it fails, after writing a message naming it, with the
// system's reason, to standard output.
int16_t LoadChannelList(Context& ctx);

// A decoded recorded-data frame (type 8): appends a line per record to ctx.recorded_name
// (opened and closed for this frame), unless that name is empty. A file that cannot be opened
// is named on the cleared main window, a key is waited for, and recording stays off for the
// rest of the run. A record cut short by the end of the payload gives a line with the values
// read so far; a tail shorter than a record's time stamp and set number gives nothing.
void WriteRecorded(Context& ctx, RecordedRecords& records);

// A decoded channel-list download (type 11): set number and channel list in force at once and
// written to NEWCHANS.DAT (replacing it). If that file cannot be opened nothing changes.
void StoreDownloadedChannelList(Context& ctx, int set, const uint8_t* channels, int count);

// A decoded calibration download (type 10): appends every record to NEWEQUAT.DAT; the table
// in memory is not changed. If the file cannot be opened nothing is written.
void StoreEquationRecords(Context& ctx, const EquationRecords& records);

}  // namespace statmon

#endif  // STATMON_RECORDED_H_
