// Start-up: the real statmon started in a pty of 80 x 25, with the sample tables in its working
// directory, until the last line of its title screen has arrived; the median of several runs.
// The same pty running `true` to its end is the anchor: what starting any program in a pty
// costs. Each monitor is then ended with SIGTERM. The "figure:" line carries the result for
// the report of tools/run-bench.
//
// Usage: startup_bench [runs, at least 3, default 9]
// Exit status: 0, or 1 when a run fails (the title never arrives within 5 s).
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "core/texts.h"
#include "statmon/test_support.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kTimeoutMs = 5000;

// What the terminal shows of text, near enough: escape sequences and blanks left out (the
// renderer moves the cursor over cells that stay blank instead of writing them).
std::string Visible(const std::string& bytes) {
  std::string text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\x1b') {
      if (i + 1 < bytes.size() && bytes[i + 1] == '[') {
        i += 2;
        while (i < bytes.size() && (bytes[i] < 0x40 || bytes[i] > 0x7E)) ++i;
      } else {
        ++i;
      }
    } else if (bytes[i] != ' ') {
      text += bytes[i];
    }
  }
  return text;
}

// True when pid has ended within timeout_ms (its pty closes a little before it does).
bool Reaped(pid_t pid, int timeout_ms) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (waitpid(pid, nullptr, WNOHANG) != pid) {
    if (Clock::now() > deadline) return false;
    usleep(1000);
  }
  return true;
}

// Seconds from the start of program in a new pty until its output shows marker (or, for an
// empty marker, until it ends); -1 when that takes longer than kTimeoutMs.
double TimeToText(const fs::path& dir, const std::vector<std::string>& program,
                  const std::string& marker) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  const Clock::time_point start = Clock::now();
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return -1;
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    std::vector<char*> argv;
    for (const std::string& arg : program) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  std::string output;
  double seconds = -1;
  const Clock::time_point deadline = start + std::chrono::milliseconds(kTimeoutMs);
  for (Clock::time_point now; (now = Clock::now()) < deadline;) {
    pollfd in{master, POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    if (poll(&in, 1, static_cast<int>(left.count()) + 1) <= 0) break;
    char buffer[4096];
    const ssize_t n = read(master, buffer, sizeof buffer);
    const bool ended = n <= 0;  // EIO once the program has ended
    if (!ended) output.append(buffer, static_cast<size_t>(n));
    if ((marker.empty() && ended) ||
        (!marker.empty() && Visible(output).find(marker) != std::string::npos)) {
      seconds = std::chrono::duration<double>(Clock::now() - start).count();
      break;
    }
    if (ended) break;
  }
  kill(pid, SIGTERM);
  // What it writes as it ends, until it has ended; a monitor that does not end is killed.
  pollfd in{master, POLLIN, 0};
  char drain[4096];
  while (poll(&in, 1, kTimeoutMs) > 0 && read(master, drain, sizeof drain) > 0) {
  }
  if (!Reaped(pid, kTimeoutMs)) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    seconds = -1;
  }
  close(master);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 9;
  statmon::testing::TempDir temp;
  if (temp.path().empty() || runs < 3) {
    std::fprintf(stderr, "usage: startup_bench [runs, at least 3]\n");
    return 1;
  }
  for (const char* table : {"EQUATION.DAT", "LIMITS.DAT", "CHANNELS.DAT"})
    fs::copy_file(fs::path(SAMPLES_DIR) / table, fs::path(temp.path()) / table);
  statmon::DescrambleTextBlock();
  const std::string last_title_line = Visible(statmon::Text(statmon::txt::kTitleLine10));

  // A first run of each, not counted, brings the programs into the page cache.
  TimeToText(temp.path(), {STATMON_BINARY}, last_title_line);
  TimeToText(temp.path(), {"true"}, "");
  std::vector<double> monitor, anchor;
  for (int run = 1; run <= runs; ++run) {
    const double took = TimeToText(temp.path(), {STATMON_BINARY}, last_title_line);
    const double baseline = TimeToText(temp.path(), {"true"}, "");
    if (took < 0 || baseline < 0) {
      std::fprintf(stderr, "run %d: %s did not show in time\n", run,
                   took < 0 ? "the title screen" : "the end of true");
      return 1;
    }
    std::printf("run %d: statmon to its title screen %.2f ms, true %.2f ms\n", run, took * 1e3,
                baseline * 1e3);
    monitor.push_back(took);
    anchor.push_back(baseline);
  }
  const double median = bench::Median(monitor);
  const double anchor_median = bench::Median(anchor);
  std::printf("median of %d: statmon %.2f ms, true %.2f ms\n", runs, median * 1e3,
              anchor_median * 1e3);
  bench::PrintFigure({bench::Format("start-up to title screen, median of %d", runs),
                      bench::Format("%.1f ms", median * 1e3),
                      bench::Format("true %.1f ms", anchor_median * 1e3),
                      bench::Format("%.1f", median / anchor_median)});
  return 0;
}
