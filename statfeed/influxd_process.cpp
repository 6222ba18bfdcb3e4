/*
 * Runs influxd as a child process and talks to it over loopback HTTP. Start writes the
 * configuration and an empty log, forks, and then polls: the log for the port while that is
 * unknown, and /ping until influxd answers. pid_ is positive from the fork until the child is
 * reaped, by Stop or by a polling loop that finds it ended. A running influxd must be stopped
 * before another Start, as the fork overwrites pid_. port_ outlives the process, so a restart
 * comes up at the same address.
 */
#include "statfeed/influxd_process.h"

#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace statfeed::testing {

namespace {

constexpr auto kStartLimit = std::chrono::seconds(60);
constexpr auto kPollEvery = std::chrono::milliseconds(20);

std::string ConfigText(const std::string& dir, int port, const InfluxdProcess::Config& config) {
  return "reporting-enabled = false\n"
         "bind-address = \"127.0.0.1:0\"\n"
         "[meta]\n  dir = \"" +
         dir +
         "/meta\"\n"
         "[data]\n  dir = \"" +
         dir + "/data\"\n  wal-dir = \"" + dir +
         "/wal\"\n"
         "  query-log-enabled = false\n"
         "  cache-max-memory-size = " +
         std::to_string(config.cache_max_memory_size) +
         "\n"
         "[monitor]\n  store-enabled = false\n"
         "[http]\n  bind-address = \"127.0.0.1:" +
         std::to_string(port) +
         "\"\n"
         "  log-enabled = false\n"
         "  max-body-size = " +
         std::to_string(config.max_body_size) +
         "\n"
         "[logging]\n  level = \"info\"\n";
}

}  // namespace

// This body runs before dir_ is destroyed, so influxd has ended by the time its directory object
// is torn down.
InfluxdProcess::~InfluxdProcess() { Stop(SIGKILL); }

int InfluxdProcess::Start(const Config& config, std::string* error) {
  if (access(kInfluxd, X_OK) != 0) {
    *error = std::string(kInfluxd) + " is missing (Debian's influxdb package)";
    return -1;
  }
  const std::string config_file = dir_.File("influxdb.conf");
  WriteFile(config_file, ConfigText(dir_.path(), port_, config));
  const std::string log = dir_.File("influxd.log");
  // The child opens the log without O_CREAT, so it must exist before the fork.
  WriteFile(log, "");
  ++starts_;
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ < 0) {
    *error = "cannot fork";
    return -1;
  }
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // a test process that dies takes influxd with it
    // Had the parent died before prctl took effect, no signal would come; a changed parent pid
    // shows that.
    if (getppid() != parent) _exit(1);
    const int out = open(log.c_str(), O_WRONLY | O_APPEND);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    execl(kInfluxd, kInfluxd, "-config", config_file.c_str(), static_cast<char*>(nullptr));
    // Reached only when execl fails; _exit skips the exit handlers and stdio buffers copied from
    // the test process.
    _exit(127);
  }
  if (port_ == 0 && WaitForPort(error) != 0) return -1;
  return WaitForPing(error);
}

int InfluxdProcess::WaitForPort(std::string* error) {
  const auto limit = std::chrono::steady_clock::now() + kStartLimit;
  const std::string mark = "msg=\"Listening on HTTP\"";
  while (std::chrono::steady_clock::now() < limit) {
    const std::string log = Log();
    const size_t line = log.find(mark);
    const size_t addr = line == std::string::npos ? line : log.find("addr=127.0.0.1:", line);
    if (addr != std::string::npos) {
      port_ = std::atoi(log.c_str() + addr + 15);
      return 0;
    }
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      // waitpid has reaped the child, so its pid may be reused; -1 keeps Stop from signalling a
      // stranger.
      pid_ = -1;
      *error = "influxd ended at start:\n" + log;
      return -1;
    }
    std::this_thread::sleep_for(kPollEvery);
  }
  *error = "influxd named no HTTP port:\n" + Log();
  return -1;
}

int InfluxdProcess::WaitForPing(std::string* error) {
  const auto limit = std::chrono::steady_clock::now() + kStartLimit;
  httplib::Client client("127.0.0.1", port_);
  client.set_connection_timeout(std::chrono::seconds(1));
  while (std::chrono::steady_clock::now() < limit) {
    const httplib::Result answer = client.Get("/ping");
    if (answer && answer->status == 204) return 0;
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      *error = "influxd ended at start:\n" + Log();
      return -1;
    }
    std::this_thread::sleep_for(kPollEvery);
  }
  *error = "influxd did not answer /ping:\n" + Log();
  return -1;
}

void InfluxdProcess::Stop(int signal) {
  if (pid_ <= 0) return;
  kill(pid_, signal);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

std::string InfluxdProcess::Query(const std::string& statement, const std::string& db) const {
  httplib::Client client("127.0.0.1", port_);
  client.set_read_timeout(std::chrono::seconds(60));
  httplib::Params params{{"q", statement}, {"epoch", "ns"}};
  if (!db.empty()) params.emplace("db", db);
  // The body is returned whatever the status, so an error influxd words in its answer reaches the
  // caller too.
  const httplib::Result answer = client.Post("/query", params);
  return answer ? answer->body : "";
}

int InfluxdProcess::Write(const std::string& db, const std::string& lines) const {
  httplib::Client client("127.0.0.1", port_);
  const httplib::Result answer =
      client.Post(("/write?precision=ns&db=" + db).c_str(), lines, "text/plain");
  // 0 stands for no answer, as no HTTP status is 0.
  return answer ? answer->status : 0;
}

std::string InfluxdProcess::Log() const { return ReadFile(dir_.File("influxd.log")); }

}  // namespace statfeed::testing
