// The texts of calibrated values, made once per channel and raw byte: a channel's value
// depends on its raw byte alone, so a run meets at most 60 x 256 of them, however many frames
// it shows or dumps. Entries are made when first asked for, and made again when the channel's
// record or the style they were made in is no longer the same. What a frame needs of a value
// lies in one cache line.
#ifndef STATMON_VALUE_TEXTS_H_
#define STATMON_VALUE_TEXTS_H_

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "core/number_text.h"
#include "platform/console.h"
#include "statmon/caltable.h"

namespace statmon {

// A telemetry slot: the name, then the value and unit, 26 columns in all, so that each value
// overwrites the slot's earlier one completely.
constexpr int kSlotWidth = 26;
constexpr int kSlotNameWidth = 15;
constexpr int kSlotValueWidth = kSlotWidth - kSlotNameWidth;  // value, blank, unit, blank
constexpr int kScreenNumberWidth = 8;

// What the texts depend on beyond the channel's record.
struct ValueStyle {
  char separator;      // between the fields of the dump and recorded-data lines
  float blink_margin;  // raw steps
};

class ValueTexts {
 public:
  // Separator, channel (two digits at most), separator, value (15 characters at most).
  static constexpr int kDumpFieldSize = 24;

  class alignas(64) Value {
   public:
    float value() const { return value_; }       // CalibratedValue
    LimitState state() const { return state_; }  // against the channel's limits
    // Separator, channel, separator, and the value in the shortest form that reads back.
    std::string_view DumpField() const { return {dump_field_, dump_field_length_}; }
    // Separator and value, as a recorded-data line has them.
    std::string_view RecordedField() const {
      return {dump_field_ + value_at_, static_cast<size_t>(dump_field_length_ - value_at_)};
    }
    // dump_field() and the bytes after it up to kDumpFieldSize, for a copy of known size.
    const char* DumpFieldBlock() const { return dump_field_; }

    // The slot's value and unit as cells in attribute shown, made for key (whatever the
    // attribute depends on; never 0).
    bool HasCells(uint16_t key) const { return cells_key_ == key; }
    void MakeCells(uint16_t key, uint8_t shown);
    const platform::Cell* Cells() const { return cells_; }

   private:
    friend class ValueTexts;
    uint16_t cells_key_ = 0;  // 0: not made
    uint8_t dump_field_length_ = 0;
    uint8_t value_at_ = 0;  // where the second separator stands in dump_field_
    LimitState state_ = LimitState::kNormal;
    float value_ = 0;
    platform::Cell cells_[kSlotValueWidth];
    char dump_field_[kDumpFieldSize] = {};
  };

  ValueTexts();
  ~ValueTexts();
  ValueTexts(const ValueTexts&) = delete;
  ValueTexts& operator=(const ValueTexts&) = delete;

  // The texts of channel (0 to 59), whose record is cal, for raw. The text block must be plain.
  Value& Of(const ChannelCal& cal, int channel, uint8_t raw, ValueStyle style) {
    Channel* kept = channels_[channel].get();
    if (kept != nullptr && kept->made[raw] && kept->MadeFrom(cal, style)) return kept->values[raw];
    return Make(cal, channel, raw, style);
  }

  // The name of channel as the slot shows it, kSlotNameWidth cells made for key (as for
  // Value::Cells) in attribute label; nullptr while none are made for key. The channel's
  // texts must have been asked for with Of.
  const platform::Cell* NameCells(int channel, uint16_t key) const {
    const Channel& kept = *channels_[channel];
    return kept.name_key == key ? kept.name_cells : nullptr;
  }
  void MakeNameCells(int channel, uint16_t key, uint8_t label);

 private:
  struct Channel {
    ChannelCal made_from;  // the record and style the entries were made from, byte for byte
    ValueStyle style;
    uint16_t name_key = 0;
    platform::Cell name_cells[kSlotNameWidth];
    bool made[256];
    Value values[256];
    bool MadeFrom(const ChannelCal& cal, ValueStyle with) const {
      return std::memcmp(&made_from, &cal, sizeof cal) == 0 && style.separator == with.separator &&
             std::memcmp(&style.blink_margin, &with.blink_margin, sizeof with.blink_margin) == 0;
    }
  };
  Value& Make(const ChannelCal& cal, int channel, uint8_t raw, ValueStyle style);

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
