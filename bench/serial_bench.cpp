// The serial line end to end: a sender writes KISS frames into a pty as fast as the pty takes
// them while the foreground drains the driver's receive ring as live reception does (empty
// it, then block on the links' wake-up). Every byte is checked, in order, against what was
// sent. Then an open port with nothing to carry is left alone, and the CPU time of the
// process meanwhile is read from /proc. Run by hand:
//   build-bench/bin/serial_bench [seconds per phase, default 10]
//
// Prints one figure per line, "name: value", then the "figure:" lines for the report of
// tools/run-bench. Exit status 0 when every goal is met (throughput
// at least 10 times 1920 bytes/s, no byte lost or out of order, idle CPU below 0.5% of a
// core), 1 when bytes were lost, 2 when another goal is missed.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "core/kiss.h"
#include "platform/serial_link.h"
#include "platform/serial_test_support.h"
#include "reception/serial.h"

namespace {

using Clock = std::chrono::steady_clock;
using platform::testing::PtyPair;
using platform::testing::ScratchDir;

constexpr double kFastestLineRate = 1920.0;  // bytes/s at 19200 bit/s, the monitor's fastest
constexpr double kThroughputGoal = 10.0;
constexpr double kIdleCpuGoal = 0.5;  // percent of one core

// KISS frames with telemetry-sized payloads, escapes included; byte i of the stream is the
// same for the sender and the checker.
class FrameStream {
 public:
  uint8_t Next() {
    if (at_ == frame_.size()) MakeFrame();
    return frame_[at_++];
  }

 private:
  void MakeFrame() {
    uint8_t content[96];
    const int length = 20 + static_cast<int>(number_ % 77);
    for (int i = 0; i < length; ++i) content[i] = static_cast<uint8_t>(number_ * 31 + i * 7);
    frame_.resize(static_cast<size_t>(statmon::KissFramedSize(length)));
    frame_.resize(static_cast<size_t>(statmon::KissFrame(frame_.data(), content, length)));
    ++number_;
    at_ = 0;
  }
  std::vector<uint8_t> frame_;
  size_t at_ = 0;
  unsigned number_ = 0;
};

struct Port {
  Port() : links(Options(locks)), line(links.Model()) {}
  ~Port() {
    statmon::SerialClose(line, 1);
    links.Close(1);
  }
  static platform::LinkOptions Options(const ScratchDir& dir) {
    platform::LinkOptions options;
    options.device.lock_directory = dir.path();
    return options;
  }
  bool Start(const std::string& device) {
    std::string error;
    if (links.Open(1, device, &error) != 0) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return false;
    }
    statmon::SerialOpen(line, 1, 19200, 0, 8, 1, 0);
    statmon::SerialTxOn(line, 1);
    statmon::SerialRxOn(line, 1);
    return true;
  }
  void WaitForBytes(int timeout_ms) {
    pollfd wake{links.WakeFd(), POLLIN, 0};
    poll(&wake, 1, timeout_ms);
    links.DrainWakeups();
  }

  ScratchDir locks;
  platform::SerialLinks links;
  statmon::SerialLine line;
};

struct Flow {
  uint64_t sent = 0, received = 0, out_of_order = 0;
  double seconds = 0;
};

void Send(int fd, const std::atomic<bool>& stop, std::atomic<uint64_t>* sent) {
  FrameStream stream;
  uint8_t chunk[4096];
  while (!stop) {
    for (uint8_t& byte : chunk) byte = stream.Next();
    size_t written = 0;
    while (written < sizeof chunk) {
      const ssize_t n = write(fd, chunk + written, sizeof chunk - written);
      if (n > 0) {
        written += static_cast<size_t>(n);
        *sent += static_cast<uint64_t>(n);
        continue;
      }
      pollfd room{fd, POLLOUT, 0};
      poll(&room, 1, 100);
      // A chunk cut short by the stop leaves the stream where the checker expects it.
      if (stop) return;
    }
  }
}

