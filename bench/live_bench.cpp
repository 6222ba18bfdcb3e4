// Live reception of the real statmon against the real TNC simulator at 19200 bit/s, frames
// back to back, for 30 s: the binary capture must hold every byte the simulator sent (as
// whole pieces, the set-up replies in front), and the monitor's processor time over the run is
// read from /proc. Then the same monitor on a line that stays quiet, for its idle cost.
//
// Usage: live_bench [seconds with frames, default 30] [seconds idle, default 10]
// The "figure:" lines carry the results for the report of tools/run-bench.
// Exit status: 0 when every goal is met, 1 when a run fails, 2 when a goal is missed.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/monitor_process.h"
#include "tests/e2e/live_pieces.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using bench::Child;
using bench::Monitor;

constexpr double kBusyGoalPercent = 0.3;
constexpr double kIdleGoalPercent = 0.5;
constexpr double kLineRate = 1920;  // bytes/s at 19200 bit/s, 10 bits a byte

// The size of a file the simulator writes as it sends; 0 while it is not there.
size_t SizeOf(const fs::path& path) {
  std::error_code error;
  const auto size = fs::file_size(path, error);
  return error ? 0 : static_cast<size_t>(size);
}

// The first line the simulator prints: the pty's path.
std::string ReadLine(int fd) {
  std::string line;
  char c;
  while (read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  const double busy_seconds = argc > 1 ? std::atof(argv[1]) : 30;
  const double idle_seconds = argc > 2 ? std::atof(argv[2]) : 10;
  const fs::path bin = fs::path(STATMON_BINARY).parent_path();
  char pattern[] = "/tmp/live-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const fs::path dir = pattern;
  bench::SetUpMonitorDirectory(dir / "busy");
  bench::SetUpMonitorDirectory(dir / "idle");

  // With frames: the simulator back to back at 19200 bit/s, stopped before the monitor is,
  // so that everything it sent has had time to arrive.
  int line_pipe[2];
  if (pipe(line_pipe) != 0) return 1;
  Child simulator = bench::StartProcess(
      dir, {(bin / "tncsim").string(), "-b", "19200", "-i", "0", "-o", (dir / "SENT").string()}, {},
      line_pipe[1]);
  close(line_pipe[1]);
  const auto simulator_start = Clock::now();
  const std::string line = ReadLine(line_pipe[0]);
  Monitor busy = bench::StartMonitor(bin, dir / "busy", line);
  const auto busy_start = Clock::now();
  const size_t sent_at_start = SizeOf(dir / "SENT");
  bench::SleepSeconds(busy_seconds);
  const double busy_cpu = bench::ProcessCpuSeconds(busy.child.pid) - busy.cpu_at_start;
  const double busy_wall = std::chrono::duration<double>(Clock::now() - busy_start).count();
  const size_t sent_in_window = SizeOf(dir / "SENT") - sent_at_start;
  // Stopped first and ended a moment later: the monitor reads a slow line once a tick, and
  // the bytes a pty still holds when its far end closes are thrown away by the kernel, not
  // lost by the monitor.
  kill(simulator.pid, SIGSTOP);
  bench::SleepSeconds(0.5);
  kill(simulator.pid, SIGTERM);
  kill(simulator.pid, SIGCONT);
  const int simulator_status = bench::WaitProcess(simulator.pid);
  const double line_seconds = std::chrono::duration<double>(Clock::now() - simulator_start).count();
  bench::SleepSeconds(1.0);
  const int busy_status = bench::EndMonitor(busy);

  const std::string sent = bench::ReadWholeFile(dir / "SENT");
  const std::string capture = bench::ReadWholeFile(dir / "busy" / "LIVE.KSS");
  size_t whole = 0;  // bytes of the complete pieces the monitor should have captured
  for (const std::string& piece : e2e::LivePieces(e2e::kSimulatorSetupReplies + sent))
    whole += piece.size();
  // The simulator's stop is a loss of the line: what the monitor had before the opening FEND
  // of the frame it cut off may follow in the capture.
  const std::string expected = e2e::kSimulatorSetupReplies + sent;
  const bool same = capture.size() >= whole && capture.size() <= expected.size() &&
                    expected.compare(0, capture.size(), capture) == 0;
  const long long lost =
      capture.size() >= whole ? 0 : static_cast<long long>(whole - capture.size());

  // Idle: a line on which nothing ever comes.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return 1;
  Monitor idle = bench::StartMonitor(bin, dir / "idle", ptsname(master));
  const auto idle_start = Clock::now();
  bench::SleepSeconds(idle_seconds);
  const double idle_cpu = bench::ProcessCpuSeconds(idle.child.pid) - idle.cpu_at_start;
  const double idle_wall = std::chrono::duration<double>(Clock::now() - idle_start).count();
  const int idle_status = bench::EndMonitor(idle);
  close(master);
  fs::remove_all(dir);

  const double busy_percent = 100 * busy_cpu / busy_wall;
  const double idle_percent = 100 * idle_cpu / idle_wall;
  std::printf("live_bytes_sent: %zu in %.1f s at 19200 bit/s (%.0f bytes/s)\n", sent.size(),
              line_seconds, static_cast<double>(sent.size()) / line_seconds);
  std::printf("live_capture_bytes: %zu, identical to what was sent: %s\n", capture.size(),
              same ? "yes" : "no");
  std::printf("live_bytes_lost: %lld (goal 0)\n", lost);
  std::printf("live_monitor_cpu_percent: %.3f (goal < %.1f)\n", busy_percent, kBusyGoalPercent);
  std::printf("live_idle_cpu_percent: %.3f (goal < %.1f)\n", idle_percent, kIdleGoalPercent);
  // The line's rate while the monitor is measured: the simulator's start, before KISS mode,
  // sends no frames.
  const double rate = static_cast<double>(sent_in_window) / busy_wall;
  bench::PrintFigure({"live at 19200 bit/s, received", bench::Format("%.0f bytes/s", rate),
                      bench::Format("%.0f bytes/s", kLineRate),
                      bench::Format("%.2f", rate / kLineRate)});
  bench::PrintFigure({"live, bytes lost", bench::Format("%lld of %zu", lost, whole), "-", "-", "0",
                      bench::Judge(same && lost == 0 && whole > 0)});
  bench::PrintFigure({"live, monitor CPU", bench::Format("%.3f %%", busy_percent), "-", "-",
                      bench::Format("below %.1f %%", kBusyGoalPercent),
                      bench::Judge(busy_percent < kBusyGoalPercent)});
  bench::PrintFigure({"live, monitor CPU when quiet", bench::Format("%.3f %%", idle_percent), "-",
                      "-", bench::Format("below %.1f %%", kIdleGoalPercent),
                      bench::Judge(idle_percent < kIdleGoalPercent)});
  if (simulator_status != 0 || busy_status != 0 || idle_status != 0 || sent.empty()) {
    std::printf("a run failed: simulator %d, monitor %d, idle monitor %d\n", simulator_status,
                busy_status, idle_status);
    return 1;
  }
  const bool met =
      same && lost == 0 && busy_percent < kBusyGoalPercent && idle_percent < kIdleGoalPercent;
  return met ? 0 : 2;
}
