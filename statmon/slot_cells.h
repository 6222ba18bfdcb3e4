// A telemetry slot's screen cells: the name, then the value and unit, 26 columns in all, so
// that each value overwrites the slot's earlier one completely. They are made once per
// reading and attribute key and kept in the annexes of the reading texts (core/reading_texts.h),
// which drop them whenever the texts are made again.
#ifndef STATMON_SLOT_CELLS_H_
#define STATMON_SLOT_CELLS_H_

#include <cstdint>

#include "core/calibration.h"
#include "core/reading_texts.h"
#include "platform/console.h"

namespace statmon {

constexpr int kSlotWidth = 26;
constexpr int kSlotNameWidth = 15;
constexpr int kSlotValueWidth = kSlotWidth - kSlotNameWidth;  // value, blank, unit, blank
constexpr int kScreenNumberWidth = 8;

// What an annex holds: the key the cells were made for (0: none made), then the cells.
template <int kWidth>
struct KeptCells {
  uint16_t key;
  platform::Cell cells[kWidth];
};
using ValueAnnex = KeptCells<kSlotValueWidth>;
using NameAnnex = KeptCells<kSlotNameWidth>;
static_assert(sizeof(ValueAnnex) <= kReadingAnnexSize);
static_assert(sizeof(NameAnnex) <= kChannelAnnexSize);

// The slot's value and unit of text, a reading of the channel whose record is cal, as cells in
// attribute shown, made for key (whatever the attribute depends on; never 0). Kept reports
// nullptr while none are made for key; it is inline, as it is asked for every reading shown.
inline const platform::Cell* KeptValueCells(const ReadingText& text, uint16_t key) {
  const auto* kept = reinterpret_cast<const ValueAnnex*>(text.annex());
  return kept->key == key ? kept->cells : nullptr;
}
const platform::Cell* MakeValueCells(ReadingText& text, const ChannelCal& cal, uint16_t key,
                                     uint8_t shown);

// The name of channel, whose record is cal, as the slot shows it: kSlotNameWidth cells made for
// key (as above) in attribute label. The channel's texts must have been asked for with Of.
inline const platform::Cell* KeptNameCells(const ReadingTexts& texts, int channel,
                                           uint16_t key) {
  const auto* kept = reinterpret_cast<const NameAnnex*>(texts.ChannelAnnex(channel));
  return kept->key == key ? kept->cells : nullptr;
}
const platform::Cell* MakeNameCells(ReadingTexts& texts, int channel, const ChannelCal& cal,
                                    uint16_t key, uint8_t label);

// How a character of a name or a unit shows: the bytes the console acts on (CR, LF, BS, BEL)
// and no character at all show as a blank, so that nothing read from a file or the radio
// moves the cursor.
char ShownCharacter(char c);
// text as it shows in exactly width characters: each as ShownCharacter says, cut at width or
// padded with blanks to it. out holds width + 1 bytes; it is zero-terminated.
void ShownFixed(const char* text, int width, char* out);

}  // namespace statmon

#endif  // STATMON_SLOT_CELLS_H_
