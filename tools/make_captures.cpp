// Writes the sample captures: DIR/DEMO.KSS, a binary KISS capture as the TNC delivers it, and
// DIR/DEMO.LOG, the text hex log of the same data frames. Between them they hold every frame
// type, the frames the dispatcher refuses, escapes, and (in the binary capture) the TNC's
// replies in front of the first frame, doubled FENDs and a frame for another TNC port.
//
// Usage: make_captures DIR    (DIR is made if missing; existing samples are replaced)
#include <bit>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "statmon/capture.h"
#include "statmon/kiss.h"
#include "statmon/texts.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int64_t kStart = 1483607220;  // 5 January 2017, 09:07:00 UTC
constexpr int kSecondsApart = 2;

struct Sample {
  Bytes before;  // binary capture only: bytes ahead of the frame
  Bytes content;
};

class Builder {
 public:
  Builder& Frame(uint8_t type, const Bytes& payload) {
    Bytes content = {0x00, 0x00, 0x00, 0x03, type};
    content.insert(content.end(), payload.begin(), payload.end());
    return Raw(content);
  }
  Builder& Text(uint8_t type, const std::string& text) {
    return Frame(type, Bytes(text.begin(), text.end()));
  }
  Builder& Raw(const Bytes& content) {
    samples_.push_back({pending_, content});
    pending_.clear();
    return *this;
  }
  // Goes into the binary capture ahead of the next frame.
  Builder& Before(const Bytes& bytes) {
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  std::vector<Sample> Done() { return samples_; }

 private:
  std::vector<Sample> samples_;
  Bytes pending_;
};

void PutLittleEndian(Bytes& bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Time stamp, then channel / raw-byte pairs; channel 255 carries the calibration version.
Bytes Telemetry(int64_t time, const std::vector<std::pair<int, int>>& pairs) {
  Bytes payload;
  PutLittleEndian(payload, static_cast<uint32_t>(time));
  for (auto [channel, raw] : pairs) {
    payload.push_back(static_cast<uint8_t>(channel));
    payload.push_back(static_cast<uint8_t>(raw));
  }
  return payload;
}

// One record: time stamp, set number, one raw byte per listed channel.
Bytes RecordedData(int64_t time, int set, const Bytes& readings) {
  Bytes payload;
  PutLittleEndian(payload, static_cast<uint32_t>(time));
  payload.push_back(static_cast<uint8_t>(set));
  payload.insert(payload.end(), readings.begin(), readings.end());
  return payload;
}

// One 34-byte calibration record: channel, 15-character name field, a0, a1, a2, unit field.
Bytes Calibration(int channel, const std::string& name15, float a0, float a1, float a2,
                  const std::string& unit6) {
  Bytes record = {static_cast<uint8_t>(channel)};
  record.insert(record.end(), name15.begin(), name15.begin() + 15);
  for (float a : {a0, a1, a2}) PutLittleEndian(record, std::bit_cast<uint32_t>(a));
  record.insert(record.end(), unit6.begin(), unit6.begin() + 6);
  return record;
}

std::vector<Sample> DemoFrames() {
  const int64_t t = kStart;
  Bytes calibration = Calibration(0, "BATTERY VOLTS: ", 0.0f, 0.1f, 0.0f, "V     ");
  const Bytes second = Calibration(1, "PANEL TEMP:    ", -40.0f, 0.5f, 0.0f, "C     ");
  calibration.insert(calibration.end(), second.begin(), second.end());
  return Builder()
      .Before({'c', 'm', 'd', ':', 'K', 'I', 'S', 'S', ' ', 'O', 'N', '\r', '\n'})
      .Text(1, "STATMON sample capture: bulletins, telemetry, configuration")
      .Text(6, "Replayed from DEMO; a key goes on after telemetry, ESC ends")
      .Frame(2, Telemetry(t, {{0, 120}, {1, 130}, {2, 200}, {255, 3}}))
      .Text(3, "accepted, no action")
      .Before({0xC0})  // doubled FEND: the later one opens
      .Text(4, "accepted, no action")
      .Text(5, "accepted, no action")
      .Frame(8, RecordedData(t + 30, 1, {120, 130, 200}))
      .Text(1, "Bytes C0 \xC0 and DB \xDB travel escaped")
      .Before({0xC0, 0x10, 'p', 'o', 'r', 't', ' ', '1', 0xC0})  // another TNC port: skipped
      .Frame(2, Telemetry(t + 60, {{0, 95}, {1, 250}, {2, 10}, {255, 3}}))
      .Frame(10, calibration)
      .Frame(11, {2, 0, 1, 2})
      // Refused by the dispatcher: unknown types, too short, wrong header.
      .Text(0, "type 0")
      .Text(7, "type 7")
      .Text(9, "type 9")
      .Text(12, "type 12")
      .Text(255, "type 255")
      .Raw({0x00, 0x00, 0x00, 0x03, 0x01})
      .Raw({0x00, 0x00, 0x01, 0x03, 0x01, 'X'})
      .Raw({})
      .Text(6, "Short")
      .Text(1, "A bulletin longer than the 68 characters that a text line shows, cut there")
      .Frame(2, Telemetry(t + 120, {{0, 140}, {1, 100}, {2, 255}, {255, 4}}))
      .Text(6, "End of the sample capture")
      .Done();
}

bool WriteBinary(const std::string& path, const std::vector<Sample>& samples) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool written = true;
  for (const Sample& sample : samples) {
    Bytes framed(
        static_cast<size_t>(statmon::KissFramedSize(static_cast<int>(sample.content.size()))));
    framed.resize(static_cast<size_t>(statmon::KissFrame(framed.data(), sample.content.data(),
                                                         static_cast<int>(sample.content.size()))));
    if (!sample.before.empty())
      written = written && std::fwrite(sample.before.data(), 1, sample.before.size(), file) ==
                               sample.before.size();
    written = written && std::fwrite(framed.data(), 1, framed.size(), file) == framed.size();
  }
  return std::fclose(file) == 0 && written;
}

bool WriteText(const std::string& path, const std::vector<Sample>& samples) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool written = true;
  int64_t time = kStart;
  for (const Sample& sample : samples) {
    written = written && statmon::PutTextLogLine(file, time, sample.content.data(),
                                                 static_cast<int>(sample.content.size())) == 0;
    time += kSecondsApart;
  }
  return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_captures DIR\n");
    return 2;
  }
  statmon::DescrambleTextBlock();
  platform::SetTimeZone(statmon::Text(statmon::txt::kTimeZoneAssignment));
  const std::filesystem::path dir = argv[1];
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  const std::vector<Sample> samples = DemoFrames();
  for (const auto& [name, write] :
       {std::pair{"DEMO.KSS", &WriteBinary}, std::pair{"DEMO.LOG", &WriteText}}) {
    const std::string path = (dir / name).string();
    if (!write(path, samples)) {
      std::perror(path.c_str());
      return 1;
    }
  }
  return 0;
}
