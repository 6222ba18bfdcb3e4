/*
 * Works out the value, limit state and texts of a channel's raw byte and keeps them for later
 * frames. Of returns a kept entry while it still matches and otherwise calls Make, which fills the
 * entry in place. Make leaves the cells with attribute 0, so MakeCells and MakeNameCells must
 * follow before they are drawn in colour.
 */
#include "statmon/value_texts.h"

#include <cstdio>

#include "core/texts.h"

namespace statmon {

namespace {

// format's output in exactly width characters (width below 64), as ShownFixed makes them.
template <typename... Args>
void Fixed(char* text, int width, const char* format, Args... args) {
  char made[64];
  std::snprintf(made, sizeof made, format, args...);
  ShownFixed(made, width, text);
}

}  // namespace

char ShownCharacter(char c) {
  return c == '\0' || c == '\r' || c == '\n' || c == '\b' || c == '\a' ? ' ' : c;
}

void ShownFixed(const char* text, int width, char* out) {
  bool ended = false;
  for (int i = 0; i < width; ++i) {
    // Once the terminator is met, text is not read again, so a short text may end its array.
    ended = ended || text[i] == '\0';
    out[i] = ended ? ' ' : ShownCharacter(text[i]);
  }
  out[width] = '\0';
}

ValueTexts::ValueTexts() = default;
ValueTexts::~ValueTexts() = default;

void ValueTexts::Value::MakeCells(uint16_t key, uint8_t shown) {
  for (platform::Cell& cell : cells_) cell.attr = shown;
  cells_key_ = key;
}

void ValueTexts::MakeNameCells(int channel, uint16_t key, uint8_t label) {
  Channel& kept = *channels_[channel];
  for (platform::Cell& cell : kept.name_cells) cell.attr = label;
  kept.name_key = key;
}

ValueTexts::Value& ValueTexts::Make(const ChannelCal& cal, int channel, uint8_t raw,
                                    ValueStyle style) {
  std::unique_ptr<Channel>& kept = channels_[channel];
  if (kept == nullptr || !kept->MadeFrom(cal, style)) {
    if (kept == nullptr) kept = std::make_unique<Channel>();
    // Copied whole, padding included, because MadeFrom compares the records byte for byte.
    std::memcpy(&kept->made_from, &cal, sizeof cal);
    kept->style = style;
    char name[kChannelNameSize];
    std::memcpy(name, cal.name, sizeof name);
    name[kChannelNameSize - 1] = '\0';
    char shown[kSlotNameWidth + 1];
    Fixed(shown, kSlotNameWidth, Text(txt::kSlotNameFormat), name);
    for (int i = 0; i < kSlotNameWidth; ++i)
      kept->name_cells[i] = platform::Cell{static_cast<uint8_t>(shown[i]), 0};
    kept->name_key = 0;
    // A changed record or style makes all 256 entries stale; each is remade when next asked for.
    std::memset(kept->made, 0, sizeof kept->made);
  }
  Value& value = kept->values[raw];
  value.value_ = CalibratedValue(cal, raw);
  value.state_ = LimitStateOf(cal, value.value_, style.blink_margin);
  char number[kNumberTextSize];
  FormatShortest(value.value_, number);
  const int length = std::snprintf(value.dump_field_, kDumpFieldSize, Text(txt::kDumpFieldFormat),
                                   style.separator, channel, style.separator, number);
  // snprintf returns the length before any cut, so it is capped at the 23 characters that fit.
  value.dump_field_length_ =
      static_cast<uint8_t>(length < kDumpFieldSize ? length : kDumpFieldSize - 1);
  // The field ends in the separator and the number.
  const int number_length = static_cast<int>(std::strlen(number));
  // Counted from the end, since the separator may itself be a digit: separator 1, channel 21 and
  // value 115 give 1211115, and 7 - 3 - 1 = 3 is where 1115 starts.
  value.value_at_ = static_cast<uint8_t>(
      value.dump_field_length_ > number_length ? value.dump_field_length_ - number_length - 1 : 0);
  // This overwrites number, so the dump field and its offsets must be finished first.
  FormatResolved(value.value_, cal.a1, kScreenNumberWidth, number);
  char slot[kSlotValueWidth + 1];
  Fixed(slot, kSlotValueWidth, Text(txt::kSlotValueFormat), number, ShownCharacter(cal.unit));
  for (int i = 0; i < kSlotValueWidth; ++i)
    value.cells_[i] = platform::Cell{static_cast<uint8_t>(slot[i]), 0};
  value.cells_key_ = 0;
  kept->made[raw] = true;
  return value;
}

}  // namespace statmon
