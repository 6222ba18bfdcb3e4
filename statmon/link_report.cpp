/*
 * Turns a LinkStatus into the words for the status line, keeping nothing between calls. LinkReport
 * gets candidate wordings from Wordings, longest first, and WordsAndName puts the device's name
 * behind one of them, using CutName when none leaves room for it. RateReport works apart from
 * these, from the two rates alone.
 */
#include "statmon/link_report.h"

#include <cstdio>
#include <cstdlib>

#include "core/texts.h"
#include "statmon/screen.h"

namespace statmon {

namespace {

using platform::LinkState;
using platform::LinkStatus;

constexpr long kRateTolerancePercent = 2;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A very long text is cut at the buffer's end, but the result is then still wider than the status
// line, so WordsAndName passes over it.
std::string Format(txt::Id format, const std::string& text) {
  char line[kStatusLineWidth * 4];
  std::snprintf(line, sizeof line, Text(format), text.c_str());
  return line;
}

// The reason of a lost link without the device's name in front, so that what happened comes
// first on the status line.
std::string WhatHappened(const LinkStatus& status) {
  const std::string named = status.device + ": ";
  // rfind from position 0 can match only at the start: "/dev/ttyS0: hung up" becomes "hung up".
  if (status.reason.rfind(named, 0) == 0) return status.reason.substr(named.size());
  return status.reason;
}

std::vector<std::string> Wordings(const LinkStatus& status) {
  switch (status.state) {
    case LinkState::kLost:
      // Tested before the retry failure, because both can be set and the other adapter is the more
      // telling news.
      if (status.other_device)
        return {Text(txt::kLinkOtherDevice), Text(txt::kLinkOtherDeviceShort)};
      if (!status.retry_failure.empty())
        return {Format(txt::kLinkRetryingFormat, status.retry_failure),
                Text(txt::kLinkRetryingShort)};
      return {Format(txt::kLinkLostFormat, WhatHappened(status)), Text(txt::kLinkLostShort)};
    case LinkState::kGone:
      return {Format(txt::kLinkGoneFormat, WhatHappened(status)), Text(txt::kLinkGoneShort),
              Text(txt::kLinkGoneShortest)};
    case LinkState::kBack:
      return {Text(txt::kLinkBackText)};
    default:
      return {};
  }
}

}  // namespace

std::string LinkReport(const LinkStatus& status) {
  const std::vector<std::string> wordings = Wordings(status);
  // WordsAndName takes the last wording when none fits, so it must not get an empty list.
  if (wordings.empty()) return "";
  return WordsAndName(wordings, status.device, kStatusLineWidth);
}

std::string RateReport(const LinkStatus& status) {
  const long asked = status.rate_asked;
  const long in_force = status.rate_in_force;
  // Multiplying avoids rounding: for 7200 asked, 7344 gives 14400 against 14400 and passes, while
  // 7345 gives 14500 and is reported.
  if (asked <= 0 || in_force <= 0 ||
      std::labs(in_force - asked) * 100 <= asked * kRateTolerancePercent)
    return "";
  char line[kStatusLineWidth * 2];
  std::snprintf(line, sizeof line, Text(txt::kRateRefusedFormat), in_force, asked);
  return line;
}

std::string WordsAndName(const std::vector<std::string>& wordings, const std::string& name,
                         size_t width) {
  for (const std::string& words : wordings)
    if (words.size() + name.size() <= width) return words + name;
  const std::string& words = wordings.back();
  // The test keeps the unsigned subtraction from wrapping; the words themselves are not cut.
  return words + CutName(name, words.size() < width ? width - words.size() : 0);
}

std::string CutName(const std::string& name, size_t width) {
  if (name.size() <= width) return name;
  const std::string marker = Text(txt::kNameCutMarker);
  if (width <= marker.size()) return marker.substr(0, width);
  const size_t kept = width - marker.size();
  // at must be at least 1, which the loops check before they call it.
  auto inside_number = [&](size_t at) { return IsDigit(name[at - 1]) && IsDigit(name[at]); };
  // The end takes two thirds, and a number that it starts in goes with it whole, unless that
  // number alone is longer than the room: then it is left out whole.
  size_t tail = name.size() - (kept - kept / 3);
  while (tail > 0 && inside_number(tail)) --tail;
  // "/dev/x/12345678901234" in 10 columns keeps 7 characters: the number needs 14, so the tail
  // moves past it to the end and the head takes all 7.
  if (name.size() - tail > kept)
    for (tail = name.size() - kept; tail < name.size() && inside_number(tail);) ++tail;
  size_t head = kept - (name.size() - tail);
  while (head > 0 && inside_number(head)) --head;
  return name.substr(0, head) + marker + name.substr(tail);
}

}  // namespace statmon
