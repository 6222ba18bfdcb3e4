/*
 * Builds a file name from local calendar fields, with the layout taken from the text table.
 */
#include "reception/capture_name.h"

#include <cstdio>
#include <ctime>

#include "platform/clock.h"

namespace statmon {

std::string CaptureNameFromTime(int64_t time, txt::Id extension) {
  const std::tm local = platform::LocalTime(time);
  const int year = local.tm_year + 1900;
  char name[32];
  // The added 10 keeps the digit within 0 to 9 even for a negative year.
  std::snprintf(name, sizeof name, Text(txt::kTimeNameFormat), ((year % 10) + 10) % 10,
                local.tm_yday, local.tm_hour, local.tm_min, Text(extension));
  return name;
}

}  // namespace statmon
