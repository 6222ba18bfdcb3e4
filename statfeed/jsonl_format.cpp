/*
 * Turns station data into lines of JSON, each one object built by string appends in a fixed key
 * order. Head starts a line with the measurement and time keys and ends in a comma; the method
 * that called it adds the rest, the closing brace and the newline, and appends the result to the
 * caller's buffer. For telemetry and recorded readings the rest comes from MakeReading by way of a
 * cache, so that text once made can serve again under a new head. The methods share scratch_, so
 * two calls on one formatter must not overlap.
 */
#include "statfeed/jsonl_format.h"

#include <cmath>

#include "statfeed/point_text.h"
#include "statfeed/utc_text.h"

namespace statfeed {

// The field is escaped once, here, and has no comma of its own: each user adds one before or after
// it. An empty station leaves the field empty, which the users test so that no stray comma is
// written.
JsonLinesFormatter::JsonLinesFormatter(std::string_view station) {
  if (station.empty()) return;
  station_field_ = "\"station\":";
  AppendJsonString(station, &station_field_);
}

// Cached text has the channel's name and unit in it, so what was made under the old tables must
// not be used again.
void JsonLinesFormatter::TablesChanged(const Channel*, int) { cache_.Clear(); }

// Assigns to *out instead of appending, which drops the line before. measurement goes in
// unescaped, so it must be a plain name, as the literals passed here are.
void JsonLinesFormatter::Head(std::string_view measurement, int64_t stamp, int32_t nanos,
                              std::string* out) const {
  char time[kUtcTextSize];
  const int n = Rfc3339Time(stamp, nanos, time);
  *out = "{\"measurement\":\"";
  *out += measurement;
  *out += "\",\"time\":\"";
  out->append(time, static_cast<size_t>(n));
  *out += "\",\"stamp\":";
  AppendInteger(stamp, out);
  *out += ',';
}

// Writes what follows the head, from ch to the newline. The stamp and the set must stay out of it,
// since Telemetry and Recorded put cached text under heads of other frames.
void JsonLinesFormatter::MakeReading(const Reading& reading, ReadingCache::Entry* entry) const {
  std::string& text = entry->text;
  text = "\"ch\":";
  AppendInteger(reading.channel->number, &text);
  text += ",\"channel\":";
  AppendJsonString(NameText(reading.channel->Name()), &text);
  const std::string unit = UnitText(reading.channel->unit);
  if (!unit.empty()) {
    text += ",\"unit\":";
    AppendJsonString(unit, &text);
  }
  if (!station_field_.empty()) {
    text += ',';
    text += station_field_;
  }
  text += ",\"value\":";
  // JSON has no literal for NaN or infinity; null keeps the line valid and the key in its place.
  if (std::isfinite(reading.value)) {
    AppendFloat(reading.value, &text);
  } else {
    text += "null";
  }
  text += ",\"raw\":";
  AppendInteger(reading.raw, &text);
  // Event cuts the text at this key, so limit has to stay the last one.
  text += ",\"limit\":\"";
  text += LimitStateName(reading.limit);
  text += "\"}\n";
}

int JsonLinesFormatter::Telemetry(int64_t stamp, const Reading* readings, int count,
                                  TextBuffer* out) {
  // One head serves the whole frame: three readings give three lines with the same stamp. A count
  // of 0 appends nothing and returns 0.
  Head("telemetry", stamp, 0, &scratch_);
  auto make = [this](const Reading& r, ReadingCache::Entry* e) { MakeReading(r, e); };
  for (int i = 0; i < count; ++i) {
    out->Append(scratch_);
    out->Append(cache_.Of(readings[i], make).text);
  }
  return count;
}

int JsonLinesFormatter::Recorded(int64_t stamp, int set, const Reading* readings, int count,
                                 TextBuffer* out) {
  Head("recorded", stamp, 0, &scratch_);
  // set joins the head and not the cached text, so recorded and telemetry lines can use the same
  // cache.
  scratch_ += "\"set\":";
  AppendInteger(set, &scratch_);
  scratch_ += ',';
  auto make = [this](const Reading& r, ReadingCache::Entry* e) { MakeReading(r, e); };
  for (int i = 0; i < count; ++i) {
    out->Append(scratch_);
    out->Append(cache_.Of(readings[i], make).text);
  }
  return count;
}

int JsonLinesFormatter::Bulletin(TextLine line, std::string_view text, int64_t stamp_ns,
                                 TextBuffer* out) {
  constexpr int64_t kNanosPerSecond = 1000000000;
  int64_t seconds = stamp_ns / kNanosPerSecond;
  int64_t nanos = stamp_ns % kNanosPerSecond;
  // Division rounds toward zero, so a stamp before 1970 can leave a negative remainder. -1 ns
  // gives 0 s and -1 ns, which become -1 s and 999999999 ns, the last nanosecond of 1969.
  if (nanos < 0) {
    nanos += kNanosPerSecond;
    --seconds;
  }
  Head("bulletin", seconds, static_cast<int32_t>(nanos), &scratch_);
  scratch_ += line == TextLine::kUpper ? "\"line\":\"upper\"," : "\"line\":\"lower\",";
  if (!station_field_.empty()) {
    scratch_ += station_field_;
    scratch_ += ',';
  }
  scratch_ += "\"text\":";
  std::string utf8;
  // Converted before it is escaped: code page 437 bytes above 127 are not UTF-8 as they stand, and
  // the line has to be.
  AppendCp437AsUtf8(text, &utf8);
  AppendJsonString(utf8, &scratch_);
  scratch_ += "}\n";
  out->Append(scratch_);
  return 1;
}

int JsonLinesFormatter::Calibration(int received, int local, int64_t stamp, TextBuffer* out) {
  Head("calibration", stamp, 0, &scratch_);
  if (!station_field_.empty()) {
    scratch_ += station_field_;
    scratch_ += ',';
  }
  scratch_ += "\"received\":";
  AppendInteger(received, &scratch_);
  scratch_ += ",\"local\":";
  AppendInteger(local, &scratch_);
  scratch_ += "}\n";
  out->Append(scratch_);
  return 1;
}

// {"measurement":"limit_event",...,"ch":N,"channel":...,"unit":...,"station":...,"value":V,
//  "raw":R,"state":"above","was":"normal","crossed":"high","limit":L}
// {"measurement":"link_event",...,"event":"STALE","station":...,"quiet":Q}   (or "device":D)
int JsonLinesFormatter::Event(const StationEvent& event, TextBuffer* out) {
  if (event.kind == EventKind::kLimit) {
    const Reading& reading = event.reading;
    Head("limit_event", event.stamp, 0, &scratch_);
    // A local entry, so an event leaves the cache alone. The view taken of its text below is good
    // only while the entry lives.
    ReadingCache::Entry entry;
    MakeReading(reading, &entry);
    // The reading's keys up to its limit state, which an event tells as state and was.
    const std::string_view text = entry.text;
    // The cut also takes off the closing brace and newline, which are added again at the end for
    // both kinds of event.
    scratch_ += text.substr(0, text.rfind(",\"limit\":"));
    scratch_ += ",\"state\":\"";
    scratch_ += LimitStateName(reading.limit);
    scratch_ += "\",\"was\":\"";
    scratch_ += LimitStateName(event.was);
    scratch_ += "\",\"crossed\":\"";
    scratch_ += LimitEdgeName(event.edge);
    scratch_ += "\",\"limit\":";
    const float limit = event.Limit();
    if (std::isfinite(limit)) {
      AppendFloat(limit, &scratch_);
    } else {
      scratch_ += "null";
    }
  } else {
    Head("link_event", event.stamp, 0, &scratch_);
    scratch_ += "\"event\":\"";
    scratch_ += EventKindName(event.kind);
    scratch_ += '"';
    if (!station_field_.empty()) {
      scratch_ += ',';
      scratch_ += station_field_;
    }
    if (event.kind == EventKind::kStale || event.kind == EventKind::kStaleEnd) {
      scratch_ += ",\"quiet\":";
      AppendInteger(event.quiet_seconds, &scratch_);
    } else {
      scratch_ += ",\"device\":";
      AppendJsonString(event.device, &scratch_);
    }
  }
  scratch_ += "}\n";
  out->Append(scratch_);
  return 1;
}

// {"measurement":"link",...,"station":...,"bytes":B,"frames":F,"bad_header":H,"unknown_type":U,
//  "telemetry":T,"since_frame":S,"since_telemetry":S,"reconnects":R,"device":"up"}
// since_frame and since_telemetry are null while nothing came.
int JsonLinesFormatter::Link(const LinkCounts& counts, TextBuffer* out) {
  Head("link", counts.stamp, 0, &scratch_);
  if (!station_field_.empty()) {
    scratch_ += station_field_;
    scratch_ += ',';
  }
  // A negative count means there is no value and becomes null. The comma after each count is right
  // even for the last, because device follows and closes the object.
  const auto count = [this](const char* key, int64_t value) {
    scratch_ += key;
    if (value < 0) {
      scratch_ += "null,";
      return;
    }
    AppendInteger(value, &scratch_);
    scratch_ += ',';
  };
  count("\"bytes\":", counts.bytes);
  count("\"frames\":", counts.frames);
  count("\"bad_header\":", counts.bad_header);
  count("\"unknown_type\":", counts.unknown_type);
  count("\"telemetry\":", counts.telemetry);
  count("\"since_frame\":", counts.since_frame);
  count("\"since_telemetry\":", counts.since_telemetry);
  count("\"reconnects\":", counts.reconnects);
  scratch_ += counts.device_up ? "\"device\":\"up\"}\n" : "\"device\":\"down\"}\n";
  out->Append(scratch_);
  return 1;
}

}  // namespace statfeed
