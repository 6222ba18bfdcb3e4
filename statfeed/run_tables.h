// The tables a run starts each capture with: the channel list, the equations and the limits
// that --tables, -E and -B name, read with the core's readers as the monitor reads them
// (names matched case-insensitively, a missing limits file meaning no limits), into arrays of
// their own. A copy is a table set of its own: a capture's downloads change only its copy.
#ifndef STATFEED_RUN_TABLES_H_
#define STATFEED_RUN_TABLES_H_

#include <cstdint>
#include <string>

#include "core/table_files.h"
#include "core/table_set.h"
#include "statfeed/options.h"

namespace statfeed {

class RunTables {
 public:
  RunTables();
  RunTables(const RunTables& other);
  RunTables& operator=(const RunTables& other);

  // 0, or -1 with a message that names the file in *error when the channel list or the
  // equations cannot be read.
  int Load(const Options& options, std::string* error);

  statmon::TableSet& set() { return set_; }
  const statmon::TableSet& set() const { return set_; }

 private:
  void Point();

  statmon::ChannelCal cal_[statmon::kChannelCount] = {};
  uint8_t list_[statmon::kRecordedListSize] = {};
  uint8_t scratch_[statmon::kNumberTokenLength + 1] = {};
  statmon::TableSet set_;
};

}  // namespace statfeed

#endif  // STATFEED_RUN_TABLES_H_
