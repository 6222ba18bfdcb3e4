// Writes the sample captures: DIR/DEMO.KSS, a binary KISS capture as the TNC delivers it, and
// DIR/DEMO.LOG, the text hex log of the same data frames. Between them they hold every frame
// type, the frames the dispatcher refuses, escapes, and (in the binary capture) the TNC's
// replies in front of the first frame, doubled FENDs and a frame for another TNC port. Their
// telemetry, recorded data and downloads are those of the sample station (samples/*.DAT).
// DIR/STATION.KSS is a longer run of the station's frames, ten seconds apart.
//
// Usage: make_captures DIR    (DIR is made if missing; existing samples are replaced)
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/capture_format.h"
#include "core/kiss.h"
#include "core/texts.h"
#include "platform/clock.h"
#include "tools/station_frames.h"

namespace {

using station::Bytes;

constexpr int64_t kStart = 1483607220;  // 5 January 2017, 09:07:00 UTC
constexpr int kSecondsApart = 2;

struct Sample {
  Bytes before;  // binary capture only: bytes ahead of the frame
  Bytes content;
};

class Builder {
 public:
  Builder& Text(uint8_t type, const std::string& text) {
    return Raw(station::TextFrame(type, text));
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

std::vector<Sample> DemoFrames() {
  const int64_t t = kStart;
  station::StationFrames station;
  return Builder()
      .Before({'c', 'm', 'd', ':', 'K', 'I', 'S', 'S', ' ', 'O', 'N', '\r', '\n'})
      .Text(1, "STATMON sample capture: bulletins, telemetry, configuration")
      .Text(6, "Replayed from DEMO; a key goes on after telemetry, ESC ends")
      .Raw(station.Telemetry(t, 0))
      .Text(3, "accepted, no action")
      .Before({0xC0})  // doubled FEND: the later one opens
      .Text(4, "accepted, no action")
      .Text(5, "accepted, no action")
      .Raw(station.RecordedData(t + 30))
      .Text(1, "Bytes C0 \xC0 and DB \xDB travel escaped")
      .Before({0xC0, 0x10, 'p', 'o', 'r', 't', ' ', '1', 0xC0})  // another TNC port: skipped
      .Raw(station.Telemetry(t + 60, 1))
      .Raw(station.CalibrationDownload())
      .Raw(station.ChannelListDownload())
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
      .Raw(station.Telemetry(t + 120, 4))
      .Text(6, "End of the sample capture")
      .Done();
}

// An hour of the station's stream.
std::vector<Sample> StationRun() {
  constexpr int kFrames = 360;
  constexpr int kRunSecondsApart = 10;
  station::StationFrames station;
  Builder builder;
  for (int i = 0; i < kFrames; ++i)
    builder.Raw(station.NextFrameContent(kStart + i * kRunSecondsApart));
  return builder.Done();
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
  const std::vector<Sample> demo = DemoFrames();
  const std::vector<Sample> run = StationRun();
  struct Output {
    const char* name;
    bool (*write)(const std::string&, const std::vector<Sample>&);
    const std::vector<Sample>& samples;
  };
  for (const Output& output :
       {Output{"DEMO.KSS", &WriteBinary, demo}, Output{"DEMO.LOG", &WriteText, demo},
        Output{"STATION.KSS", &WriteBinary, run}}) {
    const std::string path = (dir / output.name).string();
    if (!output.write(path, output.samples)) {
      std::perror(path.c_str());
      return 1;
    }
  }
  return 0;
}
