// The texts inside points: CP437 names and texts as UTF-8, and the escapes of each output
// format. Every function appends to out.
#ifndef STATFEED_POINT_TEXT_H_
#define STATFEED_POINT_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "statfeed/points.h"

namespace statfeed {

// "high" or "low".
std::string_view LimitEdgeName(LimitEdge edge);

// Each CP437 byte as the UTF-8 of the glyph the monitor's screen shows for it.
void AppendCp437AsUtf8(std::string_view cp437, std::string* out);

// A channel's name as UTF-8, without its trailing blanks.
std::string NameText(std::string_view cp437_name);

// A unit byte as UTF-8; empty for the bytes that mean no unit (shown blank on the screen).
std::string UnitText(uint8_t unit);

// A line protocol tag value (not empty): commas, equals signs and blanks escaped. A backslash
// stays as it is, but one at the very end would escape the separator after it, which the
// protocol offers no way round: it is written as U+FF3C, the fullwidth reverse solidus.
void AppendTagValue(std::string_view utf8, std::string* out);

// A line protocol string field value with its quotes: quotes and backslashes escaped.
void AppendFieldString(std::string_view utf8, std::string* out);

// A JSON string with its quotes; utf8 must be valid UTF-8 (the texts above always are).
void AppendJsonString(std::string_view utf8, std::string* out);

// A CSV field: quoted (quotes doubled) when it holds the separator, a quote, CR or LF.
void AppendCsvField(std::string_view text, char separator, std::string* out);

// The shortest decimal text that reads back as value ("13.25", "-0", "1e+10").
void AppendFloat(float value, std::string* out);
void AppendInteger(int64_t value, std::string* out);

}  // namespace statfeed

#endif  // STATFEED_POINT_TEXT_H_
