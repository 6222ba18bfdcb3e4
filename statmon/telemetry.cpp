#include "statmon/telemetry.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>

#include "core/texts.h"
#include "core/time_text.h"
#include "statmon/capture.h"
#include "statmon/slot_cells.h"

namespace statmon {

namespace {

bool Dumping(const Context& ctx) { return ctx.dump_flag && ctx.log_file != nullptr; }

// Appends bytes[0, length) to the dump lines, copying (but not counting) all of kSize bytes:
// a copy of a size known here is cheaper than one of any size.
template <size_t kSize>
void AppendToDump(Context& ctx, const char* bytes, size_t length) {
  std::vector<char>& block = ctx.dump_block;
  if (ctx.dump_length + kSize > block.size())
    block.resize(std::max(2 * block.size(), kDumpBlockSize) + kSize);
  std::memcpy(block.data() + ctx.dump_length, bytes, kSize);
  ctx.dump_length += length;
}

void StartDumpLine(Context& ctx, const char* time_text, int64_t seconds) {
  char start[kTimeTextLength + 32];
  std::memcpy(start, time_text, kTimeTextLength);
  start[kTimeTextLength] = static_cast<char>(ctx.field_separator);
  const std::to_chars_result end =
      std::to_chars(start + kTimeTextLength + 1, start + sizeof start, seconds);
  AppendToDump<sizeof start>(ctx, start, static_cast<size_t>(end.ptr - start));
}

void EndDumpLine(Context& ctx) {
  char line_end[4] = {};
  const size_t length = std::strlen(Text(txt::kLineEnd));
  std::memcpy(line_end, Text(txt::kLineEnd), std::min(length, sizeof line_end));
  AppendToDump<sizeof line_end>(ctx, line_end, std::min(length, sizeof line_end));
  if (ctx.dump_length >= kDumpBlockSize) WriteDumpBlock(ctx);
}

void ShowTime(Context& ctx, const char* time_text) {
  ctx.console.GoTo(kTimeColumn, kTimeRow);
  UseForeground(ctx, kLabelRole);
  ctx.console.Write(Text(txt::kTimeLabel));
  UseForeground(ctx, kNormalRole);
  // As cells: a time text holds nothing the console acts on, and the label's Write has given
  // the backend its look.
  platform::Cell cells[kTimeTextLength];
  const uint8_t attribute = ctx.console.Attribute();
  for (int i = 0; i < kTimeTextLength; ++i)
    cells[i] = platform::Cell{static_cast<uint8_t>(time_text[i]), attribute};
  ctx.console.PutCells(cells, kTimeTextLength);
}

// The attribute of role's colour on the current background.
uint8_t AttributeOf(Context& ctx, ColourRole role, bool blink) {
  const int colour = RoleColour(ctx, role) | (blink ? platform::kBlinkBit : 0);
  // Background from the console, foreground and blink from the role: attribute 1F in force and a
  // blinking 0C give 10 | 8C = 9C.
  return static_cast<uint8_t>((ctx.console.Attribute() & 0x70) | (colour & 0x8F));
}

// The slot's cells: the name in the label colour, value and unit in the limit colour.
void PutSlot(Context& ctx, int channel, const Slot& slot, ReadingText& text) {
  platform::Console& con = ctx.console;
  const ChannelCal& cal = ctx.tables.cal_table[channel];
  // What the colours depend on: the scheme and the background in force.
  const auto key =
      static_cast<uint16_t>(0x100 | (ctx.active_scheme & 1) << 7 | (con.Attribute() & 0x70));
  const platform::Cell* value = KeptValueCells(text, key);
  if (value == nullptr) {
    const LimitColour colour = LimitColourOf(text.state());
    value = MakeValueCells(text, cal, key, AttributeOf(ctx, colour.role, colour.blink));
  }
  const platform::Cell* name = KeptNameCells(ctx.reading_texts, channel, key);
  if (name == nullptr)
    name = MakeNameCells(ctx.reading_texts, channel, cal, key, AttributeOf(ctx, kLabelRole, false));
  // Straight from where they are kept to the screen: cells put together in a buffer first
  // would be read back before the processor has them whole.
  con.GoTo(slot.column, slot.row);
  con.PutCells(name, kSlotNameWidth);
  con.PutCells(value, kSlotValueWidth);
  con.SetAttribute(value[0].attr);  // as if name and value had been written
}

int Capped(int version) { return version > kVersionShownMax ? kVersionShownMax : version; }

void ShowVersionPair(Context& ctx, uint8_t received) {
  if (ctx.tables.cal_version == kNoVersion) return;
  ctx.console.GoTo(kVersionColumn, kVersionRow);
  UseForeground(ctx, kLabelRole);
  ctx.console.Write(Text(txt::kVersionLabel));
  UseForeground(ctx, received == ctx.tables.cal_version ? kNormalRole : kPromptRole);
  ctx.console.Printf(Text(txt::kVersionNumbersFormat), Capped(received), Capped(ctx.tables.cal_version));
}

void ShowReading(Context& ctx, const Reading& reading) {
  if (reading.text == nullptr) {
    ShowVersionPair(ctx, reading.raw);
    return;
  }
  const Slot slot = SlotOf(reading.channel, ctx.tables.lowest_channel);
  if (!slot.on_grid) return;
  PutSlot(ctx, reading.channel, slot, *reading.text);
}

// A dump run draws its screen every this many telemetry frames: no one sees a frame's screen
// before the next covers it, and the frames go by by the thousand a second.
constexpr int kFramesPerCatchUp = 32;

void OweSlot(Context& ctx, const Reading& reading) {
  const int i = reading.channel - ctx.tables.lowest_channel;
  if (i < 0 || i >= kChannelCount) return;
  TelemetryBacklog& owed = ctx.telemetry_backlog;
  owed.texts[i] = reading.text;
  owed.channels[i] = reading.channel;
  owed.waiting |= uint64_t{1} << i;
}

// The frame's dump line; its screen is owed. A version pair shares its place with a slot, so
// what is owed is drawn before it.
void DumpTelemetry(Context& ctx, int32_t seconds, const Reading* readings, int count) {
  StartDumpLine(ctx, ctx.time_texts.Of(seconds), seconds);
  TelemetryBacklog& owed = ctx.telemetry_backlog;
  owed.seconds = seconds;
  ++owed.frames;
  for (int i = 0; i < count; ++i) {
    const Reading& reading = readings[i];
    if (reading.text == nullptr) {
      CatchUpTelemetry(ctx);
      ShowVersionPair(ctx, reading.raw);
      continue;
    }
    AppendToDump<kReadingDumpFieldSize>(ctx, reading.text->DumpFieldBlock(),
                                        reading.text->DumpField().size());
    OweSlot(ctx, reading);
  }
  EndDumpLine(ctx);
  if (owed.frames >= kFramesPerCatchUp) CatchUpTelemetry(ctx);
}

}  // namespace

Slot SlotOf(int channel, int lowest_channel) {
  const int i = channel - lowest_channel;
  // Tested before the division, which rounds toward zero: i = -1 would otherwise give column 1,
  // row 0.
  if (i < 0 || i >= kChannelCount) return Slot{false, 0, 0};
  return Slot{true, (i / kGridRows) * kSlotWidth + 1, i % kGridRows + 1};
}

LimitColour LimitColourOf(LimitState state) {
  switch (state) {
    case LimitState::kAbove:
      return {kAboveLimitRole, false};
    case LimitState::kFarAbove:
      return {kAboveLimitRole, true};
    case LimitState::kBelow:
      return {kBelowLimitRole, false};
    case LimitState::kFarBelow:
      return {kBelowLimitRole, true};
    case LimitState::kNormal:
    case LimitState::kNone:
      break;
  }
  return {kNormalRole, false};
}

void ShowTelemetry(Context& ctx, int32_t seconds, const Reading* readings, int count) {
  if (Dumping(ctx)) {
    DumpTelemetry(ctx, seconds, readings, count);
    return;
  }
  CatchUpTelemetry(ctx);
  ShowTime(ctx, ctx.time_texts.Of(seconds));
  for (int i = 0; i < count; ++i) ShowReading(ctx, readings[i]);
}

void CatchUpTelemetry(Context& ctx) {
  TelemetryBacklog& owed = ctx.telemetry_backlog;
  if (owed.frames > 0) ShowTime(ctx, ctx.time_texts.Of(owed.seconds));
  // Slots never overlap: the order they are drawn in changes nothing.
  for (uint64_t waiting = owed.waiting; waiting != 0; waiting &= waiting - 1) {
    const int i = std::countr_zero(waiting);
    const int channel = owed.channels[i];
    PutSlot(ctx, channel, SlotOf(channel, ctx.tables.lowest_channel), *owed.texts[i]);
  }
  owed.frames = 0;
  owed.waiting = 0;
}

}  // namespace statmon
