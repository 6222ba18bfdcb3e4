// FrameDispatcher and every frame handler on the headless console, frame after frame, against
// a plain reading of the rules: the result by the header and the type table; the frame and
// the byte after it unchanged; the cursor shape put back; nothing drawn outside the main
// window; nothing at all drawn for the types that show nothing; the text lines, the telemetry
// grid and its dump line, the recorded-data lines and both downloads as the rules give them.
// The handlers write their files in a scratch directory, and nothing else lands there.
//
// Input: a settings byte, a count of channel definitions (low three bits) and the definitions,
// then frames, each a 16-bit little-endian length and that many bytes (fewer if the input ends
// first). A length with its top bit set is handed on as it is, a negative length, with no
// bytes behind it. Settings: bit 0 the colour scheme (else monochrome), bit 1 recording on
// (-W), bit 2 the decoded dump on, bit 3 no calibration version known, bits 4-5 the field
// separator, bits 6-7 the cursor shape before each frame. A definition: the channel (modulo
// 60), then a0, a1, a2, the low and the high limit as little-endian singles; it goes into a
// small table of its own, and the lowest channel follows from the table as loading makes it.
#include <dirent.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/table_reader.h"
#include "core/texts.h"
#include "fuzz/expect.h"
#include "fuzz/statmon_fuzz_support.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "statmon/capture.h"
#include "statmon/caltable.h"
#include "statmon/frames.h"
#include "statmon/recorded.h"
#include "statmon/screen.h"
#include "statmon/telemetry.h"

namespace {

using fuzz::Bytes;
using fuzz::Expect;
using platform::Cell;
using platform::Picture;

constexpr char kSeparators[] = {',', ';', '|', '\t'};
constexpr uint16_t kShapes[] = {platform::kNormalCursorShape, 0x0506, platform::kHiddenCursorShape,
                                0x0D0E};
constexpr int kFirstRow = 2, kFirstColumn = 2;  // of the main window, on the screen

std::set<std::string> ScratchEntries() {
  std::set<std::string> names;
  DIR* dir = opendir(".");
  if (dir == nullptr) return names;
  for (dirent* entry; (entry = readdir(dir)) != nullptr;) names.insert(entry->d_name);
  closedir(dir);
  names.erase(".");
  names.erase("..");
  return names;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2)
    lines.push_back(text.substr(from, at - from));
  Expect(from == text.size(), "a written file ends with a whole line");
  return lines;
}

std::vector<std::string> Fields(const std::string& line, char separator) {
  std::vector<std::string> fields(1);
  for (char c : line) {
    if (c == separator)
      fields.emplace_back();
    else
      fields.back().push_back(c);
  }
  return fields;
}

// ---- The plain reading of the rules -----------------------------------------------------------

