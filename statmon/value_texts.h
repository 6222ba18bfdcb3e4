// The texts of calibrated values, made once per channel and raw byte: a channel's value
// depends on its raw byte alone, so a run meets at most 60 x 256 of them, however many frames
// it shows or dumps. Entries are made when first asked for, and made again when the channel's
// name, coefficients or unit are no longer those they were made from.
#ifndef STATMON_VALUE_TEXTS_H_
#define STATMON_VALUE_TEXTS_H_

#include <cstdint>
#include <memory>

#include "statmon/caltable.h"
#include "statmon/number_text.h"

namespace statmon {

// A telemetry slot: the name, then the value and unit, 26 columns in all, so that each value
// overwrites the slot's earlier one completely.
constexpr int kSlotWidth = 26;
constexpr int kSlotNameWidth = 15;
constexpr int kSlotValueWidth = kSlotWidth - kSlotNameWidth;  // value, blank, unit, blank
constexpr int kScreenNumberWidth = 8;
constexpr int kScreenDigits = 6;  // more than an 8-bit reading resolves

class ValueTexts {
 public:
  struct Value {
    float value;  // CalibratedValue
    int dump_length;
    char dump[kNumberTextSize];      // shortest text that reads back as value
    char slot[kSlotValueWidth + 1];  // value (6 digits, 8 characters at most), unit
  };

  ValueTexts();
  ~ValueTexts();
  ValueTexts(const ValueTexts&) = delete;
  ValueTexts& operator=(const ValueTexts&) = delete;

  // The texts of channel (0 to 59), whose record is cal, for raw. The text block must be plain.
  const Value& Of(const ChannelCal& cal, int channel, uint8_t raw);
  // The name as the slot shows it, kSlotNameWidth characters.
  const char* SlotName(const ChannelCal& cal, int channel);

 private:
  struct Channel;
  Channel& ChannelFor(const ChannelCal& cal, int channel);

  std::unique_ptr<Channel> channels_[kChannelCount];
};

// How a character of a name or a unit shows: the bytes the console acts on (CR, LF, BS, BEL)
// and no character at all show as a blank, so that nothing read from a file or the radio
// moves the cursor.
char ShownCharacter(char c);
// text as it shows in exactly width characters: each as ShownCharacter says, cut at width or
// padded with blanks to it. out holds width + 1 bytes; it is zero-terminated.
void ShownFixed(const char* text, int width, char* out);

}  // namespace statmon

#endif  // STATMON_VALUE_TEXTS_H_
