#include "statmon/telemetry.h"

#include <charconv>
#include <cmath>

#include "statmon/capture.h"
#include "statmon/texts.h"
#include "statmon/time_text.h"
#include "statmon/value_texts.h"

namespace statmon {

namespace {

// The time text changes once a second, not once a frame.
const char* TimeTextOf(Context& ctx, int64_t seconds) {
  if (!ctx.time_text_made || ctx.time_text_second != seconds) {
    TimeText(seconds, ctx.time_text);
    ctx.time_text_second = seconds;
    ctx.time_text_made = true;
  }
  return ctx.time_text;
}

bool Dumping(const Context& ctx) { return ctx.dump_flag && ctx.log_file != nullptr; }

void AppendNumber(std::string& line, int64_t number) {
  char digits[24];
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, number);
  line.append(digits, end.ptr);
}

void StartDumpLine(Context& ctx, const char* time_text, int64_t seconds) {
  std::string& line = ctx.dump_line;
  line.assign(time_text, kTimeTextLength);
  line.push_back(static_cast<char>(ctx.field_separator));
  AppendNumber(line, seconds);
}

void AppendDumpField(Context& ctx, int channel, const ValueTexts::Value& value) {
  std::string& line = ctx.dump_line;
  line.push_back(static_cast<char>(ctx.field_separator));
  AppendNumber(line, channel);
  line.push_back(static_cast<char>(ctx.field_separator));
  line.append(value.dump, static_cast<size_t>(value.dump_length));
}

void ShowTime(Context& ctx, const char* time_text) {
  ctx.console.GoTo(kTimeColumn, kTimeRow);
  UseForeground(ctx, kLabelRole);
  ctx.console.Write(Text(txt::kTimeLabel));
  UseForeground(ctx, kNormalRole);
  ctx.console.Write(std::string_view(time_text, kTimeTextLength));
}

int Capped(int version) { return version > kVersionShownMax ? kVersionShownMax : version; }

void ShowVersionPair(Context& ctx, uint8_t received) {
  if (ctx.cal_version == kNoVersion) return;
  ctx.console.GoTo(kVersionColumn, kVersionRow);
  UseForeground(ctx, kLabelRole);
  ctx.console.Write(Text(txt::kVersionLabel));
  UseForeground(ctx, received == ctx.cal_version ? kNormalRole : kPromptRole);
  ctx.console.Printf(Text(txt::kVersionNumbersFormat), Capped(received), Capped(ctx.cal_version));
}

}  // namespace

Slot SlotOf(int channel, int lowest_channel) {
  const int i = channel - lowest_channel;
  if (i < 0 || i >= kChannelCount) return Slot{false, 0, 0};
  return Slot{true, (i / kGridRows) * kSlotWidth + 1, i % kGridRows + 1};
}

LimitColour LimitColourOf(const ChannelCal& cal, float value, float blink_margin) {
  if (cal.high_limit == cal.low_limit) return {kNormalRole, false};
  // The margin counts raw steps; a falling calibration (a1 < 0) has steps of the same size.
  const double margin = std::fabs(static_cast<double>(cal.a1)) * blink_margin;
  const double y = value;
  if (y > cal.high_limit) return {kAboveLimitRole, y > cal.high_limit + margin};
  if (y < cal.low_limit) return {kBelowLimitRole, y < cal.low_limit - margin};
  return {kNormalRole, false};
}

void ShowTelemetryFrame(Context& ctx, uint8_t* payload, int16_t length) {
  if (length < kTimeStampSize) return;
  const int32_t seconds = ReadTimeStamp(payload);
  const char* time_text = TimeTextOf(ctx, seconds);
  if (Dumping(ctx)) StartDumpLine(ctx, time_text, seconds);
  ShowTime(ctx, time_text);
  for (int i = kTimeStampSize; i + 1 < length; i += 2)
    ShowChannelValue(ctx, payload[i], payload[i + 1]);
  if (Dumping(ctx)) {
    ctx.dump_line.append(Text(txt::kLineEnd));
    WriteDumpLine(ctx, ctx.dump_line);
  }
}

void ShowChannelValue(Context& ctx, int channel, uint8_t raw) {
  if (channel == kVersionChannel) {
    ShowVersionPair(ctx, raw);
    return;
  }
  if (channel < 0 || channel >= kChannelCount || !IsDefined(ctx.cal_table[channel])) return;
  const ChannelCal& cal = ctx.cal_table[channel];
  const ValueTexts::Value& value = ctx.value_texts.Of(cal, channel, raw);
  if (Dumping(ctx)) AppendDumpField(ctx, channel, value);
  const Slot slot = SlotOf(channel, ctx.lowest_channel);
  if (!slot.on_grid) return;
  platform::Console& con = ctx.console;
  con.GoTo(slot.column, slot.row);
  UseForeground(ctx, kLabelRole);
  con.Write(std::string_view(ctx.value_texts.SlotName(cal, channel), kSlotNameWidth));
  const LimitColour colour = LimitColourOf(cal, value.value, ctx.blink_margin);
  con.SetForeground(RoleColour(ctx, colour.role) | (colour.blink ? platform::kBlinkBit : 0));
  con.Write(std::string_view(value.slot, kSlotValueWidth));
}

}  // namespace statmon