int32_t LittleEndian32(const uint8_t* bytes) {
  return static_cast<int32_t>(
      static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
      static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
}

float PlainValue(const statmon::ChannelCal& cal, uint8_t raw) {
  const double x = raw;
  return static_cast<float>((double{cal.a1} + double{cal.a2} * x) * x + double{cal.a0});
}

bool SameFloat(float a, float b) {
  return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

// A value as written in a file: the shortest text that reads back as the same single.
bool ReadsBackAs(const std::string& text, float value) {
  char* end = nullptr;
  const float back = std::strtof(text.c_str(), &end);
  return !text.empty() && *end == '\0' &&
         (SameFloat(back, value) || (std::isnan(back) && std::isnan(value)));
}

bool Acts(uint8_t byte) { return byte == '\r' || byte == '\n' || byte == '\b' || byte == '\a'; }

struct PlainCoefficient {
  float value = 0;
  bool near = false;  // within a thousandth of value: its text may have been cut to 10 characters
};

struct PlainChannel {
  std::string name;
  PlainCoefficient a[3];
  char unit = 0;
};

// What the frames should have done, kept from frame to frame.
struct Plain {
  int16_t set_number = 0;
  std::vector<uint8_t> list;
  bool noted = false;
  // Recorded-data lines: the note line whole, or a record's time text, seconds and set number
  // with the values of its defined channels; dump lines: time text and seconds with the
  // channels and values.
  std::vector<std::string> recorded;
  std::vector<std::vector<float>> recorded_values;
  std::vector<std::string> dump;
  std::vector<std::vector<std::pair<int, float>>> dump_values;
  bool recorded_made = false, equations_made = false, channels_made = false;
  std::vector<Bytes> calibration_records;
  Bytes channel_list;  // as the last download gave it: set number, channels
};

// ---- The harness ------------------------------------------------------------------------------

class Run {
 public:
  Run(uint8_t settings, const uint8_t* definitions, int count)
      : separator_(kSeparators[(settings >> 4) & 3]),
        shape_(kShapes[settings >> 6]),
        recording_((settings & 2) != 0) {
    statmon::Context& ctx = monitor_.ctx;
    ctx.active_scheme = settings & 1;
    ctx.dump_flag = (settings & 4) != 0;
    if ((settings & 8) != 0) ctx.tables.cal_version = statmon::kNoVersion;
    ctx.field_separator = static_cast<uint8_t>(separator_);
    if (!recording_) ctx.recorded_name[0] = '\0';
    // A falling calibration, whose limits are reached from above, and one with a square term.
    monitor_.Define(5, "TEMPERATURE", 40, -0.5f, -10, 30);
    monitor_.Define(30, "PRESSURE", 900, 0.25f, 950, 1000);
    monitor_.table[30].a2 = 0.001f;
    for (int i = 0; i < count; ++i) Define(definitions + i * kDefinitionSize);
    ctx.tables.lowest_channel = statmon::kNoChannel;
    for (int channel = statmon::kChannelCount - 1; channel >= 0; --channel)
      if (ctx.tables.cal_table[channel].a1 != 0) ctx.tables.lowest_channel = static_cast<int16_t>(channel);
    statmon::OpenFramedWindow(ctx, 1, 1, 80, 25, "");
    around_ = std::make_unique<fuzz::FrameAround>(ctx.console.Snapshot());
    plain_.set_number = ctx.tables.set_number;
    plain_.list.assign(ctx.tables.recorded_channels, ctx.tables.recorded_channels + ctx.tables.list_count);
  }

  static constexpr int kDefinitionSize = 21;
  void Frame(const uint8_t* bytes, int16_t length);
  void Finish();

 private:
  statmon::Context& ctx() { return monitor_.ctx; }
  uint8_t Attribute(statmon::ColourRole role, bool blink = false) const {
    const int colour = statmon::RoleColour(monitor_.ctx, role) | (blink ? platform::kBlinkBit : 0);
    return static_cast<uint8_t>(statmon::RoleColour(monitor_.ctx, statmon::kBackgroundRole) << 4 |
                                (colour & 0x8F));
  }
  static Cell& At(Picture& picture, int column, int row) {
    return picture.At(kFirstColumn + column - 1, kFirstRow + row - 1);
  }
  static const Cell& At(const Picture& picture, int column, int row) {
    return picture.At(kFirstColumn + column - 1, kFirstRow + row - 1);
  }
  void Put(Picture& picture, int column, int row, std::string_view text, uint8_t attribute) {
    for (size_t i = 0; i < text.size(); ++i)
      At(picture, column + static_cast<int>(i), row) =
          Cell{static_cast<uint8_t>(text[i]), attribute};
  }

  void Define(const uint8_t* definition) {
    float fields[5];
    for (int i = 0; i < 5; ++i)
      fields[i] =
          std::bit_cast<float>(static_cast<uint32_t>(LittleEndian32(definition + 1 + 4 * i)));
    const int channel = definition[0] % statmon::kChannelCount;
    char name[16];
    std::snprintf(name, sizeof name, "CHANNEL %d", channel);
    monitor_.Define(channel, name, fields[0], fields[1], fields[3], fields[4]);
    monitor_.table[static_cast<size_t>(channel)].a2 = fields[2];
  }
  bool TextLine(uint8_t type, const uint8_t* payload, int length, Picture& expected);
  void Telemetry(const uint8_t* payload, int length, const Picture& shown, Picture& expected);
  void Slot(int channel, uint8_t raw, const Picture& shown, Picture& expected);
  void VersionPair(uint8_t raw, Picture& expected);
  void RecordedData(const uint8_t* payload, int length);
  void ChannelList(const uint8_t* payload, int length);
  void CheckRecorded();
  void CheckDump();
  void CheckDownloads();

  fuzz::Monitor monitor_;
  std::unique_ptr<fuzz::FrameAround> around_;
  const char separator_;
  const uint16_t shape_;
  const bool recording_;
  Plain plain_;
};

void Run::Frame(const uint8_t* bytes, int16_t length) {
  platform::Console& con = ctx().console;
  // Exactly the frame and the byte after it, which the text lines may borrow for a while.
  const size_t size = length > 0 ? static_cast<size_t>(length) : 0;
  std::vector<uint8_t> frame(bytes, bytes + size);
  frame.push_back(0xA5);
  const std::vector<uint8_t> sent = frame;
  con.SetCursorShape(shape_);
  const uint16_t kept_before = ctx().kept_cursor_shape = static_cast<uint16_t>(~shape_);
  const Picture before = con.Snapshot();

  const int16_t result = statmon::FrameDispatcher(ctx(), frame.data(), length);
  // A dump run draws the telemetry screen every few frames; what each frame owes is drawn now.
  statmon::CatchUpTelemetry(ctx());

  const bool header =
      length >= 6 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 3;
  const uint8_t type = header ? bytes[4] : 0;
  const bool accepted =
      header && ((type >= 1 && type <= 6) || type == 8 || type == 10 || type == 11);
  Expect(result == (accepted ? type : 255), "the result is the type, or 255 by the rules");
  Expect(frame == sent, "the frame and the byte after it are unchanged");
  Expect(con.CursorShape() == shape_, "the cursor shape is put back");
  Expect(ctx().kept_cursor_shape == (header ? shape_ : kept_before),
         "the cursor is hidden for a good header only");
  const Picture& shown = con.Snapshot();
  Expect(around_->Intact(shown), "nothing outside the main window changes");

  Picture expected = before;
  const uint8_t* payload = bytes + 5;
  const int payload_length = length - 5;
  bool whole = true;  // whether expected says all of the picture
  if (accepted && (type == 1 || type == 6))
    whole = TextLine(type, payload, payload_length, expected);
  if (accepted && type == 2) Telemetry(payload, payload_length, shown, expected);
  if (accepted && type == 8) RecordedData(payload, payload_length);
  if (accepted && type == 10) {
    for (int at = 0; payload_length - at >= statmon::kCalibrationRecordSize;
         at += statmon::kCalibrationRecordSize)
      plain_.calibration_records.emplace_back(payload + at,
                                              payload + at + statmon::kCalibrationRecordSize);
    plain_.equations_made =
        plain_.equations_made || payload_length >= statmon::kCalibrationRecordSize;
  }
  if (accepted && type == 11) ChannelList(payload, payload_length);
  if (whole) {
    Expect(std::memcmp(shown.cells.data(), expected.cells.data(), sizeof expected.cells) == 0,
           "the frame changes the screen as its type says, and nothing else");
    Expect(type == 2 || (shown.cursor_column == expected.cursor_column &&
                         shown.cursor_row == expected.cursor_row),
           "the cursor stays, or stands behind the text line");
  }
  Expect(ctx().tables.set_number == plain_.set_number &&
             static_cast<size_t>(ctx().tables.list_count) == plain_.list.size() &&
             std::equal(plain_.list.begin(), plain_.list.end(), ctx().tables.recorded_channels),
         "the channel list in force is the last download's");
}

// The label, then at most 68 payload bytes up to a zero, from column 10 on row 23 for the lower
// line. False when a byte that moves the cursor or rings is among them: the picture is then
// the console's business.
bool Run::TextLine(uint8_t type, const uint8_t* payload, int length, Picture& expected) {
  const int limit = length < 68 ? length : 68;
  int count = 0;
  while (count < limit && payload[count] != 0) ++count;
  for (int i = 0; i < count; ++i)
    if (Acts(payload[i])) return false;
  const std::string_view text(reinterpret_cast<const char*>(payload), static_cast<size_t>(count));
  int row = 22, column = 1;
  if (type == 1) {
    const std::string label = statmon::Text(statmon::txt::kUpperLineLabel);
    Put(expected, 1, row, label, Attribute(statmon::kLabelRole));
    column = static_cast<int>(label.size()) + 1;
  } else {
    row = 23;
    char label[80];
    std::snprintf(label, sizeof label, statmon::Text(statmon::txt::kLowerLineFormat),
                  statmon::Text(statmon::txt::kLowerLineArgument));
    Put(expected, 1, row, label, Attribute(statmon::kLabelRole));
    column = 10;
  }
  Put(expected, column, row, text, Attribute(statmon::kNormalRole));
  expected.cursor_column = kFirstColumn + column + count - 1;
  expected.cursor_row = kFirstRow + row - 1;
  return true;
}

void Run::Telemetry(const uint8_t* payload, int length, const Picture& shown, Picture& expected) {
  if (length < 4) return;
  const int32_t seconds = LittleEndian32(payload);
  const std::string time_text = fuzz::PlainTimeText(seconds);
  const std::string time_label = statmon::Text(statmon::txt::kTimeLabel);
  Put(expected, 44, 21, time_label, Attribute(statmon::kLabelRole));
  Put(expected, 44 + static_cast<int>(time_label.size()), 21, time_text,
      Attribute(statmon::kNormalRole));
  std::vector<std::pair<int, float>> values;
  for (int i = 4; i + 1 < length; i += 2) {
    const int channel = payload[i];
    if (channel < statmon::kChannelCount && ctx().tables.cal_table[channel].a1 != 0)
      values.emplace_back(channel, PlainValue(ctx().tables.cal_table[channel], payload[i + 1]));
  }
  if (ctx().dump_flag) {
    plain_.dump.push_back(time_text + separator_ + std::to_string(seconds));
    plain_.dump_values.push_back(values);
  }
  // Last pair first: what a later pair writes over stays. The last slot of the grid is where
  // the version pair stands.
  std::set<int> written;  // slots
  for (int i = 4 + (length - 4) / 2 * 2 - 2; i >= 4; i -= 2) {
    const int channel = payload[i];
    const uint8_t raw = payload[i + 1];
    if (channel == statmon::kVersionChannel && ctx().tables.cal_version != statmon::kNoVersion &&
        written.insert(59).second)
      VersionPair(raw, expected);
    if (channel < statmon::kChannelCount && ctx().tables.cal_table[channel].a1 != 0 &&
        written.insert(channel - ctx().tables.lowest_channel).second)
      Slot(channel, raw, shown, expected);
  }
}

void Run::VersionPair(uint8_t raw, Picture& expected) {
  const int version = ctx().tables.cal_version;
  const std::string label = statmon::Text(statmon::txt::kVersionLabel);
  Put(expected, 53, 20, label, Attribute(statmon::kLabelRole));
  char numbers[32];
  std::snprintf(numbers, sizeof numbers, statmon::Text(statmon::txt::kVersionNumbersFormat),
                raw > 99 ? 99 : raw, version > 99 ? 99 : version);
  Put(expected, 53 + static_cast<int>(label.size()), 20, numbers,
      Attribute(raw == version ? statmon::kNormalRole : statmon::kPromptRole));
}

// The channel's name in the label colour, its value and unit in the limit colour. The value's
// digits are the screen's own choice; they must read as the value to two significant digits
// at least, all that eight columns hold of "-1.4e+27", or to half a raw step (|a1|), since
// no decimal finer than a step resolves is shown.
void Run::Slot(int channel, uint8_t raw, const Picture& shown, Picture& expected) {
  const statmon::ChannelCal& cal = ctx().tables.cal_table[channel];
  const int slot = channel - ctx().tables.lowest_channel;
  const int column = slot / 20 * 26 + 1, row = slot % 20 + 1;
  char name[16];
  std::snprintf(name, sizeof name, "%-15.15s", cal.name);
  Put(expected, column, row, name, Attribute(statmon::kLabelRole));

  const float value = PlainValue(cal, raw);
  const double margin = std::fabs(double{cal.a1}) * ctx().tables.blink_margin;
  statmon::ColourRole role = statmon::kNormalRole;
  bool blink = false;
  if (cal.high_limit != cal.low_limit && value > cal.high_limit) {
    role = statmon::kAboveLimitRole;
    blink = value > cal.high_limit + margin;
  } else if (cal.high_limit != cal.low_limit && value < cal.low_limit) {
    role = statmon::kBelowLimitRole;
    blink = value < cal.low_limit - margin;
  }
  std::string digits;
  for (int i = 0; i < 8; ++i)
    digits.push_back(static_cast<char>(At(shown, column + 15 + i, row).ch));
  const float read = std::strtof(digits.c_str(), nullptr);
  Expect(std::isnan(value) ? std::isnan(read)
         : std::isinf(value)
             ? read == value
             : std::fabs(double{read} - double{value}) <=
                   std::max(0.0501 * std::fabs(double{value}), 0.5001 * std::fabs(double{cal.a1})),
         "a slot's value reads as the calibrated value");
  const std::string tail = {' ', cal.unit, ' '};
  Put(expected, column + 15, row, digits, Attribute(role, blink));
  Put(expected, column + 23, row, tail, Attribute(role, blink));
}

void Run::RecordedData(const uint8_t* payload, int length) {
  if (!recording_) return;
  plain_.recorded_made = true;
  for (int at = 0; length - at >= 5;) {
    const int32_t seconds = LittleEndian32(payload + at);
    const int set = payload[at + 4];
    at += 5;
    if (set != plain_.set_number && !plain_.noted) {
      plain_.noted = true;
      char note[128];
      std::snprintf(note, sizeof note, statmon::Text(statmon::txt::kSetMismatchNoteFormat),
                    plain_.set_number, set);
      std::string line = note;
      line.resize(line.size() - 2);  // its line end
      plain_.recorded.push_back(line);
      plain_.recorded_values.emplace_back();
    }
    std::string line = fuzz::PlainTimeText(seconds) + separator_ + std::to_string(seconds) +
                       separator_ + std::to_string(set);
    std::vector<float> values;
    for (size_t entry = 0; entry < plain_.list.size() && at < length; ++entry, ++at) {
      const int channel = plain_.list[entry];
      if (channel < statmon::kChannelCount && ctx().tables.cal_table[channel].a1 != 0)
        values.push_back(PlainValue(ctx().tables.cal_table[channel], payload[at]));
    }
    plain_.recorded.push_back(line);
    plain_.recorded_values.push_back(values);
  }
}

void Run::ChannelList(const uint8_t* payload, int length) {
  plain_.channels_made = true;
  plain_.set_number = payload[0];
  plain_.list.assign(payload + 1, payload + (length < 61 ? length : 61));
  plain_.channel_list.assign(payload, payload + (length < 61 ? length : 61));
}

void Run::CheckRecorded() {
  Expect(fuzz::Exists("REC.CSV") == plain_.recorded_made,
         "the recorded-data file is made by type 8");
  const std::vector<std::string> lines = Lines(fuzz::FileText("REC.CSV"));
  Expect(lines.size() == plain_.recorded.size(), "one recorded-data line a record, one note");
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::vector<float>& values = plain_.recorded_values[i];
    const std::vector<std::string> fields = Fields(lines[i], separator_);
    const std::vector<std::string> start = Fields(plain_.recorded[i], separator_);
    Expect(fields.size() == start.size() + values.size(), "a field for every defined channel");
    Expect(std::equal(start.begin(), start.end(), fields.begin()),
           "time text, seconds and set number start a recorded-data line");
    for (size_t v = 0; v < values.size(); ++v)
      Expect(ReadsBackAs(fields[start.size() + v], values[v]), "recorded values read back");
  }
}

void Run::CheckDump() {
  WriteDumpBlock(ctx());  // the dump gathers its lines in blocks
  std::fflush(ctx().log_file);
  const std::vector<std::string> lines = Lines(fuzz::FileText("DUMP.CSV"));
  Expect(lines.size() == plain_.dump.size(), "one dump line a telemetry frame with a time");
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::vector<std::string> fields = Fields(lines[i], separator_);
    const std::vector<std::pair<int, float>>& values = plain_.dump_values[i];
    Expect(fields.size() == 2 + 2 * values.size(), "two dump fields a defined channel");
    Expect(fields[0] + separator_ + fields[1] == plain_.dump[i], "the dump line's time");
    for (size_t v = 0; v < values.size(); ++v) {
      Expect(fields[2 + 2 * v] == std::to_string(values[v].first), "the dumped channel");
      Expect(ReadsBackAs(fields[3 + 2 * v], values[v].second), "dumped values read back");
    }
  }
}

