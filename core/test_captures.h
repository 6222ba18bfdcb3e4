// Captures for tests: frames, framed and logged as the monitor writes them, and what the
// capture readers make of them.
#ifndef CORE_TEST_CAPTURES_H_
#define CORE_TEST_CAPTURES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/capture_format.h"

namespace statmon::testing {

using Bytes = std::vector<uint8_t>;
using Frames = std::vector<Bytes>;

Bytes operator+(Bytes a, const Bytes& b);
std::string String(const Bytes& bytes);

// A frame with a good header: 00 00 00 03, type, payload.
Bytes Frame(uint8_t type, const std::string& payload);
// content as one KISS data frame.
Bytes Framed(const Bytes& content);
// content as a text-log line stamped Thu Jan 05 09:07:00 2017.
std::string LogLine(const Bytes& content);

// The frames a reader of kind hands on for bytes, read at once from their start; its result
// in *result, stopped at the frame numbered stop_at (from 1, 0: never).
Frames ReadFrames(CaptureKind kind, const std::string& bytes, int* result = nullptr,
                  size_t stop_at = 0);
inline Frames ReadBinary(const std::string& capture, int* result = nullptr, size_t stop_at = 0) {
  return ReadFrames(CaptureKind::kBinary, capture, result, stop_at);
}
inline Frames ReadText(const std::string& log, int* result = nullptr, size_t stop_at = 0) {
  return ReadFrames(CaptureKind::kTextLog, log, result, stop_at);
}

}  // namespace statmon::testing

#endif  // CORE_TEST_CAPTURES_H_
