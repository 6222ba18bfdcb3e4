/*
 * Builds InfluxDB line protocol text for readings, bulletins and calibration pairs and appends it
 * to a TextBuffer. MakeReading puts the part of a reading's line that does not depend on the call
 * into a cache entry; Telemetry and Recorded copy that text out and add the measurement, the set
 * and the time stamp around it. Bulletin and Calibration put their single line together in
 * scratch_. Cached text is made from the channel tables, so TablesChanged has to be called when
 * those change, before the next readings.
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
  // The longest int64_t takes 20 characters, so blank, number and line end come to 22 bytes at
  // most, within the callers' 32.
  text[0] = ' ';
  char* end = std::to_chars(text + 1, text + 24, stamp_ns).ptr;
  *end++ = '\n';
  return static_cast<int>(end - text);
}

void Put(TextBuffer* out, std::string_view a, std::string_view b, std::string_view c) {
  char* at = out->Reserve(a.size() + b.size() + c.size());
  std::memcpy(at, a.data(), a.size());
  std::memcpy(at + a.size(), b.data(), b.size());
  std::memcpy(at + a.size() + b.size(), c.data(), c.size());
  out->Commit(a.size() + b.size() + c.size());
}

}  // namespace

LineFormatter::LineFormatter(std::string_view station) {
  // With no station the tag stays an empty string, which the other methods append without a test
  // of their own.
  if (station.empty()) return;
  station_tag_ = ",station=";
  AppendTagValue(station, &station_tag_);
}

// New tables may reuse the same Channel addresses with other names and units, so entries found by
// channel would show the old ones.
void LineFormatter::TablesChanged(const Channel*, int) { cache_.Clear(); }

// "ch=N,channel=NAME" | ",station=S,unit=U value=V,raw=Ri,limit="L" "; split at the bar.
void LineFormatter::MakeReading(const Reading& reading, ReadingCache::Entry* entry) const {
  std::string& text = entry->text;
  text = "ch=";
  AppendInteger(reading.channel->number, &text);
  const std::string name = NameText(reading.channel->Name());
  // A name of nothing but blanks is empty here, and a tag without a value is not valid line
  // protocol.
  if (!name.empty()) {
    text += ",channel=";
    AppendTagValue(name, &text);
  }
  entry->split = text.size();
  text += station_tag_;
  const std::string unit = UnitText(reading.channel->unit);
  if (!unit.empty()) {
    text += ",unit=";
    AppendTagValue(unit, &text);
  }
  // The first blank without a backslash ends the tags and starts the fields.
  text += ' ';
  if (std::isfinite(reading.value)) {
    text += "value=";
    AppendFloat(reading.value, &text);
    text += ',';
  }
  // Every line needs at least one field; raw is written even when value is not, and the comma
  // belongs to value for that reason.
  text += "raw=";
  AppendInteger(reading.raw, &text);
  text += "i,limit=\"";
  text += LimitStateName(reading.limit);
  text += '"';
}

int LineFormatter::Telemetry(int64_t stamp, const Reading* readings, int count, TextBuffer* out) {
  char tail[32];
  // stamp is in seconds here and has to stay within 9223372036 either side of zero for the product
  // to fit.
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
    const ReadingCache::Entry& entry = cache_.Of(readings[i], make);
    const std::string_view text = entry.text;
    // The line has five pieces and Put takes three, so it is whole only after the second call; the
    // entry is read to its end before the next Of.
    Put(out, "recorded,", text.substr(0, entry.split), set_tag);
    Put(out, text.substr(entry.split), stamp_text, "");
  }
  return count;
}

int LineFormatter::Bulletin(TextLine line, std::string_view text, int64_t stamp_ns,
                            TextBuffer* out) {
  scratch_ = line == TextLine::kUpper ? "bulletin,line=upper" : "bulletin,line=lower";
  scratch_ += station_tag_;
  scratch_ += " text=";
  std::string utf8;
  AppendCp437AsUtf8(text, &utf8);
  AppendFieldString(utf8, &scratch_);
  char tail[32];
  // stamp_ns is in nanoseconds already and is not multiplied as in the other calls.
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

}  // namespace statfeed
