// The soak: the real statmon in live reception for ten minutes at 115200 bit/s from a TNC
// served over TCP, played by this program, that drops the connection at the end of a frame
// every minute, stays away for a few seconds, and then takes the monitor's next attempt to
// connect. The TNC's byte schedule runs on while it is away: the frames that fall due then
// are the bytes sent while the device was away. The capture must hold every byte sent on a
// connection, in order, and nothing else, so the bytes lost are exactly those; the monitor's
// resident memory at the end must be within 1 MiB of that after the first minute.
//
// Usage: soak_bench [minutes, default 10] [seconds away each minute, default 5]
// The "figure:" lines carry the results for the report of tools/run-bench.
// Exit status: 0 when every goal is met, 1 when a run fails, 2 when a goal is missed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/monitor_process.h"
#include "bench/sample_telemetry.h"
#include "core/kiss.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kBytesPerSecond = 11520;  // 115200 bit/s, 10 bits a byte
constexpr double kMinute = 60;
constexpr double kReturnLimit = 10;  // seconds the monitor may take to come back
constexpr long kRssGoalKiB = 1024;

// The TNC's frames, one after another: the sample station's telemetry, KISS-framed.
class Frames {
 public:
  std::string Next() {
    const station::Bytes content = bench::SampleTelemetryFrame(count_++, random_);
    std::string framed(static_cast<size_t>(statmon::KissFramedSize(static_cast<int>(content.size()))),
                       '\0');
    const int length = statmon::KissFrame(reinterpret_cast<uint8_t*>(framed.data()),
                                          content.data(), static_cast<int>(content.size()));
    framed.resize(static_cast<size_t>(length));
    return framed;
  }

 private:
  std::mt19937 random_{20270103};
  uint32_t count_ = 0;
};

// The TNC's side of the line: what fell due on its schedule, where it went.
struct Line {
  Frames frames;
  std::string next;      // the next frame, not yet due
  size_t due_bytes = 0;  // of every frame that fell due, on a connection or not
  size_t away_bytes = 0;  // of them, those that fell due while the monitor was away
  std::string pending;   // due on the connection, not yet taken by it
  std::string sent;      // everything the connections took, in order
};

// Takes every frame due at elapsed seconds off the schedule: onto the connection, or, when
// there is none, into the count of bytes sent while away.
void TakeDue(Line& line, double elapsed, bool connected) {
  const double due = elapsed * kBytesPerSecond;
  for (;;) {
    if (line.next.empty()) line.next = line.frames.Next();
    if (static_cast<double>(line.due_bytes + line.next.size()) > due) return;
    line.due_bytes += line.next.size();
    if (connected)
      line.pending += line.next;
    else
      line.away_bytes += line.next.size();
    line.next.clear();
  }
}

// Hands the connection what it takes now; false when it has failed.
bool Push(Line& line, int connection) {
  while (!line.pending.empty()) {
    const ssize_t taken = send(connection, line.pending.data(), line.pending.size(),
                               MSG_NOSIGNAL | MSG_DONTWAIT);
    if (taken < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    line.sent.append(line.pending, 0, static_cast<size_t>(taken));
    line.pending.erase(0, static_cast<size_t>(taken));
  }
  return true;
}

// A listening socket on 127.0.0.1:port (0: a free one), or -1.
int Listen(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd, 4) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

int PortOf(int fd) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  return ntohs(address.sin_port);
}

class Soak {
 public:
  Soak(const bench::Monitor& monitor, int listener)
      : monitor_(monitor), listener_(listener), port_(PortOf(listener)) {}
  ~Soak() {
    for (int fd : {connection_, listener_})
      if (fd >= 0) close(fd);
  }

  // The monitor's connection at start; false when it did not come.
  bool Connect() {
    start_ = Clock::now();
    if (!AwaitConnection(kReturnLimit)) return false;
    start_ = Clock::now();  // the schedule starts with the first connection
    return true;
  }
  // minutes of it, each ending with away seconds without the device but the last; false when
  // the line failed.
  bool Run(int minutes, double away) {
    for (int minute = 0; minute < minutes; ++minute) {
      const bool last = minute == minutes - 1;
      const double end = kMinute * (minute + 1);
      if (!Serve(last ? end : end - away)) return false;
      if (last) break;
      if (!Drop(end)) return false;
      if (!AwaitConnection(end + kReturnLimit)) return false;
    }
    return Flush(kReturnLimit);
  }

  const Line& line() const { return line_; }
  long rss_after_first_minute() const { return rss_after_first_minute_; }

 private:
  double Elapsed() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

  // Every 10 ms: the schedule, and the memory once the first minute is over.
  void Step(bool connected) {
    TakeDue(line_, Elapsed(), connected);
    if (rss_after_first_minute_ < 0 && Elapsed() >= kMinute)
      rss_after_first_minute_ = bench::ProcessRssKiB(monitor_.child.pid);
  }

