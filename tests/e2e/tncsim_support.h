// The TNC simulator (build/bin/tncsim) run as a process of its own, and the monitor's end of
// its line, for tests that play the monitor or run the real one against it.
#ifndef TESTS_E2E_TNCSIM_SUPPORT_H_
#define TESTS_E2E_TNCSIM_SUPPORT_H_

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/patience.h"

namespace e2e {

using patience::kPatienceMs;

class Simulator {
 public:
  // Starts the simulator with arguments and reads the line it prints: the pty's path or
  // tcp:127.0.0.1:PORT (empty if it printed none in time).
  explicit Simulator(const std::vector<std::string>& arguments);
  ~Simulator();  // stops it with SIGTERM if it still runs
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  const std::string& line() const { return line_; }
  pid_t pid() const { return pid_; }
  // Sends signal_number and waits for the end; the exit status, or -1 when it did not exit
  // normally within timeout_ms.
  int Stop(int signal_number, int timeout_ms = kPatienceMs);
  // Waits for the end without a signal; the exit status, or -1.
  int WaitForExit(int timeout_ms);
  // Processor time used so far (user and system), in milliseconds; -1 when unknown.
  long CpuMs() const;
  // True while it sleeps (waits in poll, say), false while it runs or waits to run.
  bool Asleep() const;
  // The next line it told on standard error (with -v) that holds text, without its LF; ""
  // when none came within timeout_ms. Lines before it are passed over.
  std::string Told(const std::string& text, int timeout_ms = kPatienceMs);

 private:
  pid_t pid_ = -1;
  std::string line_;
  int told_fd_ = -1;  // its standard error
};

// The monitor's end of the simulator's line: the pty's slave opened raw, as the monitor opens
// its serial device, or a connection to tcp:HOST:PORT.
class PeerEnd {
 public:
  explicit PeerEnd(const std::string& line);
  ~PeerEnd() { Close(); }
  PeerEnd(const PeerEnd&) = delete;
  PeerEnd& operator=(const PeerEnd&) = delete;

  bool open() const { return fd_ >= 0; }
  void Send(const std::string& bytes);
  // Reads until what has come since the last read holds text; returns that much (up to and
  // including text), or all that came if text did not within timeout_ms. The rest is kept
  // for the next read.
  std::string ReadUntil(const std::string& text, int timeout_ms = kPatienceMs);
  // Reads until count bytes have come (or timeout_ms passes); returns them.
  std::string ReadBytes(size_t count, int timeout_ms = kPatienceMs);
  // Everything that comes within ms.
  std::string ReadFor(int ms);
  // True when the other end has closed (a read gives end of input) within timeout_ms.
  bool ClosedByOtherEnd(int timeout_ms);
  // True once the line holds bytes that this end has not read, within timeout_ms.
  bool HoldsUnread(int timeout_ms = kPatienceMs) const;
  void Close();

 private:
  bool Fill(int timeout_ms);  // false on timeout or end of input

  int fd_ = -1;
  std::string pending_;
};

}  // namespace e2e

#endif  // TESTS_E2E_TNCSIM_SUPPORT_H_
