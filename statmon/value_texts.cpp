#include "statmon/value_texts.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "statmon/texts.h"

namespace statmon {

struct ValueTexts::Channel {
  ChannelCal made_from;  // name, coefficients and unit as the entries were made
  char slot_name[kSlotNameWidth + 1];
  bool made[256];
  Value values[256];
};

namespace {

bool SameBits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

bool SameTexts(const ChannelCal& a, const ChannelCal& b) {
  return std::strncmp(a.name, b.name, kChannelNameSize) == 0 && SameBits(a.a0, b.a0) &&
         SameBits(a.a1, b.a1) && SameBits(a.a2, b.a2) && a.unit == b.unit;
}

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
    ended = ended || text[i] == '\0';
    out[i] = ended ? ' ' : ShownCharacter(text[i]);
  }
  out[width] = '\0';
}

ValueTexts::ValueTexts() = default;
ValueTexts::~ValueTexts() = default;

ValueTexts::Channel& ValueTexts::ChannelFor(const ChannelCal& cal, int channel) {
  std::unique_ptr<Channel>& kept = channels_[channel];
  if (kept != nullptr && SameTexts(kept->made_from, cal)) return *kept;
  if (kept == nullptr) kept = std::make_unique<Channel>();
  kept->made_from = cal;
  char name[kChannelNameSize];
  std::memcpy(name, cal.name, sizeof name);
  name[kChannelNameSize - 1] = '\0';
  Fixed(kept->slot_name, kSlotNameWidth, Text(txt::kSlotNameFormat), name);
  std::memset(kept->made, 0, sizeof kept->made);
  return *kept;
}

const ValueTexts::Value& ValueTexts::Of(const ChannelCal& cal, int channel, uint8_t raw) {
  Channel& texts = ChannelFor(cal, channel);
  Value& value = texts.values[raw];
  if (texts.made[raw]) return value;
  value.value = CalibratedValue(cal, raw);
  value.dump_length = FormatShortest(value.value, value.dump);
  char number[kNumberTextSize];
  FormatRounded(value.value, kScreenDigits, kScreenNumberWidth, number);
  Fixed(value.slot, kSlotValueWidth, Text(txt::kSlotValueFormat), number, ShownCharacter(cal.unit));
  texts.made[raw] = true;
  return value;
}

const char* ValueTexts::SlotName(const ChannelCal& cal, int channel) {
  return ChannelFor(cal, channel).slot_name;
}

}  // namespace statmon