Flow MeasureFlow(int seconds) {
  PtyPair tnc;
  Port port;
  Flow flow;
  if (!port.Start(tnc.slave_path())) return flow;
  fcntl(tnc.master(), F_SETFL, O_NONBLOCK);
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> sent{0};
  const Clock::time_point start = Clock::now();
  std::thread sender(Send, tnc.master(), std::cref(stop), &sent);

  FrameStream expected;
  Clock::time_point last_byte = start;
  const Clock::time_point end = start + std::chrono::seconds(seconds);
  Clock::time_point drain_deadline = Clock::time_point::max();
  while (Clock::now() < drain_deadline) {
    if (stop == false && Clock::now() >= end) {
      stop = true;
      sender.join();
      drain_deadline = Clock::now() + std::chrono::seconds(2);
    }
    if (stop && flow.received == sent) break;
    if (statmon::SerialRxCount(port.line, 1) == 0) port.WaitForBytes(100);
    while (statmon::SerialRxCount(port.line, 1) > 0) {
      if (statmon::SerialGet(port.line, 1) != expected.Next()) ++flow.out_of_order;
      ++flow.received;
      last_byte = Clock::now();
    }
  }
  if (sender.joinable()) {
    stop = true;
    sender.join();
  }
  flow.sent = sent;
  flow.seconds = std::chrono::duration<double>(last_byte - start).count();
  return flow;
}

// CPU time of this process so far, in seconds: the run times in nanoseconds that
// /proc/self/task/*/schedstat keeps for each thread.
double ProcessCpuSeconds() {
  uint64_t nanoseconds = 0;
  std::error_code ignored;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ignored)) {
    std::ifstream file(task.path() / "schedstat");
    uint64_t on_cpu = 0;
    if (file >> on_cpu) nanoseconds += on_cpu;
  }
  return static_cast<double>(nanoseconds) / 1e9;
}

double MeasureIdleCpuPercent(int seconds) {
  PtyPair tnc;
  Port port;
  if (!port.Start(tnc.slave_path())) return 100.0;
  const double cpu_before = ProcessCpuSeconds();
  const Clock::time_point start = Clock::now();
  const Clock::time_point end = start + std::chrono::seconds(seconds);
  for (Clock::time_point now; (now = Clock::now()) < end;)
    port.WaitForBytes(static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count() + 1));
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  return 100.0 * (ProcessCpuSeconds() - cpu_before) / wall;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  if (seconds <= 0) {
    std::fprintf(stderr, "usage: serial_bench [seconds per phase]\n");
    return 2;
  }
  const Flow flow = MeasureFlow(seconds);
  const double throughput =
      flow.seconds > 0 ? static_cast<double>(flow.received) / flow.seconds : 0;
  const uint64_t lost = flow.sent - flow.received;
  std::printf("serial_bytes_sent: %llu\n", static_cast<unsigned long long>(flow.sent));
  std::printf("serial_throughput_bytes_per_second: %.0f\n", throughput);
  std::printf("serial_throughput_ratio_to_1920: %.1f (goal >= %.0f)\n",
              throughput / kFastestLineRate, kThroughputGoal);
  std::printf("serial_bytes_lost: %llu (goal 0)\n", static_cast<unsigned long long>(lost));
  std::printf("serial_bytes_out_of_order: %llu (goal 0)\n",
              static_cast<unsigned long long>(flow.out_of_order));
  std::fflush(stdout);
  const double idle = MeasureIdleCpuPercent(seconds);
  std::printf("serial_idle_cpu_percent: %.3f (goal < %.1f)\n", idle, kIdleCpuGoal);
  const double ratio = throughput / kFastestLineRate;
  bench::PrintFigure({"serial line via pty, throughput", bench::Format("%.0f bytes/s", throughput),
                      bench::Format("%.0f bytes/s", kFastestLineRate), bench::Format("%.1f", ratio),
                      bench::Format("at least %.0f", kThroughputGoal),
                      bench::Judge(ratio >= kThroughputGoal)});
  bench::PrintFigure(
      {"serial line, bytes lost or reordered",
       bench::Format("%llu of %llu", static_cast<unsigned long long>(lost + flow.out_of_order),
                     static_cast<unsigned long long>(flow.sent)),
       "-", "-", "0", bench::Judge(lost == 0 && flow.out_of_order == 0 && flow.sent != 0)});
  bench::PrintFigure({"serial line, CPU when quiet", bench::Format("%.3f %%", idle), "-", "-",
                      bench::Format("below %.1f %%", kIdleCpuGoal),
                      bench::Judge(idle < kIdleCpuGoal)});
  if (lost != 0 || flow.out_of_order != 0 || flow.sent == 0) return 1;
  return throughput / kFastestLineRate >= kThroughputGoal && idle < kIdleCpuGoal ? 0 : 2;
}
