// The texts of calibrated readings, made once per channel and raw byte: a channel's value
// depends on its raw byte alone, so a run meets at most 60 x 256 of them, however many frames
// it decodes. Entries are made when first asked for, and made again when the channel's record
// or the style they were made in is no longer the same. What a frame needs of a reading lies
// in one cache line, with room (the annex) for what the program that shows it makes of it.
#ifndef CORE_READING_TEXTS_H_
#define CORE_READING_TEXTS_H_

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "core/calibration.h"

namespace statmon {

// What the texts depend on beyond the channel's record.
struct ValueStyle {
  char separator;      // between the fields of the dump and recorded-data lines
  float blink_margin;  // raw steps
};

// Separator, channel (two digits at most), separator, value (15 characters at most).
constexpr int kReadingDumpFieldSize = 24;
// Bytes kept with each text and with each channel for the program that shows them (the
// monitor keeps its screen cells there). The core never reads them; they are all zero
// whenever the texts are made (again).
constexpr int kReadingAnnexSize = 24;
constexpr int kChannelAnnexSize = 32;

// The texts of one reading: a channel and raw byte.
class alignas(64) ReadingText {
 public:
  float value() const { return value_; }       // CalibratedValue
  LimitState state() const { return state_; }  // against the channel's limits
  // Separator, channel, separator, and the value in the shortest form that reads back.
  std::string_view DumpField() const { return {dump_field_, dump_field_length_}; }
  // Separator and value, as a recorded-data line has them.
  std::string_view RecordedField() const {
    return {dump_field_ + value_at_, static_cast<size_t>(dump_field_length_ - value_at_)};
  }
  // DumpField() and the bytes after it up to kReadingDumpFieldSize, for a copy of known size.
  const char* DumpFieldBlock() const { return dump_field_; }
  unsigned char* annex() { return annex_; }
  const unsigned char* annex() const { return annex_; }

 private:
  friend class ReadingTexts;
  uint8_t dump_field_length_ = 0;
  uint8_t value_at_ = 0;  // where the second separator stands in dump_field_
  LimitState state_ = LimitState::kNormal;
  float value_ = 0;
  alignas(8) unsigned char annex_[kReadingAnnexSize] = {};
  char dump_field_[kReadingDumpFieldSize] = {};
};

class ReadingTexts {
 public:
  ReadingTexts();
  ~ReadingTexts();
  ReadingTexts(const ReadingTexts&) = delete;
  ReadingTexts& operator=(const ReadingTexts&) = delete;

  // The texts of channel (0 to 59), whose record is cal, for raw. The text block must be plain.
  ReadingText& Of(const ChannelCal& cal, int channel, uint8_t raw, ValueStyle style) {
    Channel* kept = channels_[channel].get();
    if (kept != nullptr && kept->made[raw] && kept->MadeFrom(cal, style)) return kept->values[raw];
    return Make(cal, channel, raw, style);
  }

  // The channel's annex; its texts must have been asked for with Of.
  unsigned char* ChannelAnnex(int channel) { return channels_[channel]->annex; }
  const unsigned char* ChannelAnnex(int channel) const { return channels_[channel]->annex; }

 private:
  struct Channel {
    ChannelCal made_from;  // the record and style the entries were made from, byte for byte
    ValueStyle style;
    alignas(8) unsigned char annex[kChannelAnnexSize];
    bool made[256];
    ReadingText values[256];
    bool MadeFrom(const ChannelCal& cal, ValueStyle with) const {
      return std::memcmp(&made_from, &cal, sizeof cal) == 0 && style.separator == with.separator &&
             std::memcmp(&style.blink_margin, &with.blink_margin, sizeof with.blink_margin) == 0;
    }
  };
  ReadingText& Make(const ChannelCal& cal, int channel, uint8_t raw, ValueStyle style);

  std::unique_ptr<Channel> channels_[kChannelCount];
};

}  // namespace statmon

#endif  // CORE_READING_TEXTS_H_
