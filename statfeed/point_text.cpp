/*
 * Turns feed values into the text pieces that the output formats are built from. CP437 bytes are
 * converted to UTF-8 first, and the escaping functions then work on that UTF-8. They can go byte
 * by byte because every byte of a multi-byte UTF-8 character is 0x80 or above and so never matches
 * an ASCII delimiter. Nothing is kept between calls, and the Append functions leave what out
 * already holds in place.
 */
#include "statfeed/point_text.h"

#include <charconv>

#include "platform/cp437.h"
#include "statfeed/points.h"

namespace statfeed {

std::string_view EventKindName(EventKind kind) {
  switch (kind) {
    case EventKind::kLimit:
      return "LIMIT";
    case EventKind::kStale:
      return "STALE";
    case EventKind::kStaleEnd:
      return "STALE_END";
    case EventKind::kDeviceLost:
      return "DEVICE_LOST";
    case EventKind::kDeviceBack:
      // Leaves the switch for the return below it, so the function has a result on every path.
      break;
  }
  return "DEVICE_BACK";
}

std::string_view LimitEdgeName(LimitEdge edge) { return edge == LimitEdge::kHigh ? "high" : "low"; }

void AppendCp437AsUtf8(std::string_view cp437, std::string* out) {
  for (const char c : cp437) {
    // Unsigned, since a plain char may be negative from 0x80 up.
    const auto byte = static_cast<uint8_t>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      out->push_back(c);
    } else {
      platform::AppendUtf8(platform::Cp437ToUnicode(byte), out);
    }
  }
}

std::string NameText(std::string_view cp437_name) {
  while (!cp437_name.empty() && cp437_name.back() == ' ') cp437_name.remove_suffix(1);
  std::string text;
  AppendCp437AsUtf8(cp437_name, &text);
  return text;
}

std::string UnitText(uint8_t unit) {
  // The bytes the screen shows as a blank: the console acts on CR, LF, BS and BEL.
  if (unit == 0 || unit == ' ' || unit == '\r' || unit == '\n' || unit == '\b' || unit == '\a')
    return {};
  std::string text;
  const char c = static_cast<char>(unit);
  AppendCp437AsUtf8(std::string_view(&c, 1), &text);
  return text;
}

void AppendTagValue(std::string_view utf8, std::string* out) {
  for (const char c : utf8) {
    if (c == ',' || c == '=' || c == ' ') out->push_back('\\');
    out->push_back(c);
  }
  if (!utf8.empty() && utf8.back() == '\\') {
    // The loop copied this backslash unescaped as one byte, so one pop removes it; earlier
    // backslashes stay.
    out->pop_back();
    out->append("\xEF\xBC\xBC");  // U+FF3C
  }
}

void AppendFieldString(std::string_view utf8, std::string* out) {
  out->push_back('"');
  for (const char c : utf8) {
    if (c == '"' || c == '\\') out->push_back('\\');
    out->push_back(c);
  }
  out->push_back('"');
}

void AppendJsonString(std::string_view utf8, std::string* out) {
  static constexpr char kHex[] = "0123456789abcdef";
  out->push_back('"');
  for (const char c : utf8) {
    // Without the cast, UTF-8 bytes could be negative where char is signed and pass for control
    // characters.
    const auto byte = static_cast<uint8_t>(c);
    if (c == '"' || c == '\\') {
      out->push_back('\\');
      out->push_back(c);
    } else if (byte < 0x20) {
      out->append("\\u00");
      out->push_back(kHex[byte >> 4]);
      out->push_back(kHex[byte & 0xF]);
    } else {
      out->push_back(c);
    }
  }
  out->push_back('"');
}

void AppendCsvField(std::string_view text, char separator, std::string* out) {
  if (text.find_first_of(std::string{separator, '"', '\r', '\n'}) == std::string_view::npos) {
    out->append(text);
    return;
  }
  out->push_back('"');
  for (const char c : text) {
    // Doubles the quote: a"b comes out as "a""b".
    if (c == '"') out->push_back('"');
    out->push_back(c);
  }
  out->push_back('"');
}

void AppendFloat(float value, std::string* out) {
  char text[32];
  const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
  // to_chars writes no terminating NUL, so end.ptr marks the length.
  out->append(text, end.ptr);
}

void AppendInteger(int64_t value, std::string* out) {
  // The longest int64_t, the minimum, takes 20 characters with its sign.
  char text[24];
  const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
  out->append(text, end.ptr);
}

}  // namespace statfeed
