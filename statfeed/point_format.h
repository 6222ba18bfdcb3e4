// One output format of the points: line protocol, JSON Lines or CSV. A formatter turns the
// feed's calls into text and keeps only what it made from the tables in force.
#ifndef STATFEED_POINT_FORMAT_H_
#define STATFEED_POINT_FORMAT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "statfeed/points.h"
#include "statfeed/text_buffer.h"

namespace statfeed {

class PointFormatter {
 public:
  virtual ~PointFormatter() = default;

  virtual void TablesChanged(const Channel* defined, int count) = 0;
  // Each appends its text to out and returns the number of points it wrote.
  virtual int Telemetry(int64_t stamp, const Reading* readings, int count, TextBuffer* out) = 0;
  virtual int Recorded(int64_t stamp, int set, const Reading* readings, int count,
                       TextBuffer* out) = 0;
  virtual int Bulletin(TextLine line, std::string_view text, int64_t stamp_ns, TextBuffer* out) = 0;
  virtual int Calibration(int received, int local, int64_t stamp, TextBuffer* out) = 0;
  // A format that carries no events or link counts writes nothing of them.
  virtual int Event(const StationEvent& /*event*/, TextBuffer* /*out*/) { return 0; }
  virtual int Link(const LinkCounts& /*counts*/, TextBuffer* /*out*/) { return 0; }

  // What writing on at the end of an earlier run's output needs beyond the output itself
  // (the CSV header in force), kept in the checkpoint and given back to Resume.
  virtual std::string State() const { return {}; }
  virtual void Resume(std::string_view /*state*/) {}
};

}  // namespace statfeed

#endif  // STATFEED_POINT_FORMAT_H_
