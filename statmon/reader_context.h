// A run context with only what the table readers use and fill: the raw buffer (their token
// scratch), the calibration table and the channel list, each of exactly its size, on a console
// that shows nothing. For reading tables outside a run of the monitor (the tools, the fuzz
// harnesses).
#ifndef STATMON_READER_CONTEXT_H_
#define STATMON_READER_CONTEXT_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/headless.h"
#include "statmon/caltable.h"
#include "statmon/context.h"

namespace statmon {

class NoTextOutput : public TextOutput {
 public:
  void Write(std::string_view) override {}
};

struct ReaderContext {
  ReaderContext() : console(backend), ctx(os) {
    ctx.raw = raw.data();
    ctx.tables.token_scratch = raw.data();
    ctx.tables.cal_table = table.data();
    ctx.tables.recorded_channels = list.data();
  }
  ReaderContext(const ReaderContext&) = delete;
  ReaderContext& operator=(const ReaderContext&) = delete;

  std::vector<uint8_t> raw = std::vector<uint8_t>(kRawBufferSize);
  std::vector<ChannelCal> table = std::vector<ChannelCal>(kChannelCount);
  std::vector<uint8_t> list = std::vector<uint8_t>(kRecordedListSize);
  platform::HeadlessBackend backend;
  platform::Console console;
  platform::FakeClock clock;
  NoTextOutput out;
  HeapAllocator allocator;
  Platform os{console, clock, out, allocator};
  Context ctx;
};

}  // namespace statmon

#endif  // STATMON_READER_CONTEXT_H_
