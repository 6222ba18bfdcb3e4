// InfluxDB line protocol, time stamps in nanoseconds:
//   telemetry,ch=0,channel=BATT\ A\ VOLTS,station=ST,unit=V value=13.25,raw=212i,limit="normal"
//   1483607220000000000 recorded,ch=0,channel=...,set=3,station=ST,unit=V
//   value=...,raw=...i,limit="..." ... bulletin,line=upper,station=ST text="..."
//   1483607220000000001 calibration,station=ST received=12i,local=12i 1483607220000000000
// Tags in the order of their keys (the order the database sorts them into), station and unit
// left out when there is none, value left out when it is not finite (the protocol has no
// text for it). A reading's whole line but its time stamp is made once per (channel, raw).
#ifndef STATFEED_LINE_FORMAT_H_
#define STATFEED_LINE_FORMAT_H_

#include <string>

#include "statfeed/point_format.h"
#include "statfeed/reading_cache.h"

namespace statfeed {

class LineFormatter : public PointFormatter {
 public:
  // station: the station tag's value (UTF-8 without control characters: the command line
  // refuses them), empty for none.
  explicit LineFormatter(std::string_view station);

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

  std::string station_tag_;  // ",station=..." or empty
  ReadingCache cache_;
  std::string scratch_;
};

}  // namespace statfeed

#endif  // STATFEED_LINE_FORMAT_H_
