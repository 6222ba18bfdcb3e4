/*
 * Formats a reading or a channel name, brings it to an exact width with cursor-moving bytes
 * blanked, and stores it as screen cells in the texts' annex. Fill writes the cells and then the
 * key that the header's inline lookups compare. The makers overwrite whatever the annex held, so
 * callers try the lookups first.
 */
#include "statmon/slot_cells.h"

#include <cstdio>
#include <cstring>

#include "core/number_text.h"
#include "core/texts.h"

namespace statmon {

namespace {

template <typename Annex>
Annex* KeptIn(unsigned char* annex) {
  return reinterpret_cast<Annex*>(annex);
}

// format's output in exactly width characters (width below 64), as ShownFixed makes them.
template <typename... Args>
void Fixed(char* text, int width, const char* format, Args... args) {
  char made[64];
  // Output past 63 characters is cut but still terminated, so ShownFixed finds an end.
  std::snprintf(made, sizeof made, format, args...);
  ShownFixed(made, width, text);
}

template <int kWidth>
const platform::Cell* Fill(KeptCells<kWidth>* kept, const char* shown, uint16_t key,
                           uint8_t attribute) {
  for (int i = 0; i < kWidth; ++i)
    kept->cells[i] = platform::Cell{static_cast<uint8_t>(shown[i]), attribute};
  kept->key = key;
  return kept->cells;
}

}  // namespace

const platform::Cell* MakeValueCells(ReadingText& text, const ChannelCal& cal, uint16_t key,
                                     uint8_t shown) {
  char number[kNumberTextSize];
  // a1 is one raw step and limits the decimals: with 0.0625, 13.0625 shows as 13.06.
  FormatResolved(text.value(), cal.a1, kScreenNumberWidth, number);
  char slot[kSlotValueWidth + 1];
  Fixed(slot, kSlotValueWidth, Text(txt::kSlotValueFormat), number, ShownCharacter(cal.unit));
  return Fill(KeptIn<ValueAnnex>(text.annex()), slot, key, shown);
}

const platform::Cell* MakeNameCells(ReadingTexts& texts, int channel, const ChannelCal& cal,
                                    uint16_t key, uint8_t label) {
  char name[kChannelNameSize];
  std::memcpy(name, cal.name, sizeof name);
  name[kChannelNameSize - 1] = '\0';
  char shown[kSlotNameWidth + 1];
  Fixed(shown, kSlotNameWidth, Text(txt::kSlotNameFormat), name);
  return Fill(KeptIn<NameAnnex>(texts.ChannelAnnex(channel)), shown, key, label);
}

char ShownCharacter(char c) {
  return c == '\0' || c == '\r' || c == '\n' || c == '\b' || c == '\a' ? ' ' : c;
}

void ShownFixed(const char* text, int width, char* out) {
  bool ended = false;
  for (int i = 0; i < width; ++i) {
    // Once set, ended stops further reads of text, so nothing beyond its terminator is touched.
    ended = ended || text[i] == '\0';
    out[i] = ended ? ' ' : ShownCharacter(text[i]);
  }
  out[width] = '\0';
}

}  // namespace statmon
