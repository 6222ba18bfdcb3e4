// The two capture formats that live reception writes and replays read.
//
// Binary KISS capture: the received bytes as they came, no header, no separators.
// Text hex log: one line per data frame,
//   "[" time text "]", then " XX" for each content byte (two upper-case hex digits), CR LF,
// with no other "[" or "]" in the line, so that both readers of the log (replay and the
// converter) take it.
#ifndef CORE_CAPTURE_FORMAT_H_
#define CORE_CAPTURE_FORMAT_H_

#include <cstdint>
#include <cstdio>

namespace statmon {

enum class CaptureKind { kBinary, kTextLog };

// The monitor's rule, on a name as its start-up stores it (upper-cased): one that holds ".LOG"
// is a text hex log, any other a binary capture. The text block must be plain.
CaptureKind CaptureKindOf(const char* stored_name);
// The same rule on a name as given on a command line, which start-up would upper-case first:
// "demo.log" is a text hex log too.
CaptureKind CaptureKindOfGivenName(const char* name);

// The text-log line for content[0, count) with the time text of time (seconds since 1970
// UTC), on any stdio file, unflushed: 0, or -1 when a write failed. The text block must be
// plain.
int PutTextLogLine(std::FILE* file, int64_t time, const uint8_t* content, int count);

}  // namespace statmon

#endif  // CORE_CAPTURE_FORMAT_H_
