// The name a capture gets when none is given: made from the local time, the year's last digit,
// the day of the year from 0 (three digits), hour and minute (two digits each) and the
// extension of its kind, e.g. 70040907.KSS.
#ifndef RECEPTION_CAPTURE_NAME_H_
#define RECEPTION_CAPTURE_NAME_H_

#include <cstdint>
#include <string>

#include "core/texts.h"

namespace statmon {

// time: seconds since 1970 UTC; extension: the text of the capture's extension.
std::string CaptureNameFromTime(int64_t time, txt::Id extension);

}  // namespace statmon

#endif  // RECEPTION_CAPTURE_NAME_H_
