/*
 * Builds the decoded frames of a sample station from one fixed channel table. Small helpers lay
 * out the bytes of the payloads, and FrameContent puts the five-byte header before them. For
 * telemetry, RawsFor runs all raw bytes through the monitor's own calibration and limit functions
 * to find those that give a wanted state, and RawOf picks one. NextFrameContent deals out the
 * frame kinds in a fixed round of twelve; its counters and the random generator are kept in the
 * object, so the order of calls decides what comes next.
 */
#include "tools/station_frames.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <iterator>

#include "core/texts.h"

namespace station {

namespace {

// With the channel byte and three 4-byte floats, the two field sizes make a record of 1 + 15 + 12
// + 6 = 34 bytes. Changing either one breaks the record layout.
constexpr int kNameFieldSize = 15;
constexpr int kUnitFieldSize = 6;
constexpr int kVersionChannel = 255;
constexpr int kRecordsPerFrame = 3;
constexpr int kSecondsBetweenRecords = 60;
constexpr int kOtherVersionEvery = 5;

constexpr Reading kPattern[] = {Reading::kNormal, Reading::kNormal,   Reading::kAbove,
                                Reading::kNormal, Reading::kFarAbove, Reading::kBelow,
                                Reading::kNormal, Reading::kFarBelow};
constexpr int kPatternLength = sizeof kPattern / sizeof kPattern[0];

const char* const kBulletins[] = {
    "RS-7 station report: all systems nominal",
    "RS-7: battery B heater cycling, watch BATT B TEMP",
    "RS-7: calibration and channel list follow this pass",
};
const char* const kNotices[] = {
    "Tank refill due within three days",
    "Wind sensor serviced; readings may jump",
    "Next pass in 94 minutes",
};

// The cast to size_t comes before the remainder, so the index stays inside the array even for a
// negative n. With three texts, n = 4 gives texts[1].
template <size_t kCount>
const char* OneOf(const char* const (&texts)[kCount], int n) {
  return texts[static_cast<size_t>(n) % kCount];
}

// Lowest byte first: 1000 is 0x3E8 and goes out as E8 03 00 00.
void PutLittleEndian(Bytes& bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A longer text loses its end. "ENCLOSURE TEMP:" fills the 15 bytes of a name field exactly; one
// more letter would cost it the colon.
void PutField(Bytes& bytes, const std::string& text, size_t size) {
  for (size_t i = 0; i < size; ++i) bytes.push_back(i < text.size() ? text[i] : ' ');
}

// Carries over just the numbers that the value and limit calculations in RawsFor need; the other
// members stay zero.
statmon::ChannelCal CalOf(const Channel& channel) {
  statmon::ChannelCal cal{};
  cal.a0 = channel.a0;
  cal.a1 = channel.a1;
  cal.a2 = channel.a2;
  cal.low_limit = channel.low;
  cal.high_limit = channel.high;
  return cal;
}

// The text block has to be prepared before Text is read, so the call comes first. The margin is
// stored as text and parsed here.
float BlinkMargin() {
  statmon::DescrambleTextBlock();
  return std::strtof(statmon::Text(statmon::txt::kBlinkMarginInitial), nullptr);
}

// Gives nullptr for an unknown number. The callers below dereference the result unchecked, so the
// numbers they pass, those of RecordedChannels() and 0, 22 and 40, must stay in Channels().
const Channel* Find(int number) {
  for (const Channel& channel : Channels())
    if (channel.number == number) return &channel;
  return nullptr;
}

}  // namespace

Bytes FrameContent(uint8_t type, const Bytes& payload) {
  Bytes content(5 + payload.size());
  const uint8_t header[] = {0x00, 0x00, 0x00, 0x03, type};
  std::copy(std::begin(header), std::end(header), content.begin());
  std::copy(payload.begin(), payload.end(), content.begin() + 5);
  return content;
}

Bytes TextFrame(uint8_t type, const std::string& text) {
  return FrameContent(type, Bytes(text.begin(), text.end()));
}

// The time is cut to its low 32 bits, and channel and raw value to 8 bits each, so callers must
// keep them in range.
Bytes TelemetryPayload(int64_t time, const std::vector<std::pair<int, int>>& pairs) {
  Bytes payload;
  PutLittleEndian(payload, static_cast<uint32_t>(time));
  for (auto [channel, raw] : pairs) {
    payload.push_back(static_cast<uint8_t>(channel));
    payload.push_back(static_cast<uint8_t>(raw));
  }
  return payload;
}

Bytes RecordedRecord(int64_t time, int set, const Bytes& readings) {
  Bytes record;
  PutLittleEndian(record, static_cast<uint32_t>(time));
  record.push_back(static_cast<uint8_t>(set));
  Append(record, readings);
  return record;
}

Bytes CalibrationRecord(int channel, const std::string& name_field, float a0, float a1, float a2,
                        const std::string& unit_field) {
  Bytes record = {static_cast<uint8_t>(channel)};
  PutField(record, name_field, kNameFieldSize);
  // The floats are sent as their bit patterns, not converted to integers: 1.0 is 0x3F800000 and
  // goes out as 00 00 80 3F.
  for (float a : {a0, a1, a2}) PutLittleEndian(record, std::bit_cast<uint32_t>(a));
  PutField(record, unit_field, kUnitFieldSize);
  return record;
}

// to and bytes must be different vectors: growing to may move its storage while the loop is still
// reading bytes.
void Append(Bytes& to, const Bytes& bytes) {
  for (uint8_t byte : bytes)
    to.push_back(byte);  // g++ 12 -O3 sees overflows in insert that are none
}

// The order matters as well as the content: a channel's position here, not its number, selects its
// state in Telemetry. BUS VOLTS is at position 2, so frame 0 puts it above its limits.
const std::vector<Channel>& Channels() {
  static const std::vector<Channel> channels = {
      {0, "BATT A VOLTS", 0, 0.0625f, 0, 'V', 11.5f, 14.5f},
      {1, "BATT B VOLTS", 0, 0.0625f, 0, 'V', 11.5f, 14.5f},
      {2, "BUS VOLTS", 0, 0.0625f, 0, 'V', 11, 14.75f},
      {3, "SOLAR VOLTS", 0, 0.125f, 0, 'V', 0, 0},
      {4, "BATT A AMPS", -16, 0.125f, 0, 'A', -8, 10},
      {5, "BATT B AMPS", -16, 0.125f, 0, 'A', -8, 10},
      {6, "SOLAR AMPS", 0, 0.05f, 0, 'A', 0, 0},
      {7, "LOAD AMPS", 0, 0.02f, 0, 'A', 0, 3.5f},
      {8, "5V RAIL", 0, 0.025f, 0, 'V', 4.75f, 5.25f},
      {9, "3V3 RAIL", 0, 0.015f, 0, 'V', 3.135f, 3.465f},
      {10, "CHARGE STATE", 0, 0.5f, 0, '%', 20, 100},
      {11, "HEATER DUTY", 0, 0.5f, 0, '%', 0, 90},
      {12, "SPARE", 0, 0, 0, '-', 0, 0},
      {20, "BATT A TEMP", -40, 0.5f, 0, 'C', -10, 45},
      {21, "BATT B TEMP", -40, 0.5f, 0, 'C', -10, 45},
      {22, "PANEL TEMP", -60, 0.6f, -0.0004f, 'C', -40, 60},
      {23, "ENCLOSURE TEMP", -40, 0.5f, 0, 'C', -20, 50},
      {24, "CPU TEMP", -40, 0.5f, 0, 'C', -20, 70},
      {25, "AIR TEMP", -50, 0.4f, 0, 'C', -45, 45},
      {26, "MAST TEMP", -50, 0.4f, 0, 'C', 0, 0},
      {27, "RADIO TEMP", -40, 0.5f, 0, 'C', -20, 60},
      {28, "GROUND TEMP", -32, 0.25f, 0, 'C', -30, 30},
      {29, "WATER TEMP", -10, 0.2f, 0, 'C', 1, 35},
      {40, "BARO PRESSURE", 900, 0.5f, 0, 'h', 960, 1040},
      {41, "TANK PRESSURE", 0, 0.05f, 0, 'b', 2, 10},
      {42, "HUMIDITY", 0, 0.4f, 0, '%', 5, 95},
      {43, "WIND SPEED", 0, 0.25f, 0, 'k', 0, 50},
      {44, "RF POWER", 0, 0.1f, 0, 'W', 8, 12},
      {45, "RSSI", -130, 0.5f, 0, 'd', 0, 0},
      {46, "UPTIME DAYS", 0, 1, 0, 'd', 0, 0},
  };
  return channels;
}

// This order is also that of the readings within a recorded record and of the numbers in the
// channel list download, so the two agree.
const std::vector<int>& RecordedChannels() {
  static const std::vector<int> channels = {0, 1, 4, 20, 22, 40};
  return channels;
}

std::vector<int> RawsFor(const Channel& channel, Reading reading) {
  static const float margin = BlinkMargin();
  const statmon::ChannelCal cal = CalOf(channel);
  std::vector<int> raws;
  // raw is an int because a uint8_t could never exceed 255 and the loop would not end. BATT A
  // VOLTS in the normal state gives 184 (11.5 / 0.0625) to 232 (14.5 / 0.0625).
  for (int raw = 0; raw <= 255; ++raw) {
    const float value = statmon::CalibratedValue(cal, static_cast<uint8_t>(raw));
    // A channel without limits shows as a normal one.
    statmon::LimitState state = statmon::LimitStateOf(cal, value, margin);
    if (state == statmon::LimitState::kNone) state = statmon::LimitState::kNormal;
    if (state == reading) raws.push_back(raw);
  }
  return raws;
}

StationFrames::StationFrames(uint32_t seed) : random_(seed) {}

// A state the channel cannot reach falls back to normal, and 128 serves if normal is empty too.
// Both checks must precede the pick, since size() - 1 wraps round for an empty list. Without
// jitter, the 49 raws 184 to 232 give index 24, which is 208.
int StationFrames::RawOf(const Channel& channel, Reading reading, bool jitter) {
  std::vector<int> raws = RawsFor(channel, reading);
  if (raws.empty()) raws = RawsFor(channel, Reading::kNormal);
  if (raws.empty()) return 128;
  if (!jitter) return raws[raws.size() / 2];
  return raws[std::uniform_int_distribution<size_t>(0, raws.size() - 1)(random_)];
}

// n must not be negative, or the pattern index could be. The version pair goes last, with 13 in
// place of 12 when n is 4, 9, 14 and so on.
Bytes StationFrames::Telemetry(int64_t now, int n, bool jitter) {
  std::vector<std::pair<int, int>> pairs;
  int k = 0;
  for (const Channel& channel : Channels()) {
    const Reading reading = kPattern[(k++ + n) % kPatternLength];
    pairs.emplace_back(channel.number, RawOf(channel, reading, jitter));
  }
  const bool other_version = n % kOtherVersionEvery == kOtherVersionEvery - 1;
  pairs.emplace_back(kVersionChannel, kCalibrationVersion + (other_version ? 1 : 0));
  return FrameContent(2, TelemetryPayload(now, pairs));
}

// r counts down so that the oldest record comes first: now - 120, now - 60, now. The readings are
// drawn at random, so a call here also shifts the jitter of later telemetry.
Bytes StationFrames::RecordedData(int64_t now) {
  Bytes payload;
  for (int r = kRecordsPerFrame - 1; r >= 0; --r) {
    Bytes readings;
    for (int number : RecordedChannels())
      readings.push_back(static_cast<uint8_t>(RawOf(*Find(number), Reading::kNormal, true)));
    Append(payload, RecordedRecord(now - r * kSecondsBetweenRecords, kSetNumber, readings));
  }
  return FrameContent(8, payload);
}

Bytes StationFrames::CalibrationDownload() const {
  Bytes payload;
  for (int number : {0, 22, 40}) {
    const Channel& channel = *Find(number);
    // The table holds names without their colon, so it is added here; CalibrationRecord pads the
    // name and the one-letter unit to full width.
    Append(payload, CalibrationRecord(number, std::string(channel.name) + ":", channel.a0,
                                      channel.a1, channel.a2, std::string(1, channel.unit)));
  }
  return FrameContent(10, payload);
}

Bytes StationFrames::ChannelListDownload() const {
  Bytes payload = {static_cast<uint8_t>(kSetNumber)};
  for (int number : RecordedChannels()) payload.push_back(static_cast<uint8_t>(number));
  return FrameContent(11, payload);
}

Bytes StationFrames::Bulletin(int n) const { return TextFrame(1, OneOf(kBulletins, n)); }

Bytes StationFrames::Notice(int n) const { return TextFrame(6, OneOf(kNotices, n)); }

// Steps 0 and 7 are bulletins, 2 a notice, 5 recorded data, 9 and 11 the downloads, and the other
// six telemetry. Telemetry has its own counter so that its states advance by one per telemetry
// frame, whatever comes between. The second bulletin uses cycle + 1 and so differs from the first
// of the same round.
Bytes StationFrames::NextFrameContent(int64_t now) {
  const int step = step_++;
  const int cycle = step / 12;
  switch (step % 12) {
    case 0:
      return Bulletin(cycle);
    case 2:
      return Notice(cycle);
    case 5:
      return RecordedData(now);
    case 7:
      return Bulletin(cycle + 1);
    case 9:
      return CalibrationDownload();
    case 11:
      return ChannelListDownload();
    default:
      return Telemetry(now, telemetry_count_++, true);
  }
}

}  // namespace station
