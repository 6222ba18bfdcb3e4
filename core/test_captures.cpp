/*
 * Builds capture contents for tests and runs the capture readers over them. Frame makes the
 * content, and Framed or LogLine wraps it as binary or text capture; ReadFrames passes the bytes
 * through the matching reader into a KeepingSink, whose copies of the frames outlast the local
 * buffers.
 */
#include "core/test_captures.h"

#include <cstdio>

#include "core/capture_reader.h"
#include "core/kiss.h"
#include "core/test_files.h"

namespace statmon::testing {

namespace {

class KeepingSink : public FrameSink {
 public:
  explicit KeepingSink(size_t stop_at) : stop_at_(stop_at) {}
  bool Take(uint8_t* frame, int16_t length, int64_t) override {
    frames.emplace_back(frame, frame + length);
    // The size is at least 1 here, so a stop_at_ of 0 never matches and the reading goes on.
    return frames.size() != stop_at_;
  }
  Frames frames;

 private:
  size_t stop_at_;
};

}  // namespace

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::string String(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

Bytes Frame(uint8_t type, const std::string& payload) {
  Bytes frame = {0x00, 0x00, 0x00, 0x03, type};
  return frame + Bytes(payload.begin(), payload.end());
}

Bytes Framed(const Bytes& content) {
  // Sized by KissFramedSize before the framing, then cut to the length KissFrame reports.
  Bytes framed(static_cast<size_t>(KissFramedSize(static_cast<int>(content.size()))));
  framed.resize(static_cast<size_t>(
      KissFrame(framed.data(), content.data(), static_cast<int>(content.size()))));
  return framed;
}

std::string LogLine(const Bytes& content) {
  std::string line = "[Thu Jan 05 09:07:00 2017]";
  // Room for a blank, two hex digits and the closing zero.
  char pair[4];
  for (uint8_t byte : content) {
    std::snprintf(pair, sizeof pair, " %02X", byte);
    line += pair;
  }
  return line + "\r\n";
}

Frames ReadFrames(CaptureKind kind, const std::string& bytes, int* result, size_t stop_at) {
  std::vector<uint8_t> raw(kRawBufferSize), decoded(kDecodedBufferSize);
  const CaptureBuffers buffers{raw.data(), decoded.data()};
  MemoryFile file(bytes);
  KeepingSink sink(stop_at);
  int read = 0;
  if (kind == CaptureKind::kBinary) {
    BinaryCaptureReader reader(buffers);
    read = reader.Read(file.get(), sink);
  } else {
    TextLogReader reader(buffers);
    read = reader.Read(file.get(), sink);
  }
  if (result != nullptr) *result = read;
  return sink.frames;
}

}  // namespace statmon::testing
