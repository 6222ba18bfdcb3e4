// Applying the configuration downloads (NEWEQUAT.DAT, NEWCHANS.DAT) to the tables in force
// (EQUATION.DAT, CHANNELS.DAT), as texts: everything of the table that the download does not
// replace stays as it stood, comments, the version line and the other channels included.
//
// Equations: the download's last line for each channel 0 to 59 takes the place of that
// channel's first line in the table (later lines of the channel go), and a channel the table
// has no line for is added at its end. Download lines that are no channel line (the notes of
// records left out, channels outside 0 to 59) are passed over.
// Channel list: the download's numbers take the place of the table's first line that holds
// any (later such lines go); comment lines stay.
//
// Lines are told apart by what the monitor's readers take from each line alone; the result is
// then read whole by the same readers and must give the table with the download's records,
// else nothing is applied (a line of the table whose name or tokens run on into the next one
// can make a neighbour's line part of it).
#ifndef TOOLS_TABLE_APPLY_H_
#define TOOLS_TABLE_APPLY_H_

#include <cstdint>
#include <string>
#include <vector>

namespace statapply {

struct AppliedEquations {
  std::string text;                      // the table with the download applied
  std::vector<int> replaced;             // channels whose line the download replaced
  std::vector<int> added;                // channels the download added
  std::vector<std::string> passed_over;  // download lines that hold no channel line
};

struct AppliedList {
  std::string text;
  int set_number = 0;
  std::vector<uint8_t> channels;
};

// 0 with *applied filled; -1 with *reason (a sentence) when the download holds no channel
// line (no list), or the result would not read as it should. Nothing is written anywhere.
int ApplyEquations(const std::string& table, const std::string& download, AppliedEquations* applied,
                   std::string* reason);
int ApplyChannelList(const std::string& table, const std::string& download, AppliedList* applied,
                     std::string* reason);

}  // namespace statapply

#endif  // TOOLS_TABLE_APPLY_H_
