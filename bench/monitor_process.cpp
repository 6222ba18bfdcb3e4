/*
 * Starts and ends child processes for the benchmarks and reads their processor time and memory
 * from /proc. StartMonitor builds on StartProcess and returns the child together with the
 * processor time it has used so far, which a caller subtracts from a later ProcessCpuSeconds to
 * get the cost of its own window. EndMonitor types the closing keys and reaps the child, so
 * readings from /proc have to come before it.
 */
#include "bench/monitor_process.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace bench {

namespace fs = std::filesystem;

// argv[0] must be a path, as execv does not search PATH, and a relative one is resolved in dir.
// The env entries are added to the inherited environment; a negative out_fd sends the output to
// /dev/null.
Child StartProcess(const fs::path& dir, const std::vector<std::string>& argv,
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
    // While the child held this write end itself, closing the parent's end could never give it end
    // of input.
    close(in[1]);
    if (chdir(dir.c_str()) != 0) _exit(127);
    for (const std::string& entry : env) putenv(const_cast<char*>(entry.c_str()));
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    // _exit leaves the stdio buffers copied from the parent unflushed, so its pending output is
    // not printed twice.
    _exit(127);
  }
  close(in[0]);
  child.input = in[1];
  return child;
}

int WaitProcess(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The scheduler's nanoseconds on a processor (/proc/PID/task/*/schedstat): the tick counts of
// /proc/PID/stat are too coarse for a thousandth of a core.
double ProcessCpuSeconds(pid_t pid) {
  std::error_code error;
  double seconds = 0;
  bool any = false;
  // For a process that is gone the iterator starts at its end, and the result is -1, not 0.
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::istringstream fields(ReadWholeFile(task.path() / "schedstat"));
    unsigned long long on_cpu_ns = 0;
    if (!(fields >> on_cpu_ns)) continue;
    seconds += static_cast<double>(on_cpu_ns) / 1e9;
    any = true;
  }
  return any ? seconds : -1;
}

long ProcessRssKiB(pid_t pid) {
  std::istringstream status(ReadWholeFile("/proc/" + std::to_string(pid) + "/status"));
  // "VmRSS:    5120 kB" gives 5120: atol skips the blanks after the six-character label and stops
  // before the unit.
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

std::string ReadWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void SleepSeconds(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

void SetUpMonitorDirectory(const fs::path& dir) {
  fs::create_directories(dir);
  for (const char* name : {"EQUATION.DAT", "LIMITS.DAT", "CHANNELS.DAT"})
    fs::copy_file(fs::path(SAMPLES_DIR) / name, dir / name, fs::copy_options::overwrite_existing);
}

Monitor StartMonitor(const fs::path& bin, const fs::path& dir, const std::string& line,
                     const std::vector<std::string>& extra_args) {
  Monitor monitor;
  std::vector<std::string> argv = {(bin / "statmon").string(), "-LLIVE.KSS"};
  argv.insert(argv.end(), extra_args.begin(), extra_args.end());
  monitor.child = StartProcess(dir, argv, {"STATMON_COM1=" + line, "TERM=xterm"}, -1);
  SleepSeconds(0.5);
  if (write(monitor.child.input, "\r", 1) != 1) return monitor;  // ends the table viewer
  SleepSeconds(3.5);
  // Taken after the start-up waits, so that start-up work is not counted.
  monitor.cpu_at_start = ProcessCpuSeconds(monitor.child.pid);
  return monitor;
}

int EndMonitor(Monitor& monitor) {
  bool sent = write(monitor.child.input, "\x1b", 1) == 1;
  SleepSeconds(0.3);
  sent = sent && write(monitor.child.input, "n", 1) == 1;
  close(monitor.child.input);
  return sent ? WaitProcess(monitor.child.pid) : -1;
}

}  // namespace bench
