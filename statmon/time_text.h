// The 24-character time text that the monitor shows and logs: "Thu Jan 05 09:07:00 2017",
// in the time zone that start-up fixes.
#ifndef STATMON_TIME_TEXT_H_
#define STATMON_TIME_TEXT_H_

#include <cstdint>

namespace statmon {

constexpr int kTimeTextLength = 24;
constexpr int kTimeTextSize = kTimeTextLength + 1;  // with the terminating zero

// Writes the time text of seconds (since 1 January 1970, 00:00:00 UTC) into text, which holds
// at least kTimeTextSize bytes: English day and month names, day of the month, hours, minutes
// and seconds with leading zeros, four-digit year. The text block must be plain. Years outside
// 0 to 9999 would need more room; the text is then cut at 24 characters.
void TimeText(int64_t seconds, char* text);

// The time stamp that frames carry: bytes[0, 4), a little-endian signed 32-bit count of
// seconds since 1970 UTC.
int32_t ReadTimeStamp(const uint8_t* bytes);

}  // namespace statmon

#endif  // STATMON_TIME_TEXT_H_
