/*
 * Renders readings, bulletins, calibrations, events and link counts as line protocol text and
 * appends it to the caller's TextBuffer. Telemetry, Recorded and limit events share the text that
 * MakeReading puts into cache_, so such a call adds little more than its own prefix and time
 * stamp. The other points are built in scratch_, which they overwrite from the start. station_tag_
 * is set in the constructor and stays as it is, so cached text can contain it; names and units can
 * change, so TablesChanged has to empty the cache.
 */
#include "statfeed/line_format.h"

#include <charconv>
#include <cmath>

#include "statfeed/point_text.h"

namespace statfeed {

namespace {

constexpr int64_t kNanosPerSecond = 1000000000;

// " <stamp_ns>\n" into text; its length.
int StampTail(int64_t stamp_ns, char* text) {
  // A signed 64-bit number takes at most 20 characters, so with the space and the newline 22 bytes
  // are enough; the callers give 32. That is why the error code of to_chars is not looked at. The
  // text has no terminating null: only the returned length tells where it ends.
  text[0] = ' ';
  char* end = std::to_chars(text + 1, text + 24, stamp_ns).ptr;
  *end++ = '\n';
  return static_cast<int>(end - text);
}

void Put(TextBuffer* out, std::string_view a, std::string_view b, std::string_view c) {
  // One reservation covers all three pieces, and Commit must name the same sum. A piece may be
  // empty: it copies nothing.
  char* at = out->Reserve(a.size() + b.size() + c.size());
  std::memcpy(at, a.data(), a.size());
  std::memcpy(at + a.size(), b.data(), b.size());
  std::memcpy(at + a.size() + b.size(), c.data(), c.size());
  out->Commit(a.size() + b.size() + c.size());
}

// "ch=N,channel=NAME"
void AppendChannelTags(const Channel& channel, std::string* text) {
  *text += "ch=";
  AppendInteger(channel.number, text);
  // The test is on the converted name, not the raw one: line protocol has no empty tag values, so
  // the whole tag goes when nothing is left to write.
  const std::string name = NameText(channel.Name());
  if (!name.empty()) {
    *text += ",channel=";
    AppendTagValue(name, text);
  }
}

// ",unit=U", or nothing for a channel without a unit.
void AppendUnitTag(const Channel& channel, std::string* text) {
  const std::string unit = UnitText(channel.unit);
  if (unit.empty()) return;
  *text += ",unit=";
  AppendTagValue(unit, text);
}

}  // namespace

LineFormatter::LineFormatter(std::string_view station) {
  if (station.empty()) return;
  // The comma is kept with the tag, so every point can append station_tag_ without a test; without
  // a station it adds nothing.
  station_tag_ = ",station=";
  AppendTagValue(station, &station_tag_);
}

void LineFormatter::TablesChanged(const Channel*, int) { cache_.Clear(); }

// "ch=N,channel=NAME" | ",station=S,unit=U value=V,raw=Ri,limit="L" "; split at the bar.
void LineFormatter::MakeReading(const Reading& reading, ReadingCache::Entry* entry) const {
  std::string& text = entry->text;
  text.clear();
  AppendChannelTags(*reading.channel, &text);
  // Recorded puts its set tag here, because "set" sorts after "channel" and before "station". For
  // "ch=0,channel=BATT" the split is 17.
  entry->split = text.size();
  text += station_tag_;
  AppendUnitTag(*reading.channel, &text);
  text += ' ';
  // The comma belongs to the value field and goes with it. raw is written in either case, so the
  // field set is never empty.
  if (std::isfinite(reading.value)) {
    text += "value=";
    AppendFloat(reading.value, &text);
    text += ',';
  }
  text += "raw=";
  AppendInteger(reading.raw, &text);
  // limit has to stay the last field: Event cuts the point at this text and puts its own fields
  // there.
  text += "i,limit=\"";
  text += LimitStateName(reading.limit);
  text += '"';
}

int LineFormatter::Telemetry(int64_t stamp, const Reading* readings, int count, TextBuffer* out) {
  char tail[32];
  // All readings of one call share a stamp, so its text is made once, before the loop. Seconds up
  // to 9223372036 still fit into 64 bits as nanoseconds.
  const std::string_view stamp_text(tail,
                                    static_cast<size_t>(StampTail(stamp * kNanosPerSecond, tail)));
  auto make = [this](const Reading& r, ReadingCache::Entry* e) { MakeReading(r, e); };
  for (int i = 0; i < count; ++i)
    Put(out, "telemetry,", cache_.Of(readings[i], make).text, stamp_text);
  return count;
}

int LineFormatter::Recorded(int64_t stamp, int set, const Reading* readings, int count,
                            TextBuffer* out) {
  char tail[32];
  const std::string_view stamp_text(tail,
                                    static_cast<size_t>(StampTail(stamp * kNanosPerSecond, tail)));
  std::string set_tag = ",set=";
  AppendInteger(set, &set_tag);
  auto make = [this](const Reading& r, ReadingCache::Entry* e) { MakeReading(r, e); };
  for (int i = 0; i < count; ++i) {
    // The entry is used up within this turn of the loop, before the next lookup can touch the
    // cache.
    const ReadingCache::Entry& entry = cache_.Of(readings[i], make);
    const std::string_view text = entry.text;
    // Two calls of Put make one line: with set 3 the first writes
    // "recorded,ch=0,channel=BATT,set=3", the second the rest from ",station=" or ",unit=" on,
    // with the stamp and the newline.
    Put(out, "recorded,", text.substr(0, entry.split), set_tag);
    Put(out, text.substr(entry.split), stamp_text, "");
  }
  return count;
}

int LineFormatter::Bulletin(TextLine line, std::string_view text, int64_t stamp_ns,
                            TextBuffer* out) {
  // Assigning, not appending, drops what the last point left in scratch_.
  scratch_ = line == TextLine::kUpper ? "bulletin,line=upper" : "bulletin,line=lower";
  scratch_ += station_tag_;
  scratch_ += " text=";
  std::string utf8;
  AppendCp437AsUtf8(text, &utf8);
  AppendFieldString(utf8, &scratch_);
  char tail[32];
  // This stamp is in nanoseconds already, unlike those of the other points, and is not multiplied.
  scratch_.append(tail, static_cast<size_t>(StampTail(stamp_ns, tail)));
  out->Append(scratch_);
  return 1;
}

int LineFormatter::Calibration(int received, int local, int64_t stamp, TextBuffer* out) {
  scratch_ = "calibration";
  scratch_ += station_tag_;
  scratch_ += " received=";
  AppendInteger(received, &scratch_);
  scratch_ += "i,local=";
  AppendInteger(local, &scratch_);
  scratch_ += 'i';
  char tail[32];
  scratch_.append(tail, static_cast<size_t>(StampTail(stamp * kNanosPerSecond, tail)));
  out->Append(scratch_);
  return 1;
}

// limit_event,ch=N,channel=NAME,station=S,unit=U value=V,raw=Ri,state="S",was="W",
//   crossed="high",limit=L T
// link_event,event=STALE,station=S quiet=Qi T       link_event,event=DEVICE_LOST,... device="D" T
int LineFormatter::Event(const StationEvent& event, TextBuffer* out) {
  if (event.kind == EventKind::kLimit) {
    const Reading& reading = event.reading;
    // The reading's point but its limit field (the last one): the event's fields follow.
    auto make = [this](const Reading& r, ReadingCache::Entry* e) { MakeReading(r, e); };
    const std::string_view point = cache_.Of(reading, make).text;
    scratch_ = "limit_event,";
    // The search runs from the end, so the same characters earlier in the point would not be taken
    // for the field. From "value=13.25,raw=212i,limit="normal"" it keeps "value=13.25,raw=212i".
    scratch_ += point.substr(0, point.rfind(",limit=\""));
    scratch_ += ",state=\"";
    scratch_ += LimitStateName(reading.limit);
    scratch_ += "\",was=\"";
    scratch_ += LimitStateName(event.was);
    scratch_ += "\",crossed=\"";
    scratch_ += LimitEdgeName(event.edge);
    // In a limit event this field is a number, where a reading's point has the name of its state.
    scratch_ += "\",limit=";
    AppendFloat(event.Limit(), &scratch_);
  } else {
    scratch_ = "link_event,event=";
    scratch_ += EventKindName(event.kind);
    scratch_ += station_tag_;
    if (event.kind == EventKind::kStale || event.kind == EventKind::kStaleEnd) {
      scratch_ += " quiet=";
      AppendInteger(event.quiet_seconds, &scratch_);
      scratch_ += 'i';
    } else {
      scratch_ += " device=";
      AppendFieldString(event.device, &scratch_);
    }
  }
  char tail[32];
  scratch_.append(tail, static_cast<size_t>(StampTail(event.stamp * kNanosPerSecond, tail)));
  out->Append(scratch_);
  return 1;
}

// link,station=S bytes=Bi,frames=Fi,bad_header=Hi,unknown_type=Ui,telemetry=Ti,since_frame=Si,
//   since_telemetry=Si,device="up",reconnects=Ri T
int LineFormatter::Link(const LinkCounts& counts, TextBuffer* out) {
  scratch_ = "link";
  scratch_ += station_tag_;
  const auto count = [this](const char* key, int64_t value) {
    // LinkHealth gives -1 for the time since something that has not come yet; such a field is left
    // out, not written as a number.
    if (value < 0) return;
    scratch_ += key;
    AppendInteger(value, &scratch_);
    scratch_ += "i,";
  };
  scratch_ += ' ';
  count("bytes=", counts.bytes);
  count("frames=", counts.frames);
  count("bad_header=", counts.bad_header);
  count("unknown_type=", counts.unknown_type);
  count("telemetry=", counts.telemetry);
  count("since_frame=", counts.since_frame);
  count("since_telemetry=", counts.since_telemetry);
  count("reconnects=", counts.reconnects);
  // The device field is written in every case and comes last, so the comma that each count leaves
  // behind always has a field after it.
  scratch_ += counts.device_up ? "device=\"up\"" : "device=\"down\"";
  char tail[32];
  scratch_.append(tail, static_cast<size_t>(StampTail(counts.stamp * kNanosPerSecond, tail)));
  out->Append(scratch_);
  return 1;
}

}  // namespace statfeed
