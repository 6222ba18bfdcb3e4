/*
 * Turns a StationEvent into one line of text. EventLine writes the time and branches on the kind
 * of event; AppendLimitEvent builds a limit event from channel number, name, value, unit and
 * crossing. EventsFormatter::Event adds the line end and puts the line in the caller's buffer.
 * Values go through the monitor's own number formats, which have to be descrambled before the
 * first one is written.
 */
#include "statfeed/event_text.h"

#include "core/number_text.h"
#include "core/texts.h"
#include "statfeed/point_text.h"
#include "statfeed/utc_text.h"

namespace statfeed {

namespace {

// The width of a value on the telemetry screen.
constexpr int kScreenNumberWidth = 8;

std::string LowerWords(LimitState state) {
  std::string words(LimitStateWords(state));
  // Changes A to Z alone, whatever the locale: "FAR ABOVE" becomes "far above".
  for (char& c : words) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return words;
}

// "ABOVE high limit 60", "NORMAL below high limit 60", "BELOW low limit -5", ...
std::string Crossing(const StationEvent& event) {
  std::string text(LimitStateWords(event.reading.limit));
  // The edge picks the limit to name, since NORMAL alone does not tell which one was crossed back.
  const bool high = event.edge == LimitEdge::kHigh;
  if (event.reading.limit == LimitState::kNormal) text += high ? " below" : " above";
  text += high ? " high limit " : " low limit ";
  AppendFloat(event.Limit(), &text);
  return text;
}

void AppendLimitEvent(const StationEvent& event, std::string* line) {
  const Reading& reading = event.reading;
  AppendInteger(reading.channel->number, line);
  const std::string name = NameText(reading.channel->Name());
  // A channel without a name or unit gets no stray spaces: "7 = 10".
  if (!name.empty()) *line += ' ' + name;
  *line += " = " + ScreenValueText(reading.value, *reading.channel);
  const std::string unit = UnitText(reading.channel->unit);
  if (!unit.empty()) *line += ' ' + unit;
  *line += "  " + Crossing(event) + " (was " + LowerWords(event.was) + ")";
}

}  // namespace

std::string_view LimitStateWords(LimitState state) {
  switch (state) {
    case LimitState::kNormal:
      return "NORMAL";
    case LimitState::kAbove:
      return "ABOVE";
    case LimitState::kBelow:
      return "BELOW";
    case LimitState::kFarAbove:
      return "FAR ABOVE";
    case LimitState::kFarBelow:
      return "FAR BELOW";
    // Leaves the switch for the return below, which also answers for a value outside the enum.
    case LimitState::kNone:
      break;
  }
  return "NONE";
}

std::string ScreenValueText(float value, const Channel& channel) {
  // The number formats live in the text block; the first use makes it plain.
  static const bool plain = (statmon::DescrambleTextBlock(), true);
  (void)plain;
  char text[statmon::kNumberTextSize];
  // The length returned bounds the copy, so the text needs no terminating zero.
  const int length = statmon::FormatResolved(value, channel.step, kScreenNumberWidth, text);
  return std::string(text, static_cast<size_t>(length));
}

std::string EventLine(const StationEvent& event) {
  char time[kUtcTextSize];
  std::string line(time, static_cast<size_t>(Rfc3339Time(event.stamp, 0, time)));
  line += "  ";
  switch (event.kind) {
    case EventKind::kLimit:
      AppendLimitEvent(event, &line);
      break;
    case EventKind::kStale:
      line += "STALE  no telemetry for " + std::to_string(event.quiet_seconds) + " s";
      break;
    case EventKind::kStaleEnd:
      line += "STALE END  telemetry again after " + std::to_string(event.quiet_seconds) + " s";
      break;
    case EventKind::kDeviceLost:
      line += "DEVICE LOST  " + std::string(event.device);
      break;
    case EventKind::kDeviceBack:
      line += "DEVICE BACK  " + std::string(event.device);
      break;
  }
  return line;
}

int EventsFormatter::Event(const StationEvent& event, TextBuffer* out) {
  out->Append(EventLine(event));
  out->Append('\n');
  return 1;
}

}  // namespace statfeed
