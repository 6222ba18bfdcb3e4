/*
 * Turns seconds since 1970 into UTC texts by integer arithmetic, with no time zone lookup. Both
 * public functions go through Write, which splits the seconds with CivilOf; Rfc3339Time then adds
 * the fraction and the Z.
 */
#include "statfeed/utc_text.h"

#include <cinttypes>
#include <cstdio>

namespace statfeed {

namespace {

struct Civil {
  int64_t year;
  int month, day, hour, minute, second;
};

// Rounds down, not toward zero, so that times before 1970 fall on the right day: second -1 gives
// day -1 and in_day 86399, which is 23:59:59.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

// Days since 1970-01-01 to a proleptic Gregorian date, counted in 400-year eras that start on
// 1 March, so that the leap day is the last day of its year.
Civil CivilOf(int64_t seconds) {
  const int64_t days = FloorDiv(seconds, 86400);
  const int64_t in_day = seconds - days * 86400;
  const int64_t shifted = days + 719468;  // days from 0000-03-01
  const int64_t era = FloorDiv(shifted, 146097);
  const int64_t day_of_era = shifted - era * 146097;
  // The last term keeps the era's final day in year 399: (146096 - 100 + 4 - 1) / 365 is 399, and
  // without it 400.
  const int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // Day 31 after 1 March gives 157 / 153 = 1, April, and its day is 31 - 155 / 5 + 1 = 1.
  const int64_t month_from_march = (5 * day_of_year + 2) / 153;
  Civil civil{};
  civil.day = static_cast<int>(day_of_year - (153 * month_from_march + 2) / 5 + 1);
  civil.month =
      static_cast<int>(month_from_march < 10 ? month_from_march + 3 : month_from_march - 9);
  civil.year = year_of_era + era * 400 + (civil.month <= 2 ? 1 : 0);
  civil.hour = static_cast<int>(in_day / 3600);
  civil.minute = static_cast<int>(in_day / 60 % 60);
  civil.second = static_cast<int>(in_day % 60);
  return civil;
}

int Write(int64_t seconds, char between, char* text) {
  const Civil c = CivilOf(seconds);
  return std::snprintf(text, kUtcTextSize, "%04" PRId64 "-%02d-%02d%c%02d:%02d:%02d", c.year,
                       c.month, c.day, between, c.hour, c.minute, c.second);
}

}  // namespace

int SpreadsheetTime(int64_t seconds, char* text) { return Write(seconds, ' ', text); }

int Rfc3339Time(int64_t seconds, int32_t nanos, char* text) {
  int n = Write(seconds, 'T', text);
  if (nanos != 0) n += std::snprintf(text + n, kUtcTextSize - n, ".%09d", nanos);
  text[n++] = 'Z';
  text[n] = '\0';
  return n;
}

}  // namespace statfeed
