// What the status line says of the serial link: a device lost, the attempts to open it
// again, another adapter found in its place, a device gone for good, its return, and a bit
// rate that the device refused. Every text fits the status line whole: where a device's name
// does not fit behind the words, shorter words are taken first, and only then is the name
// cut, in its middle, with a visible marker and never inside a number.
#ifndef STATMON_LINK_REPORT_H_
#define STATMON_LINK_REPORT_H_

#include <cstddef>
#include <string>
#include <vector>

#include "platform/serial_link.h"

namespace statmon {

// For a lost, gone or returned link; empty for a link that is up or closed.
std::string LinkReport(const platform::LinkStatus& status);

// For a device that runs at another rate than the one asked (beyond the 2% that a serial
// line tolerates); empty when it took the rate, or has none.
std::string RateReport(const platform::LinkStatus& status);

// The first of wordings (each the words in front of the name) behind which the whole name
// fits in width columns; failing that, the last wording with the name cut to the room left.
std::string WordsAndName(const std::vector<std::string>& wordings, const std::string& name,
                         size_t width);

// name in at most width columns: whole when it fits, otherwise its start and its end around
// the cut marker, more of the end (where names differ: a port, a number, a serial), and each
// cut moved so that it leaves no number in part.
std::string CutName(const std::string& name, size_t width);

}  // namespace statmon

#endif  // STATMON_LINK_REPORT_H_
