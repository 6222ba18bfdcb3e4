/*
 * Formats a count of seconds as the fixed-width local time text, and keeps one such text up to
 * date for runs of nearby stamps. TimeTextCache::Of compares the texts of seconds 0 and 59 of a
 * minute to find the two digits that change, then patches just those until the minute changes. The
 * pointer it returns is to its own buffer, which the next call may overwrite.
 */
#include "core/time_text.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/texts.h"
#include "platform/clock.h"

namespace statmon {

namespace {

constexpr int kNameLength = 3;  // names lie in their text as runs of three letters

// The index-th three-letter name of names, or the first if index is out of range.
void CopyName(const char* names, int index, int count, char (&name)[kNameLength + 1]) {
  if (index < 0 || index >= count) index = 0;
  std::memcpy(name, names + index * kNameLength, kNameLength);
  name[kNameLength] = '\0';
}

}  // namespace

void TimeText(int64_t seconds, char* text) {
  const std::tm local = platform::LocalTime(seconds);
  char day[kNameLength + 1];
  char month[kNameLength + 1];
  CopyName(Text(txt::kDayNames), local.tm_wday, 7, day);
  CopyName(Text(txt::kMonthNames), local.tm_mon, 12, month);
  std::snprintf(text, kTimeTextSize, Text(txt::kTimeTextFormat), day, month, local.tm_mday,
                local.tm_hour, local.tm_min, local.tm_sec, local.tm_year + 1900);
}

const char* TimeTextCache::Of(int64_t seconds) {
  if (made_ && seconds == second_) return text_;
  // Rounds down for negative stamps too: -61 % 60 is -1, which becomes 59, so the minute starts at
  // -120.
  const int64_t minute = seconds - ((seconds % 60) + 60) % 60;
  if (!made_ || minute != minute_ || tens_ < 0) {
    made_ = true;
    minute_ = minute;
    char last[kTimeTextSize];
    TimeText(minute + 59, last);
    TimeText(minute, text_);
    tens_ = units_ = -1;
    int differ = 0;
    for (int i = 0; i < kTimeTextLength; ++i) {
      if (text_[i] == last[i]) continue;
      ++differ;
      if (text_[i] == '0' && last[i] == '5') tens_ = i;
      if (text_[i] == '0' && last[i] == '9') units_ = i;
    }
    // In a zone 30 seconds off, 00:00:30 and 00:01:29 differ in three places, so no positions are
    // kept and TimeText formats each new second.
    if (differ != 2 || tens_ < 0 || units_ < 0) tens_ = units_ = -1;
  }
  const int second = static_cast<int>(seconds - minute);
  if (tens_ < 0) {
    TimeText(seconds, text_);
  } else {
    text_[tens_] = static_cast<char>('0' + second / 10);
    text_[units_] = static_cast<char>('0' + second % 10);
  }
  second_ = seconds;
  return text_;
}

int32_t ReadTimeStamp(const uint8_t* bytes) {
  const uint32_t stamp = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                         static_cast<uint32_t>(bytes[2]) << 16 |
                         static_cast<uint32_t>(bytes[3]) << 24;
  return static_cast<int32_t>(stamp);
}

}  // namespace statmon
