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
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "tests/e2e/live_pieces.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kBusyGoalPercent = 0.3;
constexpr double kIdleGoalPercent = 0.5;
constexpr double kLineRate = 1920;  // bytes/s at 19200 bit/s, 10 bits a byte

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The size of a file the simulator writes as it sends; 0 while it is not there.
size_t SizeOf(const fs::path& path) {
  std::error_code error;
  const auto size = fs::file_size(path, error);
  return error ? 0 : static_cast<size_t>(size);
}

void Sleep(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// A child process running argv in dir; its standard input is a pipe the parent writes to,
// its standard output goes to out_fd (or /dev/null when -1).
struct Child {
  pid_t pid = -1;
  int input = -1;
};

Child Start(const fs::path& dir, const std::vector<std::string>& argv,
            const std::vector<std::string>& env, int out_fd) {
  int in[2];
  Child child;
  if (pipe(in) != 0) return child;
  child.pid = fork();
  if (child.pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(in[0], 0);
    dup2(out_fd >= 0 ? out_fd : null, 1);
    dup2(null, 2);
    close(in[1]);
    if (chdir(dir.c_str()) != 0) _exit(127);
    for (const std::string& entry : env) putenv(const_cast<char*>(entry.c_str()));
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(in[0]);
  child.input = in[1];
  return child;
}

int Wait(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Processor time of pid so far, all its threads, in seconds: the scheduler's nanoseconds on a
// processor (/proc/PID/task/*/schedstat), as the tick counts of /proc/PID/stat are too coarse
// for a thousandth of a core; -1 when unknown.
double CpuSeconds(pid_t pid) {
  std::error_code error;
  double seconds = 0;
  bool any = false;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::istringstream fields(ReadFile(task.path() / "schedstat"));
    unsigned long long on_cpu_ns = 0;
    if (!(fields >> on_cpu_ns)) continue;
    seconds += static_cast<double>(on_cpu_ns) / 1e9;
    any = true;
  }
  return any ? seconds : -1;
}

// The first line the simulator prints: the pty's path.
std::string ReadLine(int fd) {
  std::string line;
  char c;
  while (read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

struct Monitor {
  Child child;
  double cpu_at_start = 0;
};

// statmon in live reception on line, past its table viewer and the TNC set-up (3 s).
Monitor StartMonitor(const fs::path& bin, const fs::path& dir, const std::string& line) {
  Monitor monitor;
  monitor.child = Start(dir, {(bin / "statmon").string(), "-LLIVE.KSS"},
                        {"STATMON_COM1=" + line, "TERM=xterm"}, -1);
  Sleep(0.5);
  if (write(monitor.child.input, "\r", 1) != 1) return monitor;  // ends the table viewer
  Sleep(3.5);
  monitor.cpu_at_start = CpuSeconds(monitor.child.pid);
  return monitor;
}

// ESC, then "n" at the question; the exit status.
int EndMonitor(Monitor& monitor) {
  bool sent = write(monitor.child.input, "\x1b", 1) == 1;
  Sleep(0.3);
  sent = sent && write(monitor.child.input, "n", 1) == 1;
  close(monitor.child.input);
  return sent ? Wait(monitor.child.pid) : -1;
}

void SetUpDirectory(const fs::path& dir, const fs::path& samples) {
  fs::create_directories(dir);
  for (const char* name : {"EQUATION.DAT", "LIMITS.DAT", "CHANNELS.DAT"})
    fs::copy_file(samples / name, dir / name, fs::copy_options::overwrite_existing);
}

}  // namespace

int main(int argc, char** argv) {
  const double busy_seconds = argc > 1 ? std::atof(argv[1]) : 30;
  const double idle_seconds = argc > 2 ? std::atof(argv[2]) : 10;
  const fs::path bin = fs::path(STATMON_BINARY).parent_path();
  char pattern[] = "/tmp/live-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const fs::path dir = pattern;
  SetUpDirectory(dir / "busy", SAMPLES_DIR);
  SetUpDirectory(dir / "idle", SAMPLES_DIR);

  // With frames: the simulator back to back at 19200 bit/s, stopped before the monitor is,
  // so that everything it sent has had time to arrive.
  int line_pipe[2];
  if (pipe(line_pipe) != 0) return 1;
  Child simulator = Start(
      dir, {(bin / "tncsim").string(), "-b", "19200", "-i", "0", "-o", (dir / "SENT").string()}, {},
      line_pipe[1]);
  close(line_pipe[1]);
  const auto simulator_start = Clock::now();
  const std::string line = ReadLine(line_pipe[0]);
  Monitor busy = StartMonitor(bin, dir / "busy", line);
  const auto busy_start = Clock::now();
  const size_t sent_at_start = SizeOf(dir / "SENT");
  Sleep(busy_seconds);
  const double busy_cpu = CpuSeconds(busy.child.pid) - busy.cpu_at_start;
  const double busy_wall = std::chrono::duration<double>(Clock::now() - busy_start).count();
  const size_t sent_in_window = SizeOf(dir / "SENT") - sent_at_start;
  // Stopped first and ended a moment later: the monitor reads a slow line once a tick, and
  // the bytes a pty still holds when its far end closes are thrown away by the kernel, not
  // lost by the monitor.
  kill(simulator.pid, SIGSTOP);
  Sleep(0.5);
  kill(simulator.pid, SIGTERM);
  kill(simulator.pid, SIGCONT);
  const int simulator_status = Wait(simulator.pid);
  const double line_seconds = std::chrono::duration<double>(Clock::now() - simulator_start).count();
  Sleep(1.0);
  const int busy_status = EndMonitor(busy);

  const std::string sent = ReadFile(dir / "SENT");
  const std::string capture = ReadFile(dir / "busy" / "LIVE.KSS");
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
  Monitor idle = StartMonitor(bin, dir / "idle", ptsname(master));
  const auto idle_start = Clock::now();
  Sleep(idle_seconds);
  const double idle_cpu = CpuSeconds(idle.child.pid) - idle.cpu_at_start;
  const double idle_wall = std::chrono::duration<double>(Clock::now() - idle_start).count();
  const int idle_status = EndMonitor(idle);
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
