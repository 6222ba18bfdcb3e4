/*
 * Lays telemetry frames out as CSV rows under columns that the latest table change fixes.
 * TablesChanged builds the heading text and a map from channel number to column, and Telemetry
 * fills a row through that map and appends it to the caller's buffer. The heading goes out only
 * with a row, so table changes without frames between them leave no stray headings.
 */
#include "statfeed/csv_format.h"

#include <cmath>

#include "statfeed/point_text.h"
#include "statfeed/utc_text.h"

namespace statfeed {

CsvFormatter::CsvFormatter(char separator) : separator_(separator) { TablesChanged(nullptr, 0); }

void CsvFormatter::TablesChanged(const Channel* defined, int count) {
  cache_.Clear();
  for (int& column : column_of_) column = -1;
  header_ = "time";
  header_ += separator_;
  header_ += "stamp";
  for (int i = 0; i < count; ++i) {
    column_of_[defined[i].number] = i;
    std::string heading = NameText(defined[i].Name());
    const std::string unit = UnitText(defined[i].unit);
    if (!unit.empty()) heading += " (" + unit + ")";
    header_ += separator_;
    AppendCsvField(heading, separator_, &header_);
  }
  header_ += "\r\n";
  row_.assign(static_cast<size_t>(count), {});
}

int CsvFormatter::Telemetry(int64_t stamp, const Reading* readings, int count, TextBuffer* out) {
  // Comparing the texts, not a changed flag, keeps a reload of equal tables from repeating the
  // header, and lets a header restored by Resume count as written.
  if (header_ != written_header_) {
    out->Append(header_);
    written_header_ = header_;
  }
  auto make = [this](const Reading& r, ReadingCache::Entry* e) {
    std::string value;
    // NaN and infinity leave the field empty, just like a channel the frame lacks.
    if (std::isfinite(r.value)) AppendFloat(r.value, &value);
    AppendCsvField(value, separator_, &e->text);
  };
  for (std::string_view& field : row_) field = {};
  for (int i = 0; i < count; ++i) {
    const int column = column_of_[readings[i].channel->number];
    if (column >= 0) row_[static_cast<size_t>(column)] = cache_.Of(readings[i], make).text;
  }
  // A separator such as '-' or ':' can stand in the time and the stamp too.
  char time[kUtcTextSize];
  const int time_length = SpreadsheetTime(stamp, time);
  std::string stamp_text;
  AppendInteger(stamp, &stamp_text);
  scratch_.clear();
  AppendCsvField(std::string_view(time, static_cast<size_t>(time_length)), separator_, &scratch_);
  scratch_ += separator_;
  AppendCsvField(stamp_text, separator_, &scratch_);
  out->Append(scratch_);
  for (const std::string_view field : row_) {
    out->Append(separator_);
    out->Append(field);
  }
  out->Append("\r\n");
  return count;
}

}  // namespace statfeed
