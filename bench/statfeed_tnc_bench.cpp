// Headless reception by the real statfeed against the real TNC simulator, frames back to
// back: at 19200 bit/s for 30 s, statfeed's processor time (all its threads, the feed into
// line protocol included) read from /proc, and at 19200 and 115200 bit/s the capture checked
// against what the simulator sent: every whole piece there, no byte lost.
//
// Usage: statfeed_tnc_bench [seconds at 19200, default 30] [seconds at 115200, default 10]
// The "figure:" lines carry the results for the report of tools/run-bench.
// Exit status: 0 when every goal is met, 1 when a run fails, 2 when a goal is missed.
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/bench_support.h"
#include "bench/monitor_process.h"
#include "tests/e2e/live_pieces.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using bench::Child;

constexpr double kCpuGoalPercent = 0.5;

std::string ReadLine(int fd) {
  std::string line;
  char c;
  while (read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

struct Run {
  bool ran = false;
  double cpu_percent = 0;
  size_t whole = 0;  // bytes of the complete pieces of what was sent
  long long lost = 0;
  bool same = false;  // the capture is what was sent, up to where it ends
};

// statfeed on the simulator at rate for seconds, in dir.
Run Receive(const fs::path& bin, const fs::path& dir, const char* rate, double seconds) {
  Run run;
  bench::SetUpMonitorDirectory(dir);
  int line_pipe[2];
  if (pipe(line_pipe) != 0) return run;
  Child simulator = bench::StartProcess(
      dir, {(bin / "tncsim").string(), "-b", rate, "-i", "0", "-o", (dir / "SENT").string()}, {},
      line_pipe[1]);
  close(line_pipe[1]);
  const std::string line = ReadLine(line_pipe[0]);
  close(line_pipe[0]);
  Child statfeed = bench::StartProcess(
      dir,
      {(bin / "statfeed").string(), "--tnc", line, "-R", rate, "--capture", "LIVE.KSS", "--out",
       "line=OUT.LP", "--state", "S.STATE"},
      {}, -1);
  // The set-up takes three seconds; the figure is of reception.
  bench::SleepSeconds(4);
  const double cpu_start = bench::ProcessCpuSeconds(statfeed.pid);
  const auto start = Clock::now();
  bench::SleepSeconds(seconds);
  const double cpu = bench::ProcessCpuSeconds(statfeed.pid) - cpu_start;
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  // The simulator stopped first, so that everything it sent has had time to arrive.
  kill(simulator.pid, SIGSTOP);
  bench::SleepSeconds(0.5);
  kill(simulator.pid, SIGTERM);
  kill(simulator.pid, SIGCONT);
  const int simulator_status = bench::WaitProcess(simulator.pid);
  bench::SleepSeconds(1.0);
  kill(statfeed.pid, SIGTERM);
  const int statfeed_status = bench::WaitProcess(statfeed.pid);

  const std::string sent = bench::ReadWholeFile(dir / "SENT");
  const std::string capture = bench::ReadWholeFile(dir / "LIVE.KSS");
  for (const std::string& piece : e2e::LivePieces(e2e::kSimulatorSetupReplies + sent))
    run.whole += piece.size();
  const std::string expected = e2e::kSimulatorSetupReplies + sent;
  run.same = capture.size() >= run.whole && capture.size() <= expected.size() &&
             expected.compare(0, capture.size(), capture) == 0;
  run.lost = capture.size() >= run.whole ? 0 : static_cast<long long>(run.whole - capture.size());
  run.cpu_percent = 100 * cpu / wall;
  run.ran = simulator_status == 0 && statfeed_status == 128 + SIGTERM && !sent.empty();
  if (!run.ran)
    std::printf("a run at %s failed: simulator %d, statfeed %d\n", rate, simulator_status,
                statfeed_status);
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  const double slow_seconds = argc > 1 ? std::atof(argv[1]) : 30;
  const double fast_seconds = argc > 2 ? std::atof(argv[2]) : 10;
  const fs::path bin = fs::path(STATFEED_BINARY).parent_path();
  char pattern[] = "/tmp/statfeed-tnc-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const fs::path dir = pattern;
  const Run slow = Receive(bin, dir / "slow", "19200", slow_seconds);
  const Run fast = Receive(bin, dir / "fast", "115200", fast_seconds);
  fs::remove_all(dir);

  std::printf("tnc_19200_cpu_percent: %.3f (goal < %.1f)\n", slow.cpu_percent, kCpuGoalPercent);
  std::printf("tnc_19200_bytes_lost: %lld of %zu, capture as sent: %s\n", slow.lost, slow.whole,
              slow.same ? "yes" : "no");
  std::printf("tnc_115200_bytes_lost: %lld of %zu, capture as sent: %s\n", fast.lost, fast.whole,
              fast.same ? "yes" : "no");
  bench::PrintFigure({"statfeed --tnc at 19200 bit/s, CPU", bench::Format("%.3f %%", slow.cpu_percent),
                      "-", "-", bench::Format("below %.1f %%", kCpuGoalPercent),
                      bench::Judge(slow.cpu_percent < kCpuGoalPercent)});
  for (const auto& [name, run] : {std::pair{"19200", &slow}, std::pair{"115200", &fast}})
    bench::PrintFigure({bench::Format("statfeed --tnc at %s bit/s, bytes lost", name),
                        bench::Format("%lld of %zu", run->lost, run->whole), "-", "-", "0",
                        bench::Judge(run->same && run->lost == 0 && run->whole > 0)});
  if (!slow.ran || !fast.ran) return 1;
  const bool met = slow.cpu_percent < kCpuGoalPercent && slow.same && slow.lost == 0 &&
                   fast.same && fast.lost == 0;
  return met ? 0 : 2;
}