bool Near(float got, const PlainCoefficient& want) {
  if (!want.near) return SameFloat(got, want.value);
  return std::fabs(double{got} - double{want.value}) <= 1e-3 * std::fabs(double{want.value});
}

// A downloaded name or unit byte as the file holds it: a line end stands as a blank.
uint8_t AsWritten(uint8_t byte) { return byte == '\r' || byte == '\n' ? ' ' : byte; }

// What the equations reader makes of the downloaded records, read plainly: the name up to a
// colon, each coefficient as near as 10 characters give it, the first unit byte that is not a
// blank. A record with a coefficient that is infinite or no number is left out (a comment line
// stands in its place). A name that starts with a blank is read from the next character on,
// as the grammar has it, so the check is off (false) when a record for a channel has one.
bool ReadBackPlainly(const std::vector<Bytes>& records, PlainChannel (&table)[60], int* lines) {
  for (const Bytes& record : records) {
    const int channel = static_cast<int8_t>(record[0]);
    uint8_t name[15], unit[6];
    std::transform(record.begin() + 1, record.begin() + 16, name, AsWritten);
    std::transform(record.begin() + 28, record.begin() + 34, unit, AsWritten);
    if (channel < 0 || channel >= statmon::kChannelCount) continue;
    float a[3];
    for (int k = 0; k < 3; ++k)
      a[k] =
          std::bit_cast<float>(static_cast<uint32_t>(LittleEndian32(record.data() + 16 + 4 * k)));
    if (!std::isfinite(a[0]) || !std::isfinite(a[1]) || !std::isfinite(a[2])) continue;
    if (name[0] == ' ') return false;
    PlainChannel& plain = table[channel];
    plain.name.clear();
    for (int i = 0; i < 15 && !(i > 0 && name[i] == ':'); ++i)
      plain.name.push_back(static_cast<char>(name[i]));
    plain.name = plain.name.c_str();  // the stored name ends at a zero byte
    for (int k = 0; k < 3; ++k) plain.a[k] = {a[k], true};
    const uint8_t* shown = std::find_if(unit, unit + 6, [](uint8_t c) { return c != ' '; });
    plain.unit = shown == unit + 6 ? 0 : static_cast<char>(*shown);
    ++*lines;
  }
  return true;
}

