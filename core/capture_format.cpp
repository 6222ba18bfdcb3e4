/*
 * Tells a text log from a binary capture by its name and writes the log's lines. Both name rules
 * share one search and differ only in folding the name's case.
 */
#include "core/capture_format.h"

#include <cctype>

#include "core/texts.h"
#include "core/time_text.h"

namespace statmon {

namespace {

char Folded(char c, bool fold) {
  // The cast keeps bytes above 0x7F from reaching toupper as negative values, which is undefined.
  return fold ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
}

bool StartsWith(const char* text, const char* prefix, bool fold) {
  // A text shorter than the prefix stops at its own zero, which matches no prefix character. Only
  // the text is folded, so the prefix must be upper-case.
  for (; *prefix != '\0'; ++text, ++prefix)
    if (Folded(*text, fold) != *prefix) return false;
  return true;
}

CaptureKind KindOf(const char* name, bool fold) {
  const char* pattern = Text(txt::kTextLogPattern);
  for (const char* at = name; *at != '\0'; ++at)
    if (StartsWith(at, pattern, fold)) return CaptureKind::kTextLog;
  return CaptureKind::kBinary;
}

}  // namespace

CaptureKind CaptureKindOf(const char* stored_name) { return KindOf(stored_name, false); }

CaptureKind CaptureKindOfGivenName(const char* name) { return KindOf(name, true); }

int PutTextLogLine(std::FILE* file, int64_t time, const uint8_t* content, int count) {
  char time_text[kTimeTextSize];
  TimeText(time, time_text);
  bool written = std::fprintf(file, Text(txt::kTextLogTimeFormat), time_text) >= 0;
  const char* byte_format = Text(txt::kTextLogByteFormat);
  // The first failed write skips the rest, line end included; what was already written stays in
  // the file.
  for (int i = 0; written && i < count; ++i)
    written = std::fprintf(file, byte_format, content[i]) >= 0;
  written = written && std::fputs(Text(txt::kLineEnd), file) >= 0;
  return written ? 0 : -1;
}

}  // namespace statmon
