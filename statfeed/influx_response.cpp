/*
 * Turns the server's answer to a write into an outcome for the batch, and a refusal into the
 * offsets of the lines it concerns. JudgeWrite maps the status and fills in the message through
 * ServerMessage and the wait through RetryAfterMillis. RefusedLines then compares such a message
 * with the body that was sent, while BackoffMillis computes a wait from the attempt number alone.
 * The functions share no state and read no clock: the caller passes the time in.
 */
#include "statfeed/influx_response.h"

#include <time.h>

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>

namespace statfeed {

namespace {

constexpr size_t kMessageLimit = 1000;

// The end is trimmed before the cut, so a closing line break vanishes instead of becoming '?'. A
// '\n' inside stays, since a message may hold several lines.
std::string Printable(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.remove_suffix(1);
  std::string out(text.substr(0, kMessageLimit));
  // Through uint8_t, bytes from 0x80 up count as large values and pass; as a signed char they
  // would be negative and turn into '?'.
  for (char& c : out)
    if (static_cast<uint8_t>(c) < 0x20 && c != '\n') c = '?';
  return out;
}

// The lines of body, as (start, text without the line end).
std::vector<std::pair<size_t, std::string_view>> Lines(std::string_view body) {
  std::vector<std::pair<size_t, std::string_view>> lines;
  size_t start = 0;
  // A final '\n' adds no empty line after it, and a last line without one is still returned:
  // "a\nb" gives (0, "a") and (2, "b"). The texts are views into body and live no longer than it.
  while (start < body.size()) {
    size_t end = body.find('\n', start);
    if (end == std::string_view::npos) end = body.size();
    lines.emplace_back(start, body.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The text between `after` and the next `until`, from `from` on.
std::string_view Between(std::string_view text, std::string_view after, std::string_view until) {
  // A missing marker and nothing between the markers both give an empty view.
  const size_t begin = text.find(after);
  if (begin == std::string_view::npos) return {};
  const size_t from = begin + after.size();
  const size_t end = text.find(until, from);
  return end == std::string_view::npos ? std::string_view{} : text.substr(from, end - from);
}

// Whether line (one of ours) is of measurement and has field among its fields.
bool HasField(std::string_view line, std::string_view measurement, std::string_view field) {
  if (line.substr(0, measurement.size()) != measurement) return false;
  if (line.size() == measurement.size()) return false;
  // The name must end here, at the tags or the fields, so that "telemetry2" does not pass for
  // "telemetry".
  const char after = line[measurement.size()];
  if (after != ',' && after != ' ') return false;
  // The fields start after the first space without a backslash before it, as line protocol escapes
  // spaces in tags. In "telemetry,ch=0 value=1,raw=1i" the scan stops at 14 and the set begins
  // with "value=1".
  size_t fields = measurement.size();
  while (fields < line.size() && !(line[fields] == ' ' && line[fields - 1] != '\\')) ++fields;
  // Without the min, a line that has no such space would make substr throw.
  const std::string_view set = line.substr(std::min(fields + 1, line.size()));
  // The '=' and the leading comma make the whole key match: "raw" finds ",raw=" but not ",raw2=".
  const std::string key = std::string(field) + "=";
  return set.substr(0, key.size()) == key || set.find("," + key) != std::string_view::npos;
}

}  // namespace

std::string ServerMessage(std::string_view body, std::string_view error_header) {
  // With exceptions off, a body that is not JSON gives a discarded value, which is no object, and
  // so falls through to the header or the plain text.
  const nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
  if (parsed.is_object()) {
    // contains must come first, because operator[] on a const object has undefined behaviour for
    // an absent key.
    for (const char* key : {"error", "message"})
      if (parsed.contains(key) && parsed[key].is_string())
        return Printable(parsed[key].get<std::string>());
  }
  if (!error_header.empty()) return Printable(error_header);
  return Printable(body);
}

int64_t RetryAfterMillis(std::string_view value, int64_t now_unix) {
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\r')) value.remove_suffix(1);
  int64_t seconds = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
  constexpr int64_t kLongest = int64_t{1} << 32;  // seconds; more is as good as never
  // The number must fill the whole value: "1.5" stops at the dot and goes on to the date parse,
  // which fails. The cap comes before the multiplication, so the product cannot overflow.
  if (error == std::errc() && end == value.data() + value.size() && !value.empty())
    return seconds >= 0 ? std::min(seconds, kLongest) * 1000 : -1;
  std::tm date{};
  // strptime needs a terminated string, which a view does not promise.
  const std::string text(value);
  const char* rest = strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &date);
  if (rest == nullptr || *rest != '\0') return -1;
  // timegm reads the date as UTC whatever the local time zone. A date already past gives 0, a
  // retry at once, and not -1, which stands for no usable value.
  const int64_t wait = static_cast<int64_t>(timegm(&date)) - now_unix;
  return std::clamp<int64_t>(wait, 0, kLongest) * 1000;
}

int64_t BackoffMillis(int attempt, int64_t first_ms, int64_t cap_ms) {
  int64_t wait = first_ms;
  // Doubling ends once the cap is reached, so a high attempt cannot overflow. With 100 and 2000,
  // attempt 6 gets to 3200 and the min brings it back to 2000.
  for (int i = 1; i < attempt && wait < cap_ms; ++i) wait *= 2;
  return std::min(wait, cap_ms);
}

WriteVerdict JudgeWrite(const WriteAnswer& answer, int64_t now_unix) {
  WriteVerdict verdict;
  if (answer.status != 0) verdict.message = ServerMessage(answer.body, answer.error_header);
  if (!answer.retry_after.empty())
    verdict.retry_after_ms = RetryAfterMillis(answer.retry_after, now_unix);
  const long status = answer.status;
  if (status >= 200 && status < 300) {
    verdict.outcome = WriteOutcome::kAccepted;
  } else if (status == 400 || status == 422) {
    verdict.outcome = WriteOutcome::kRefused;
  } else if (status == 413) {
    verdict.outcome = WriteOutcome::kSplit;
  } else if (status == 0 || status == 408 || status == 429 || status >= 500) {
    verdict.outcome = WriteOutcome::kRetry;
  } else {
    // Takes every status not named above, 3xx included.
    verdict.outcome = WriteOutcome::kFatal;
  }
  return verdict;
}

Refusal RefusedLines(std::string_view message, std::string_view body) {
  Refusal refusal;
  // The last "dropped=" counts, since an earlier one may be part of a quoted line. Without a
  // readable number after it, dropped stays -1.
  const size_t at = message.rfind("dropped=");
  if (at != std::string_view::npos) {
    int64_t n = 0;
    const char* first = message.data() + at + 8;
    if (std::from_chars(first, message.data() + message.size(), n).ec == std::errc())
      refusal.dropped = n;
  }
  const auto lines = Lines(body);
  // Lines it could not parse, each quoted whole.
  for (const auto& [start, text] : lines) {
    // The closing quote belongs to the search, so a line that is only the beginning of the quoted
    // one does not match.
    const std::string quoted = "unable to parse '" + std::string(text) + "'";
    if (message.find(quoted) != std::string_view::npos) {
      refusal.lines.push_back(start);
      refusal.named = true;
    }
  }
  // A field whose type differs from the one the database holds: every line of ours of that
  // measurement with that field has the same type, so all of them went.
  const std::string_view field = Between(message, "input field \"", "\"");
  const std::string_view measurement = Between(message, "on measurement \"", "\"");
  if (!field.empty() && !measurement.empty()) {
    for (const auto& [start, text] : lines)
      if (HasField(text, measurement, field)) refusal.lines.push_back(start);
    refusal.named = true;
  }
  // Refused whole, for a reason that names no line: nothing of it was stored.
  const bool partial = message.find("partial write") != std::string_view::npos;
  // A partial write that names no line leaves lines empty and named false, because some of the
  // batch was stored and it is unknown which part.
  if (!refusal.named && !partial) {
    for (const auto& [start, text] : lines) refusal.lines.push_back(start);
    refusal.named = true;
  }
  // One line can be found by both searches above; unique removes only neighbours, hence the sort
  // first.
  std::sort(refusal.lines.begin(), refusal.lines.end());
  refusal.lines.erase(std::unique(refusal.lines.begin(), refusal.lines.end()), refusal.lines.end());
  return refusal;
}

}  // namespace statfeed
