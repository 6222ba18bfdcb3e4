// The real statmon as a child process of a benchmark: started in a scratch directory with the
// sample tables, brought into live reception, measured from /proc, and ended with ESC.
#ifndef BENCH_MONITOR_PROCESS_H_
#define BENCH_MONITOR_PROCESS_H_

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace bench {

// A child process; its standard input is a pipe the parent writes to.
struct Child {
  pid_t pid = -1;
  int input = -1;
};

// Runs argv (argv[0] a path) in dir with env added to the environment; standard output goes
// to out_fd (or /dev/null when -1), standard error to /dev/null.
Child StartProcess(const std::filesystem::path& dir, const std::vector<std::string>& argv,
                   const std::vector<std::string>& env, int out_fd);
// The exit status; -1 when it did not exit by itself.
int WaitProcess(pid_t pid);

// Processor time of pid so far, all its threads, in seconds; -1 when unknown.
double ProcessCpuSeconds(pid_t pid);
// Resident memory of pid in KiB (VmRSS); -1 when unknown.
long ProcessRssKiB(pid_t pid);

std::string ReadWholeFile(const std::filesystem::path& path);
void SleepSeconds(double seconds);
// The sample tables copied into dir, made if need be.
void SetUpMonitorDirectory(const std::filesystem::path& dir);

struct Monitor {
  Child child;
  double cpu_at_start = 0;
};

// The statmon of bin in live reception on port 1's device line (STATMON_COM1), capturing to
// LIVE.KSS in dir, with extra_args after -L: past its table viewer and the TNC set-up (3 s).
Monitor StartMonitor(const std::filesystem::path& bin, const std::filesystem::path& dir,
                     const std::string& line, const std::vector<std::string>& extra_args = {});
// ESC, then "n" at the question; the exit status.
int EndMonitor(Monitor& monitor);

}  // namespace bench

#endif  // BENCH_MONITOR_PROCESS_H_