void Run::CheckDownloads() {
  Expect(fuzz::Exists("NEWCHANS.DAT") == plain_.channels_made,
         "the channel list is made by type 11");
  Expect(fuzz::Exists("NEWEQUAT.DAT") == plain_.equations_made,
         "the equations are made by type 10");
  if (plain_.channels_made) {
    fuzz::Tables tables;
    std::FILE* file = std::fopen("NEWCHANS.DAT", "rb");
    Expect(file != nullptr, "the downloaded channel list opens");
    statmon::TableReader reader(file);
    statmon::ReadChannelList(tables.ctx.tables, reader);
    std::fclose(file);
    Expect(tables.ctx.tables.set_number == plain_.channel_list[0] &&
               static_cast<size_t>(tables.ctx.tables.list_count) + 1 == plain_.channel_list.size() &&
               std::equal(plain_.channel_list.begin() + 1, plain_.channel_list.end(),
                          tables.list.begin()),
           "the downloaded channel list reads back as sent");
  }
  PlainChannel table[60];
  int lines = 0;
  if (!plain_.equations_made || !ReadBackPlainly(plain_.calibration_records, table, &lines)) return;
  fuzz::Tables tables;
  std::FILE* file = std::fopen("NEWEQUAT.DAT", "rb");
  Expect(file != nullptr, "the downloaded equations open");
  statmon::TableReader reader(file);
  const statmon::EquationsRead read = statmon::ReadEquations(tables.ctx.tables, reader, nullptr);
  std::fclose(file);
  Expect(read.line_count == lines, "every downloaded record for a channel reads back as a line");
  Expect(tables.ctx.tables.cal_version == statmon::kNoVersion, "no download reads as a version line");
  for (int channel = 0; channel < statmon::kChannelCount; ++channel) {
    const statmon::ChannelCal& got = tables.table[static_cast<size_t>(channel)];
    const PlainChannel& want = table[channel];
    Expect(got.name == want.name && got.unit == want.unit,
           "downloaded names and units read back as sent");
    Expect(Near(got.a0, want.a[0]) && Near(got.a1, want.a[1]) && Near(got.a2, want.a[2]),
           "downloaded coefficients read back as sent");
  }
}

void Run::Finish() {
  CheckRecorded();
  CheckDump();
  CheckDownloads();
  const std::set<std::string> allowed = {"DUMP.CSV", "REC.CSV", "NEWEQUAT.DAT", "NEWCHANS.DAT"};
  for (const std::string& name : ScratchEntries())
    Expect(allowed.count(name) == 1, "the handlers write only their own files");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const bool zone_set = platform::SetTimeZone("TZ=UTC0") == 0;
  Expect(zone_set, "the time zone is set");
  const int definitions = size > 1 ? data[1] & 7 : 0;
  size_t at = 2 + static_cast<size_t>(definitions) * Run::kDefinitionSize;
  if (at > size) return 0;
  Run run(data[0], data + 2, definitions);
  while (at + 2 <= size) {
    const uint16_t field = static_cast<uint16_t>(data[at] | data[at + 1] << 8);
    at += 2;
    if ((field & 0x8000) != 0) {
      run.Frame(data + at, static_cast<int16_t>(field));
      continue;
    }
    const size_t length = std::min<size_t>({field, size - at, statmon::kDecodedBufferSize - 1});
    run.Frame(data + at, static_cast<int16_t>(length));
    at += length;
  }
  run.Finish();
  return 0;
}
