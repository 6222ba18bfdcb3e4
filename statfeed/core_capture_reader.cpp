// The feed's capture readers are the core's, each with buffers of its own, since a run
// follows several captures at once.
#include <vector>

#include "core/capture_reader.h"
#include "statfeed/capture_reader.h"

namespace statfeed {

namespace {

class ToTaker : public statmon::FrameSink {
 public:
  explicit ToTaker(FrameTaker& taker) : taker_(taker) {}
  bool Take(uint8_t* frame, int16_t length, int64_t end) override {
    return taker_.Take(frame, length, end);
  }
  bool TakeDamaged(uint8_t* frame, int16_t length, int64_t end) override {
    return taker_.Refuse(frame, length, end, "a pair that is not two hexadecimal digits");
  }

 private:
  FrameTaker& taker_;
};

struct Buffers {
  std::vector<uint8_t> raw = std::vector<uint8_t>(statmon::kRawBufferSize);
  std::vector<uint8_t> decoded = std::vector<uint8_t>(statmon::kDecodedBufferSize);
};

template <class Reader>
class CoreReader : public CaptureReader {
 public:
  CoreReader() : reader_({buffers_.raw.data(), buffers_.decoded.data()}) {}

  Result ReadOn(std::FILE* file, FrameTaker& taker) override {
    ToTaker sink(taker);
    switch (reader_.Read(file, sink)) {
      case statmon::kReadToEnd:
        return Result::kToEnd;
      case statmon::kReadStopped:
        return Result::kStopped;
      default:
        return Result::kFailed;
    }
  }

 private:
  Buffers buffers_;  // before the reader, which points into them
  Reader reader_;
};

}  // namespace

std::unique_ptr<CaptureReader> MakeCaptureReader(statmon::CaptureKind kind) {
  if (kind == statmon::CaptureKind::kTextLog)
    return std::make_unique<CoreReader<statmon::TextLogReader>>();
  return std::make_unique<CoreReader<statmon::BinaryCaptureReader>>();
}

}  // namespace statfeed
