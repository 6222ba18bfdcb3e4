// Telemetry frames of the sample station as the benchmarks use them: the first 20 defined
// channels of the sample tables, raw bytes at random, one frame a second from 5 January 2017,
// 09:07:00 UTC.
#ifndef BENCH_SAMPLE_TELEMETRY_H_
#define BENCH_SAMPLE_TELEMETRY_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>

#include "tools/station_frames.h"

namespace bench {

inline constexpr int kSamplePairs = 20;

// Frame n: its content (header, type 2, time stamp, channel / raw-byte pairs).
station::Bytes SampleTelemetryFrame(uint32_t n, std::mt19937& random);

// Frame n as a binary capture holds it: KISS-framed.
std::string SampleKissFrame(uint32_t n, std::mt19937& random);

// Writes frames 0, 1, ... (raw bytes from seed) to a new binary capture at path until the next
// would take it past target bytes; the number of frames.
size_t WriteSampleCapture(const std::filesystem::path& path, size_t target, uint32_t seed);

}  // namespace bench

#endif  // BENCH_SAMPLE_TELEMETRY_H_