  bool Serve(double until) {
    while (Elapsed() < until) {
      Step(true);
      if (!Push(line_, connection_)) return false;
      pollfd writable{connection_, static_cast<short>(line_.pending.empty() ? 0 : POLLOUT), 0};
      poll(&writable, 1, 10);
    }
    return true;
  }

  // What fell due goes out whole first, so the drop comes at the end of a frame; then the
  // connection and the port close, and the schedule runs on without them until until.
  bool Drop(double until) {
    if (!Flush(kReturnLimit)) return false;
    close(connection_);
    close(listener_);
    connection_ = listener_ = -1;
    while (Elapsed() < until) {
      Step(false);
      bench::SleepSeconds(0.01);
    }
    listener_ = Listen(port_);
    return listener_ >= 0;
  }

  bool AwaitConnection(double until) {
    while (Elapsed() < until) {
      connection_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection_ >= 0) return true;
      Step(false);
      pollfd incoming{listener_, POLLIN, 0};
      poll(&incoming, 1, 10);
    }
    return false;
  }

  bool Flush(double limit) {
    const double until = Elapsed() + limit;
    while (!line_.pending.empty() && Elapsed() < until) {
      if (!Push(line_, connection_)) return false;
      pollfd writable{connection_, POLLOUT, 0};
      poll(&writable, 1, 10);
    }
    return line_.pending.empty();
  }

  const bench::Monitor& monitor_;
  int listener_;
  const int port_;
  int connection_ = -1;
  Clock::time_point start_;
  Line line_;
  long rss_after_first_minute_ = -1;
};

}  // namespace

int main(int argc, char** argv) {
  const int minutes = argc > 1 ? std::atoi(argv[1]) : 10;
  const double away = argc > 2 ? std::atof(argv[2]) : 5;
  const fs::path bin = fs::path(STATMON_BINARY).parent_path();
  char pattern[] = "/tmp/soak-bench-XXXXXX";
  if (minutes < 2 || away <= 0 || away >= kMinute || mkdtemp(pattern) == nullptr) return 1;
  const fs::path dir = pattern;
  bench::SetUpMonitorDirectory(dir);
  const int listener = Listen(0);
  if (listener < 0) return 1;
  const std::string device = "tcp:127.0.0.1:" + std::to_string(PortOf(listener));

  // -K: the TNC speaks KISS only, so a return needs no set-up.
  bench::Monitor monitor = bench::StartMonitor(bin, dir, device, {"-K"});
  const auto started = Clock::now();
  Soak soak(monitor, listener);
  const bool served = soak.Connect() && soak.Run(minutes, away);
  bench::SleepSeconds(2.0);  // for the monitor to take the last bytes
  const long rss_at_end = bench::ProcessRssKiB(monitor.child.pid);
  const double cpu = bench::ProcessCpuSeconds(monitor.child.pid) - monitor.cpu_at_start;
  const double wall = std::chrono::duration<double>(Clock::now() - started).count();
  const int monitor_status = bench::EndMonitor(monitor);
  const std::string capture = bench::ReadWholeFile(dir / "LIVE.KSS");
  fs::remove_all(dir);

  const Line& line = soak.line();
  const bool identical = capture == line.sent;
  const size_t lost = line.due_bytes > capture.size() ? line.due_bytes - capture.size() : 0;
  const long rss_first = soak.rss_after_first_minute();
  const long growth = rss_at_end - rss_first;
  const bool bytes_met = identical && lost == line.away_bytes;
  const bool memory_met = rss_first > 0 && rss_at_end > 0 && growth <= kRssGoalKiB;
  std::printf("soak_bytes_due: %zu in %d minutes, %zu of them while the monitor was away\n",
              line.due_bytes, minutes, line.away_bytes);
  std::printf("soak_capture_bytes: %zu, identical to what the connections took: %s\n",
              capture.size(), identical ? "yes" : "no");
  std::printf("soak_rss_kib: %ld after the first minute, %ld at the end\n", rss_first, rss_at_end);
  const std::string what = bench::Format("soak, %d min at 115200 bit/s, away %.0f s a minute",
                                         minutes, away);
  bench::PrintFigure({what + ", bytes lost", bench::Format("%zu of %zu", lost, line.due_bytes),
                      "-", "-", bench::Format("the %zu sent while away", line.away_bytes),
                      bench::Judge(bytes_met)});
  bench::PrintFigure({"soak, monitor memory (RSS)",
                      bench::Format("%+ld KiB, %ld KiB at the end", growth, rss_at_end), "-", "-",
                      "within 1024 KiB of the first minute's", bench::Judge(memory_met)});
  bench::PrintFigure({"soak, monitor CPU", bench::Format("%.3f %%", 100 * cpu / wall)});
  if (!served || monitor_status != 0) {
    std::printf("a run failed: line %s, monitor %d\n", served ? "served" : "failed",
                monitor_status);
    return 1;
  }
  return bytes_met && memory_met ? 0 : 2;
}
