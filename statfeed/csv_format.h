// CSV of the telemetry, one row per frame, lines ended by CR LF, fields quoted as RFC 4180
// says (only where a field holds the separator, a quote, CR or LF):
//   time,stamp,BATT A VOLTS (V),PANEL TEMP (C),...
//   2017-01-05 09:07:00,1483607220,13.25,,...
// time is UTC as spreadsheets read a date and time; stamp the seconds since 1970. A column per
// defined channel in channel order, NAME (UNIT), or NAME alone without a unit; a channel the
// frame did not carry leaves its field empty (of a channel carried twice, the last reading
// stands). When new tables change the columns, the next row is preceded by a new header row,
// so each value stands under its own heading. Records, bulletins and versions are not rows.
#ifndef STATFEED_CSV_FORMAT_H_
#define STATFEED_CSV_FORMAT_H_

#include <string>
#include <vector>

#include "statfeed/point_format.h"
#include "statfeed/reading_cache.h"

namespace statfeed {

class CsvFormatter : public PointFormatter {
 public:
  explicit CsvFormatter(char separator = ',');

  void TablesChanged(const Channel* defined, int count) override;
  int Telemetry(int64_t stamp, const Reading* readings, int count, TextBuffer* out) override;
  int Recorded(int64_t, int, const Reading*, int, TextBuffer*) override { return 0; }
  int Bulletin(TextLine, std::string_view, int64_t, TextBuffer*) override { return 0; }
  int Calibration(int, int, int64_t, TextBuffer*) override { return 0; }

  // The header row last written.
  std::string State() const override { return written_header_; }
  void Resume(std::string_view state) override { written_header_ = state; }

 private:
  char separator_;
  std::string header_;          // of the tables in force, with its CR LF
  std::string written_header_;  // the one the output holds last
  int column_of_[256];          // by channel number; -1 for none
  std::vector<std::string_view> row_;
  ReadingCache cache_;
  std::string scratch_;
};

}  // namespace statfeed

#endif  // STATFEED_CSV_FORMAT_H_
