// Reading the three table files (equations, limits, channel list) into a TableSet; one
// grammar for all, on core/table_reader.h.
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
//
// Channel-list file (CHANNELS.DAT, and NEWCHANS.DAT as a download writes it): the set number,
// then up to 60 channel numbers, separated by any white space. A line whose first word is no
// number is a comment, passed over whole; another word that is no number is passed over;
// numbers after the 60th are not read.
#ifndef CORE_TABLE_FILES_H_
#define CORE_TABLE_FILES_H_

#include "core/table_reader.h"
#include "core/table_set.h"

namespace statmon {

// A list entry that names no channel (a number beyond 0 to 255 in the file).
constexpr uint8_t kNoListedChannel = 255;

// Longest number token of the equations file; TableSet::token_scratch holds at least this.
constexpr int kNumberTokenLength = 10;

// Reads one token from reader into tables.token_scratch and converts it into *destination.
// 1 when it converted; 0 when it did not, or the file had ended: *destination is then as it
// was.
int ReadNumberToken(TableSet& tables, TableReader& reader, float* destination);

// What reading the equations file found, beyond the table itself.
struct EquationsRead {
  int highest_channel = 0;  // highest channel number of a channel line, never below 0
  int line_count = 0;       // channel lines read, repeats included
};

// Told of each channel line as the equations reader reads it (the monitor shows them).
class ChannelLineListener {
 public:
  virtual ~ChannelLineListener() = default;
  virtual void ChannelLineRead(const TableSet& tables, int channel) = 0;
};

// The equations file into the cleared table (telling listener, if any, after each channel
// line); sets lowest_channel and, from the version line, cal_version.
EquationsRead ReadEquations(TableSet& tables, TableReader& reader,
                            ChannelLineListener* listener = nullptr);
// The limits file into the limits of channels 0 to highest_channel.
void ReadLimits(TableSet& tables, TableReader& reader, int highest_channel);
// The channel-list file into set_number and the recorded-channel list. A file without any
// number leaves both as they were.
void ReadChannelList(TableSet& tables, TableReader& reader);

}  // namespace statmon

#endif  // CORE_TABLE_FILES_H_
