// What an InfluxDB write answer means for the batch that was sent (1.x /write and 2.x
// /api/v2/write alike): accepted, refused points passed over, split and sent again, sent again
// later, or a fault that no retry can mend.
#ifndef STATFEED_INFLUX_RESPONSE_H_
#define STATFEED_INFLUX_RESPONSE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace statfeed {

enum class WriteOutcome {
  kAccepted,  // 2xx
  kRefused,   // 400, 422: what the database could store is stored; the rest is never resent
  kSplit,     // 413: too large; halves go again
  kRetry,     // no answer, 408, 429, 5xx
  kFatal,     // other 4xx: no such database (404), bad credentials (401, 403)
};

struct WriteVerdict {
  WriteOutcome outcome = WriteOutcome::kRetry;
  int64_t retry_after_ms = -1;  // what the server asked for, -1 when it did not
  std::string message;          // the server's own words, where it gave some
};

struct WriteAnswer {
  long status = 0;  // 0: no answer (no connection, lost connection, timeout)
  std::string_view body;
  std::string_view error_header;  // X-Influxdb-Error
  std::string_view retry_after;   // Retry-After
};

// now_unix: the calendar time, for a Retry-After given as a date.
WriteVerdict JudgeWrite(const WriteAnswer& answer, int64_t now_unix);

// The server's message: "error" of a 1.x body, "message" of a 2.x one, else the error header,
// else the body itself; at most 1000 bytes, control bytes as '?'.
std::string ServerMessage(std::string_view body, std::string_view error_header);

// Retry-After as milliseconds: delta-seconds or an HTTP date; -1 when it is neither.
int64_t RetryAfterMillis(std::string_view value, int64_t now_unix);

// The wait before try `attempt` (1 for the first retry): first_ms doubled each time, at most
// cap_ms.
int64_t BackoffMillis(int attempt, int64_t first_ms, int64_t cap_ms);

// Which lines of body (given by the offsets they start at) the server's message says it
// refused. `named` is false when the message does not say which: the caller then knows only
// the count, if `dropped` (the server's dropped=N) is not -1.
struct Refusal {
  std::vector<size_t> lines;
  bool named = false;
  int64_t dropped = -1;
};
Refusal RefusedLines(std::string_view message, std::string_view body);

}  // namespace statfeed

#endif  // STATFEED_INFLUX_RESPONSE_H_
