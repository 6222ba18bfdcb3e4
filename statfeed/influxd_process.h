// A real influxd for the tests: started as a plain process with a configuration of its own
// (HTTP on a free loopback port, meta, data and WAL in a temporary directory, reporting off),
// stopped with SIGKILL or SIGTERM and started again on the same port and data, and always
// killed at the end, also when a test fails (and with the test process, should that die).
#ifndef STATFEED_INFLUXD_PROCESS_H_
#define STATFEED_INFLUXD_PROCESS_H_

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "statfeed/test_support.h"

namespace statfeed::testing {

constexpr const char* kInfluxd = "/usr/bin/influxd";

class InfluxdProcess {
 public:
  struct Config {
    int64_t max_body_size = 25000000;         // bytes; larger bodies get 413
    int64_t cache_max_memory_size = 1 << 30;  // bytes; a tiny one refuses every write (500)
  };

  InfluxdProcess() = default;
  ~InfluxdProcess();
  InfluxdProcess(const InfluxdProcess&) = delete;
  InfluxdProcess& operator=(const InfluxdProcess&) = delete;

  // Starts influxd and waits until it answers /ping (within a generous limit). The first start
  // takes a free port; later ones take the same. 0, or -1 with the reason in *error.
  int Start(const Config& config, std::string* error);
  int Start(std::string* error) { return Start(Config{}, error); }
  // Sends signal and waits for the process to end.
  void Stop(int signal);
  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // http://127.0.0.1:PORT
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // An InfluxQL statement on /query (database db, time stamps in nanoseconds); the body of the
  // answer, or "" when there was none.
  std::string Query(const std::string& statement, const std::string& db = "") const;
  // Writes line protocol to db directly; the HTTP status.
  int Write(const std::string& db, const std::string& lines) const;
  std::string Log() const;

 private:
  int WaitForPort(std::string* error);
  int WaitForPing(std::string* error);

  TempDir dir_;
  pid_t pid_ = -1;
  int port_ = 0;
  int starts_ = 0;
};

}  // namespace statfeed::testing

#endif  // STATFEED_INFLUXD_PROCESS_H_
