// JSON Lines, one object a point, keys in this order (station and unit left out when there is
// none; value null when it is not finite):
//   {"measurement":"telemetry","time":"2017-01-05T09:07:00Z","stamp":1483607220,"ch":0,
//    "channel":"BATT A VOLTS","unit":"V","station":"ST","value":13.25,"raw":212,"limit":"normal"}
//   {"measurement":"recorded",...,"stamp":...,"set":3,"ch":...}   the same keys as telemetry
//   {"measurement":"bulletin","time":"2017-01-05T09:07:00.000000001Z","stamp":1483607220,
//    "line":"upper","station":"ST","text":"..."}
//   {"measurement":"calibration","time":...,"stamp":...,"station":"ST","received":12,"local":12}
// time is UTC (RFC 3339, with nanoseconds where a bulletin's stamp has them), stamp the whole
// seconds since 1970. Every line is valid JSON and UTF-8, whatever the bytes received.
#ifndef STATFEED_JSONL_FORMAT_H_
#define STATFEED_JSONL_FORMAT_H_

#include <string>

#include "statfeed/point_format.h"
#include "statfeed/reading_cache.h"

namespace statfeed {

class JsonLinesFormatter : public PointFormatter {
 public:
  explicit JsonLinesFormatter(std::string_view station);

  void TablesChanged(const Channel* defined, int count) override;
  int Telemetry(int64_t stamp, const Reading* readings, int count, TextBuffer* out) override;
  int Recorded(int64_t stamp, int set, const Reading* readings, int count,
               TextBuffer* out) override;
  int Bulletin(TextLine line, std::string_view text, int64_t stamp_ns, TextBuffer* out) override;
  int Calibration(int received, int local, int64_t stamp, TextBuffer* out) override;
  int Event(const StationEvent& event, TextBuffer* out) override;
  int Link(const LinkCounts& counts, TextBuffer* out) override;

 private:
  void MakeReading(const Reading& reading, ReadingCache::Entry* entry) const;
  // {"measurement":"NAME","time":"...","stamp":N,
  void Head(std::string_view measurement, int64_t stamp, int32_t nanos, std::string* out) const;

  std::string station_field_;  // "station":"...", or empty
  ReadingCache cache_;
  std::string scratch_;
};

}  // namespace statfeed

#endif  // STATFEED_JSONL_FORMAT_H_
