/*
 * Fills an entry when Of finds none that fits: Make first sets up or resets the channel's block,
 * then works out the value, from which the limit state and the dump field follow.
 */
#include "core/reading_texts.h"

#include <cstdio>

#include "core/number_text.h"
#include "core/texts.h"

namespace statmon {

ReadingTexts::ReadingTexts() = default;
ReadingTexts::~ReadingTexts() = default;

ReadingText& ReadingTexts::Make(const ChannelCal& cal, int channel, uint8_t raw,
                                ValueStyle style) {
  std::unique_ptr<Channel>& kept = channels_[channel];
  if (kept == nullptr || !kept->MadeFrom(cal, style)) {
    if (kept == nullptr) kept = std::make_unique<Channel>();
    // Copied byte for byte because MadeFrom compares with memcmp, padding included.
    std::memcpy(&kept->made_from, &cal, sizeof cal);
    kept->style = style;
    std::memset(kept->annex, 0, sizeof kept->annex);
    // Marks all 256 entries as not made; the annex of each is cleared when it is made again.
    std::memset(kept->made, 0, sizeof kept->made);
  }
  ReadingText& text = kept->values[raw];
  text.value_ = CalibratedValue(cal, raw);
  text.state_ = LimitStateOf(cal, text.value_, style.blink_margin);
  char number[kNumberTextSize];
  FormatShortest(text.value_, number);
  const int length = std::snprintf(text.dump_field_, kReadingDumpFieldSize, Text(txt::kDumpFieldFormat),
                                   style.separator, channel, style.separator, number);
  text.dump_field_length_ =
      static_cast<uint8_t>(length < kReadingDumpFieldSize ? length : kReadingDumpFieldSize - 1);
  // The field ends in the separator and the number.
  const int number_length = static_cast<int>(std::strlen(number));
  // In ",5,22.5" that is 7 - 4 - 1 = 2. Counting from the end works even when the separator is a
  // digit.
  text.value_at_ = static_cast<uint8_t>(
      text.dump_field_length_ > number_length ? text.dump_field_length_ - number_length - 1 : 0);
  std::memset(text.annex_, 0, sizeof text.annex_);
  kept->made[raw] = true;
  return text;
}

}  // namespace statmon
