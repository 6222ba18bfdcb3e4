// The 24-character time text that the monitor shows and logs: "Thu Jan 05 09:07:00 2017",
// in the time zone that start-up fixes.
#ifndef CORE_TIME_TEXT_H_
#define CORE_TIME_TEXT_H_

#include <cstdint>

namespace statmon {

constexpr int kTimeTextLength = 24;
constexpr int kTimeTextSize = kTimeTextLength + 1;  // with the terminating zero

// Writes the time text of seconds (since 1 January 1970, 00:00:00 UTC) into text, which holds
// at least kTimeTextSize bytes: English day and month names, day of the month, hours, minutes
// and seconds with leading zeros, four-digit year. The text block must be plain. Years outside
// 0 to 9999 would need more room; the text is then cut at 24 characters.
void TimeText(int64_t seconds, char* text);

// The time texts of a run of time stamps, as TimeText makes them, but made whole only once a
// minute: within a minute only the two digits of the seconds change. (Where the zone's offset
// is no whole number of minutes, each new second is made whole.)
class TimeTextCache {
 public:
  const char* Of(int64_t seconds);

 private:
  bool made_ = false;
  int64_t minute_ = 0;  // seconds at the start of the minute made last
  int tens_ = -1;       // where the seconds' digits stand, -1 if they were not found
  int units_ = -1;
  int64_t second_ = 0;  // the second text_ holds
  char text_[kTimeTextSize] = {};
};

// The time stamp that frames carry: bytes[0, 4), a little-endian signed 32-bit count of
// seconds since 1970 UTC.
int32_t ReadTimeStamp(const uint8_t* bytes);

}  // namespace statmon

#endif  // CORE_TIME_TEXT_H_
