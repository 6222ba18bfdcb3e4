// statfeed's decoding of a capture's frames into points: any frames, each given as two bytes of
// length (little-endian, at most 16383) and its bytes, against small tables of three channels.
// Checked: every reading names a channel the sinks were told of, with the value its
// calibration gives its raw byte (until a calibration download may have changed it); nothing
// reaches the sinks from a refused frame; positions never go back; no two bulletins of the capture
// share a stamp, and none holds a zero byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/texts.h"
#include "fuzz/expect.h"
#include "statfeed/capture_decoder.h"
#include "statfeed/run_tables.h"

namespace {

using statfeed::Channel;
using statfeed::Reading;
using statfeed::SourcePosition;

// BATT VOLTS = raw / 16, PANEL TEMP = raw / 2 - 40, HUMIDITY = raw / 2; channels 0 and 1 listed.
const statfeed::FrameDecoderMaker* TheMaker() {
  static const statfeed::FrameDecoderMaker* maker = [] {
    statmon::DescrambleTextBlock();
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("capture_decoder_fuzz." + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "EQUATION.DAT") << "255 VERSION: 7 \n"
                                        << "0 BATT VOLTS:     0 0.0625 0 V\n"
                                        << "1 PANEL TEMP:     -40 0.5 0 C\n"
                                        << "2 HUMIDITY:       0 0.5 0 %\n";
    std::ofstream(dir / "LIMITS.DAT") << "0 11.5 14.5\n1 -10 45\n";
    std::ofstream(dir / "CHANNELS.DAT") << "3\n0 1\n";
    statfeed::Options options;
    options.tables_dir = dir.string();
    statfeed::RunTables tables;
    std::string error;
    fuzz::Expect(tables.Load(options, &error) == 0, "the tables load");
    std::filesystem::remove_all(dir);
    return new statfeed::CaptureDecoderMaker(tables);
  }();
  return maker;
}

class CheckingSink : public statfeed::PointSink {
 public:
  int TablesChanged(const Channel* defined, int count) override {
    defined_ = defined;
    count_ = count;
    return 0;
  }
  int Telemetry(int64_t, const Reading* readings, int count, SourcePosition at) override {
    Check(readings, count, at);
    return 0;
  }
  int Recorded(int64_t, int, const Reading* readings, int count, SourcePosition at) override {
    Check(readings, count, at);
    return 0;
  }
  int Bulletin(statfeed::TextLine, std::string_view text, int64_t stamp_ns,
               SourcePosition at) override {
    Took(at);
    fuzz::Expect(text.find('\0') == std::string_view::npos, "a bulletin holds no zero byte");
    fuzz::Expect(stamps_.insert(stamp_ns).second, "no two bulletins share a stamp");
    return 0;
  }
  int Calibration(int received, int local, int64_t, SourcePosition at) override {
    Took(at);
    fuzz::Expect(received >= 0 && received <= 255 && local == 7, "versions as sent and as read");
    return 0;
  }
  int Flush() override { return 0; }
  int Close() override { return 0; }

  int64_t taken_at = -1;     // the last position a call came with
  bool start_up_cal = true;  // no calibration download yet: the values are the tables'

 private:
  void Took(SourcePosition at) {
    fuzz::Expect(at.offset >= taken_at, "positions never go back");
    taken_at = at.offset;
  }
  void Check(const Reading* readings, int count, SourcePosition at) {
    Took(at);
    for (int i = 0; i < count; ++i) {
      const Reading& reading = readings[i];
      fuzz::Expect(reading.channel >= defined_ && reading.channel < defined_ + count_,
                   "a reading names a channel the sinks know");
      if (!start_up_cal) continue;
      const float x = reading.raw;
      const float expected = reading.channel->number == 0   ? x / 16
                             : reading.channel->number == 1 ? x / 2 - 40
                                                            : x / 2;
      fuzz::Expect(reading.value == expected, "the value of the raw byte");
    }
  }

  const Channel* defined_ = nullptr;
  int count_ = 0;
  std::set<int64_t> stamps_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::unique_ptr<statfeed::FrameDecoder> decoder = TheMaker()->Make();
  CheckingSink sink;
  fuzz::Expect(decoder->Begin(sink) == 0, "the start-up tables go to the sinks");
  std::vector<uint8_t> frame;
  int64_t end = 0;
  for (size_t at = 0; at + 2 <= size;) {
    const size_t length = std::min<size_t>((data[at] | data[at + 1] << 8) & 0x3FFF, size - at - 2);
    frame.assign(data + at + 2, data + at + 2 + length);
    frame.push_back(0);  // room for the byte past the frame
    at += 2 + length;
    end += static_cast<int64_t>(2 + length);
    const int64_t before = sink.taken_at;
    if (length > 4 && frame[4] == 10) sink.start_up_cal = false;
    std::string why;
    const statfeed::FrameDecoder::Outcome outcome =
        decoder->Frame(frame.data(), static_cast<int>(length), {0, end}, sink, &why);
    fuzz::Expect(outcome != statfeed::FrameDecoder::Outcome::kSinkFailed, "no sink failed");
    if (outcome == statfeed::FrameDecoder::Outcome::kRejected) {
      fuzz::Expect(!why.empty(), "a refused frame says why");
      fuzz::Expect(sink.taken_at == before, "nothing of a refused frame reaches the sinks");
    }
  }
  fuzz::Expect(decoder->End(sink) == 0, "the end goes to the sinks");
  return 0;
}
