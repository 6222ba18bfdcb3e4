// Converts a generated text hex log of random frames, in the monitor's own line format, with
// the built hexpack and, side by side in the same run, turns the same hexadecimal digits alone
// (no time texts, blanks or line ends) into bytes with `xxd -r -p`; `cat` of the log is shown
// for scale. Prints every run, the medians and the ratio, and checks that the frames hexpack
// wrote hold exactly the bytes xxd wrote.
//
// Usage: hexpack_bench [MiB of log, default 256] [runs, at least 3, default 7]
// The line starting "figure:" carries the result for the report of tools/run-bench.
// Exit status: 0 when the goal (at least 12 times as fast as xxd) is met, 1 when the outputs
// differ or a tool fails, 2 when the goal is missed.
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"

namespace {

namespace fs = std::filesystem;

constexpr double kGoal = 12.0;
constexpr int kMinRuns = 3;
// A run of hexpack takes a twentieth of xxd's, so a busy moment of the machine moves it most:
// the median of more runs keeps one such moment from being the figure.
constexpr int kDefaultRuns = 7;
constexpr char kDigits[] = "0123456789ABCDEF";

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "hexpack-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

struct Generated {
  size_t log_bytes = 0;
  size_t hex_bytes = 0;
  size_t frames = 0;
};

// The monitor's text-log line: "[", the 24-character time text, "]", " %02X" per byte, CR LF.
std::string LogLine(std::time_t time, const std::vector<uint8_t>& content) {
  std::tm parts{};
  gmtime_r(&time, &parts);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "[%a %b %d %H:%M:%S %Y]", &parts);
  std::string line = stamp;
  for (const uint8_t byte : content) {
    line += ' ';
    line += kDigits[byte >> 4];
    line += kDigits[byte & 15];
  }
  return line + "\r\n";
}

std::string HexDigits(const std::vector<uint8_t>& content) {
  std::string digits;
  for (const uint8_t byte : content) {
    digits += kDigits[byte >> 4];
    digits += kDigits[byte & 15];
  }
  return digits;
}

// Frames as live reception logs them: header 00 00 00 03, a type, a random payload.
Generated WriteLogs(const fs::path& log_path, const fs::path& hex_path, size_t target_bytes) {
  std::ofstream log(log_path, std::ios::binary);
  std::ofstream hex(hex_path, std::ios::binary);
  std::mt19937_64 random(20240612);
  std::uniform_int_distribution<int> length(6, 250);
  std::uniform_int_distribution<int> byte(0, 255);
  Generated sizes;
  std::time_t time = 1'000'000'000;
  std::vector<uint8_t> content;
  while (sizes.log_bytes < target_bytes) {
    content.assign({0x00, 0x00, 0x00, 0x03});
    const int size = length(random);
    while (static_cast<int>(content.size()) < size) content.push_back(byte(random));
    const std::string line = LogLine(time++, content);
    const std::string digits = HexDigits(content);
    log.write(line.data(), static_cast<std::streamsize>(line.size()));
    hex.write(digits.data(), static_cast<std::streamsize>(digits.size()));
    sizes.log_bytes += line.size();
    sizes.hex_bytes += digits.size();
    ++sizes.frames;
  }
  return sizes;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The frame contents of a KISS capture, unescaped and run together.
std::string Unframe(const std::string& framed) {
  std::string content;
  content.reserve(framed.size());
  bool opened = false;
  for (size_t i = 0; i < framed.size(); ++i) {
    const auto byte = static_cast<unsigned char>(framed[i]);
    if (byte == 0xC0) {
      opened = !opened;
      if (opened) ++i;  // the command byte
    } else if (byte == 0xDB && i + 1 < framed.size()) {
      content += static_cast<unsigned char>(framed[++i]) == 0xDD ? '\xDB' : '\xC0';
    } else {
      content += framed[i];
    }
  }
  return content;
}

bool SameBytes(const fs::path& capture, const fs::path& binary) {
  const std::string bytes = ReadAll(binary);
  return !bytes.empty() && Unframe(ReadAll(capture)) == bytes;
}

double MiB(size_t bytes) { return static_cast<double>(bytes) / (1 << 20); }

struct Tool {
  const char* name;
  std::vector<std::string> args;
  const char* output;  // in the directory; nullptr for none
  std::vector<double> times;
};

}  // namespace

int main(int argc, char** argv) {
  const size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
  const int runs = argc > 2 ? std::atoi(argv[2]) : kDefaultRuns;
  TempDir dir;
  if (dir.path().empty() || mib == 0 || runs < kMinRuns) {
    std::fprintf(stderr, "usage: hexpack_bench [MiB] [runs, at least %d]\n", kMinRuns);
    return 1;
  }
  const Generated sizes = WriteLogs(dir.path() / "x.log", dir.path() / "x.hex", mib << 20);
  std::printf("log: %.1f MiB, %zu frames; hex digits alone for xxd: %.1f MiB\n",
              MiB(sizes.log_bytes), sizes.frames, MiB(sizes.hex_bytes));

  Tool tools[] = {{"hexpack", {HEXPACK_BINARY, "x.log"}, "x.kss", {}},
                  {"xxd -r -p", {"xxd", "-r", "-p", "x.hex", "x.bin"}, "x.bin", {}},
                  {"cat", {"cat", "x.log"}, nullptr, {}}};
  // The page cache holds both inputs from here on.
  bench::TimeRun(dir.path(), {"cat", "x.log"});
  bench::TimeRun(dir.path(), {"cat", "x.hex"});
  for (int run = 1; run <= runs; ++run) {
    std::printf("run %d:", run);
    for (Tool& tool : tools) {
      const double took = bench::TimeRun(dir.path(), tool.args, tool.output);
      if (took < 0) {
        std::fprintf(stderr, "\n%s failed in run %d\n", tool.name, run);
        return 1;
      }
      tool.times.push_back(took);
      std::printf(" %s %.3f s", tool.name, took);
    }
    std::printf("\n");
  }
  const double hexpack = bench::Median(tools[0].times);
  const double xxd = bench::Median(tools[1].times);
  const double cat = bench::Median(tools[2].times);
  const double ratio = xxd / hexpack;
  const bool same = SameBytes(dir.path() / "x.kss", dir.path() / "x.bin");
  std::printf("median of %d: hexpack %.3f s (%.0f MiB/s of log), xxd -r -p %.3f s, cat %.3f s\n",
              runs, hexpack, MiB(sizes.log_bytes) / hexpack, xxd, cat);
  std::printf("hexpack frames hold the bytes xxd wrote: %s\n", same ? "yes" : "NO");
  bench::PrintFigure({bench::Format("hexpack, %.0f MiB log to capture", MiB(sizes.log_bytes)),
                      bench::Format("%.3f s", hexpack), bench::Format("xxd -r -p %.3f s", xxd),
                      bench::Format("%.2f", ratio), bench::Format("at least %.0f", kGoal),
                      bench::Judge(same && ratio >= kGoal)});
  if (!same) return 1;
  return ratio >= kGoal ? 0 : 2;
}
