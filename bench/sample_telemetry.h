// Telemetry frames of the sample station as the benchmarks use them: the first 20 defined
// channels of the sample tables, raw bytes at random, one frame a second from 5 January 2017,
// 09:07:00 UTC.
#ifndef BENCH_SAMPLE_TELEMETRY_H_
#define BENCH_SAMPLE_TELEMETRY_H_

#include <cstdint>
#include <random>

#include "tools/station_frames.h"

namespace bench {

inline constexpr int kSamplePairs = 20;

// Frame n: its content (header, type 2, time stamp, channel / raw-byte pairs).
station::Bytes SampleTelemetryFrame(uint32_t n, std::mt19937& random);

}  // namespace bench

#endif  // BENCH_SAMPLE_TELEMETRY_H_
