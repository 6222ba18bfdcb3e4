// Time stamps as texts in UTC: "2017-01-05 09:07:00" for spreadsheets (which read it as a
// date and time without a step) and RFC 3339, "2017-01-05T09:07:00Z", for JSON.
#ifndef STATFEED_UTC_TEXT_H_
#define STATFEED_UTC_TEXT_H_

#include <cstdint>

namespace statfeed {

constexpr int kUtcTextSize = 40;  // room for any of the texts below with a terminating zero

// "YYYY-MM-DD hh:mm:ss"; returns its length. Years before 0 or after 9999 are written with as
// many digits as they take.
int SpreadsheetTime(int64_t seconds, char* text);

// "YYYY-MM-DDThh:mm:ssZ", with ".nnnnnnnnn" before the Z when nanos (0 to 999999999) is not 0.
int Rfc3339Time(int64_t seconds, int32_t nanos, char* text);

}  // namespace statfeed

#endif  // STATFEED_UTC_TEXT_H_
