// Converts a generated text hex log of random frames with the built hexpack and, side by side,
// turns the same hexadecimal digits (without time texts and line ends) into bytes with
// `xxd -r -p`, and reads the log with `cat`. Prints the best of several runs and the ratios,
// and checks that both tools produced the same bytes.
//
// Usage: hexpack_bench [MiB of log, default 256] [runs, default 3]
// Exit status: 0 when the goal (at least 3 times as fast as xxd) is met, 1 when the outputs
// differ or a tool fails, 2 when the goal is missed.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr double kGoal = 3.0;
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

// Frames as live reception logs them: header 00 00 00 03, a type, a random payload.
Generated WriteLogs(const fs::path& log_path, const fs::path& hex_path, size_t target_bytes) {
  std::ofstream log(log_path, std::ios::binary);
  std::ofstream hex(hex_path, std::ios::binary);
  std::mt19937_64 random(20240612);
  std::uniform_int_distribution<int> length(6, 250);
  std::uniform_int_distribution<int> byte(0, 255);
  Generated sizes;
  std::time_t time = 1'000'000'000;
  std::string line;
  std::string digits;
  while (sizes.log_bytes < target_bytes) {
    std::tm parts{};
    gmtime_r(&time, &parts);
    ++time;
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "[%a %b %d %H:%M:%S %Y]", &parts);
    digits = "00000003";
    const int size = length(random);
    for (int i = 4; i < size; ++i) {
      const int value = byte(random);
      digits += kDigits[value >> 4];
      digits += kDigits[value & 15];
    }
    line = stamp + digits + "\r\n";
    log.write(line.data(), static_cast<std::streamsize>(line.size()));
    hex.write(digits.data(), static_cast<std::streamsize>(digits.size()));
    sizes.log_bytes += line.size();
    sizes.hex_bytes += digits.size();
    ++sizes.frames;
  }
  return sizes;
}

// Runs argv in `dir` with stdin from /dev/null and stdout to `out`; seconds, or -1 on failure.
double TimeRun(const fs::path& dir, const std::vector<std::string>& args, const char* out) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int sink = open(out, O_WRONLY);
    if (chdir(dir.c_str()) != 0 || in < 0 || sink < 0) _exit(126);
    dup2(in, 0);
    dup2(sink, 1);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? took.count() : -1;
}

// The frame contents of a KISS capture, unescaped and run together.
std::string Unframe(const fs::path& capture) {
  std::ifstream in(capture, std::ios::binary);
  const std::string framed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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
  std::ifstream in(binary, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return !bytes.empty() && Unframe(capture) == bytes;
}

double MiB(size_t bytes) { return static_cast<double>(bytes) / (1 << 20); }

}  // namespace

int main(int argc, char** argv) {
  const size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  TempDir dir;
  if (dir.path().empty() || mib == 0 || runs < 1) {
    std::fprintf(stderr, "usage: hexpack_bench [MiB] [runs]\n");
    return 1;
  }
  const Generated sizes = WriteLogs(dir.path() / "x.log", dir.path() / "x.hex", mib << 20);
  std::printf("log: %.1f MiB, %zu frames; hex digits for xxd: %.1f MiB\n", MiB(sizes.log_bytes),
              sizes.frames, MiB(sizes.hex_bytes));

  const std::vector<std::string> hexpack = {HEXPACK_BINARY, "x.log"};
  const std::vector<std::string> xxd = {"xxd", "-r", "-p", "x.hex", "x.bin"};
  const std::vector<std::string> cat = {"cat", "x.log"};
  TimeRun(dir.path(), cat, "/dev/null");  // the page cache holds both inputs from here on
  TimeRun(dir.path(), {"cat", "x.hex"}, "/dev/null");
  double best_hexpack = 1e9, best_xxd = 1e9, best_cat = 1e9;
  for (int run = 0; run < runs; ++run) {
    const double times[] = {TimeRun(dir.path(), hexpack, "/dev/null"),
                            TimeRun(dir.path(), xxd, "/dev/null"),
                            TimeRun(dir.path(), cat, "/dev/null")};
    if (*std::min_element(std::begin(times), std::end(times)) < 0) {
      std::fprintf(stderr, "a tool failed in run %d\n", run + 1);
      return 1;
    }
    std::printf("run %d: hexpack %.3f s, xxd %.3f s, cat %.3f s\n", run + 1, times[0], times[1],
                times[2]);
    best_hexpack = std::min(best_hexpack, times[0]);
    best_xxd = std::min(best_xxd, times[1]);
    best_cat = std::min(best_cat, times[2]);
  }
  const bool same = SameBytes(dir.path() / "x.kss", dir.path() / "x.bin");
  std::printf("best of %d: hexpack %.3f s (%.0f MiB/s of log), xxd -r -p %.3f s, cat %.3f s\n",
              runs, best_hexpack, MiB(sizes.log_bytes) / best_hexpack, best_xxd, best_cat);
  std::printf("xxd time / hexpack time: %.2f (goal: at least %.1f)\n", best_xxd / best_hexpack,
              kGoal);
  std::printf("hexpack time / cat time: %.2f\n", best_hexpack / best_cat);
  std::printf("hexpack frames hold the bytes xxd wrote: %s\n", same ? "yes" : "NO");
  if (!same) return 1;
  return best_xxd / best_hexpack >= kGoal ? 0 : 2;
}
