/*
 * Turns the text of the three table files into the fields of a TableSet. Each of the three readers
 * loops on a scanned number and chooses by the outcome whether to store, pass over or stop. The
 * equations have to be read before the limits: reading them clears the calibration table, limits
 * included, and yields the highest channel that ReadLimits takes as its bound. Number tokens are
 * gathered in token_scratch, which each new token overwrites.
 */
#include "core/table_files.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <string_view>

#include "core/number_text.h"

namespace statmon {

namespace {

constexpr int kNameFieldLength = 15;
constexpr int kVersionPrefixLength = 14;
constexpr int kBlank = ' ';
constexpr int kColon = ':';
constexpr int kLineEnd = '\n';

void ReadNameField(TableReader& reader, char* name) {
  reader.SkipBlanks();
  int length = 0;
  bool cut = false;
  for (int i = 0; i < kNameFieldLength; ++i) {
    const int c = reader.Get();
    if (c == TableReader::kEnd) break;
    // A colon ends the name but not the field: the rest of the 15 characters is still read, so
    // that the first coefficient is looked for behind the field.
    cut = cut || (i > 0 && c == kColon);
    if (!cut) name[length++] = static_cast<char>(c);
  }
  // Up to 15 characters and this terminator: name needs room for 16 bytes.
  name[length] = '\0';
}

// A field the end of the file cuts off reads as zero.
void ReadCoefficient(TableSet& tables, TableReader& reader, float* field) {
  // When a channel is listed twice, a token that is no number leaves the coefficient from the
  // earlier line in place.
  if (reader.SkipBlanks() == TableReader::kEnd)
    *field = 0;
  else
    ReadNumberToken(tables, reader, field);
}

// The unit is the first character after blanks. A line that ends before it has no unit, and
// its line end is its own: the next line is not taken for the rest of this one.
void ReadUnit(TableReader& reader, char* unit) {
  reader.SkipBlanks();
  const int c = reader.Get();
  const bool line_ended = c == TableReader::kEnd || c == kLineEnd;
  *unit = line_ended ? '\0' : static_cast<char>(c);
  if (!line_ended) reader.SkipLine();
}

void ReadChannelLine(TableSet& tables, TableReader& reader, int channel) {
  ChannelCal& cal = tables.cal_table[channel];
  ReadNameField(reader, cal.name);
  ReadCoefficient(tables, reader, &cal.a0);
  ReadCoefficient(tables, reader, &cal.a1);
  ReadCoefficient(tables, reader, &cal.a2);
  ReadUnit(reader, &cal.unit);
}

// Truncated toward zero, then its low 16 bits.
int16_t VersionOf(float value) {
  // Reduced while still a double, because converting a value beyond the integer's range would be
  // undefined. 70000.9 becomes 70000 and then 4464; -1 becomes 65535, which is -1 again as 16
  // bits.
  double low = std::fmod(std::trunc(static_cast<double>(value)), 65536.0);
  if (low < 0) low += 65536.0;
  return static_cast<int16_t>(static_cast<uint16_t>(low));
}

void ReadVersionLine(TableSet& tables, TableReader& reader) {
  for (int i = 0; i < kVersionPrefixLength; ++i) {
    const int c = reader.Get();
    if (c == TableReader::kEnd || c == kColon) break;
  }
  float version = 0;
  // Without a number here cal_version stays as it was.
  if (ReadNumberToken(tables, reader, &version) == 1) tables.cal_version = VersionOf(version);
  reader.SkipLine();
}

uint8_t ListEntry(int32_t number) {
  // A plain cast would wrap: 256 would become channel 0.
  return number >= 0 && number <= 255 ? static_cast<uint8_t>(number) : kNoListedChannel;
}

int16_t SetNumberOf(int32_t number) {
  // Held at the ends of the range instead of wrapping, so 40000 becomes 32767.
  return static_cast<int16_t>(number < INT16_MIN   ? INT16_MIN
                              : number > INT16_MAX ? INT16_MAX
                                                   : number);
}

}  // namespace

int ReadNumberToken(TableSet& tables, TableReader& reader, float* destination) {
  char* token = reinterpret_cast<char*>(tables.token_scratch);
  if (reader.SkipBlanks() == TableReader::kEnd) return 0;
  int length = 0;
  token[length++] = static_cast<char>(reader.Get());
  // The length is tested before the next character is read, so whatever follows the tenth stays
  // for the next read: 1234567.8901 gives 1234567.89, and the next token begins with 01.
  while (length < kNumberTokenLength) {
    const int c = reader.Get();
    if (c == TableReader::kEnd || c == kBlank) break;
    token[length++] = static_cast<char>(c);
  }
  return ParseDecimal(std::string_view(token, static_cast<size_t>(length)), destination) ? 1 : 0;
}

EquationsRead ReadEquations(TableSet& tables, TableReader& reader,
                            ChannelLineListener* listener) {
  std::memset(tables.cal_table, 0, sizeof(ChannelCal) * kChannelCount);
  tables.lowest_channel = kNoChannel;
  EquationsRead read;
  for (;;) {
    int32_t number = 0;
    const Scan scan = ScanInteger(reader, &number);
    if (scan == Scan::kEnd) break;
    if (scan == Scan::kNumber && number >= 0 && number < kChannelCount) {
      ReadChannelLine(tables, reader, number);
      // A channel that is not defined cannot become the lowest, but its line still counts for
      // highest_channel and line_count.
      if (IsDefined(tables.cal_table[number]) && number < tables.lowest_channel)
        tables.lowest_channel = static_cast<int16_t>(number);
      if (number > read.highest_channel) read.highest_channel = number;
      if (read.line_count < INT_MAX) ++read.line_count;
      // Called last, so that the listener sees this line's record and lowest_channel already
      // brought up to date.
      if (listener != nullptr) listener->ChannelLineRead(tables, number);
    } else if (scan == Scan::kNumber && number == kVersionChannel) {
      ReadVersionLine(tables, reader);
    } else {
      reader.SkipLine();  // another number, a negative one, or no number at all
    }
  }
  return read;
}

void ReadLimits(TableSet& tables, TableReader& reader, int highest_channel) {
  for (;;) {
    int32_t channel = 0;
    float low = 0, high = 0;
    Scan scan = ScanInteger(reader, &channel);
    // Each scan runs only when the one before it found a number, and nothing is stored until all
    // three have. A file that ends after "3 1.5" leaves the limits of channel 3 alone.
    if (scan == Scan::kNumber) scan = ScanDecimal(reader, &low);
    if (scan == Scan::kNumber) scan = ScanDecimal(reader, &high);
    if (scan == Scan::kEnd) return;
    if (scan == Scan::kNotANumber) {
      reader.SkipLine();
      continue;
    }
    // Tested after the whole triple is read, so that the next scan starts at the next triple.
    // highest_channel must itself be below kChannelCount, as it indexes the table.
    if (channel < 0 || channel > highest_channel) continue;
    tables.cal_table[channel].low_limit = low;
    tables.cal_table[channel].high_limit = high;
  }
}

void ReadChannelList(TableSet& tables, TableReader& reader) {
  bool set_read = false;
  for (;;) {
    int32_t number = 0;
    const Scan scan = ScanInteger(reader, &number);
    if (scan == Scan::kEnd) return;
    if (scan == Scan::kNotANumber) {
      reader.SkipWord();
      continue;
    }
    if (!set_read) {
      tables.set_number = SetNumberOf(number);
      // Emptied only when a set number has come; a file with that number alone leaves an empty
      // list.
      tables.list_count = 0;
      set_read = true;
      continue;
    }
    // Tested before the store, so a number too many ends the reading and nothing is written beyond
    // kRecordedListSize entries.
    if (tables.list_count == kRecordedListSize) return;
    tables.recorded_channels[tables.list_count++] = ListEntry(number);
  }
}

}  // namespace statmon
