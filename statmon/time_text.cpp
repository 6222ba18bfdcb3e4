#include "statmon/time_text.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/clock.h"
#include "statmon/texts.h"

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

int32_t ReadTimeStamp(const uint8_t* bytes) {
  // Widened before shifting, so that a high bytes[3] does not overflow int; FF FF FF FF gives -1.
  const uint32_t stamp = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                         static_cast<uint32_t>(bytes[2]) << 16 |
                         static_cast<uint32_t>(bytes[3]) << 24;
  return static_cast<int32_t>(stamp);
}

}  // namespace statmon
