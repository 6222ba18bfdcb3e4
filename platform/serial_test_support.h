// The far ends that tests and benchmarks put on a serial link: a pty pair whose slave the
// link opens by path, a TCP listener on the loopback, and a scratch directory for lock files.
// Everything is closed or removed at the end, however a test ends.
#ifndef PLATFORM_SERIAL_TEST_SUPPORT_H_
#define PLATFORM_SERIAL_TEST_SUPPORT_H_

#include <termios.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/patience.h"

namespace platform::testing {

using patience::kPatienceMs;

// True when fd became readable within timeout_ms.
bool WaitReadable(int fd, int timeout_ms);

// Reads what fd gives until it has count bytes or timeout_ms pass.
std::string ReadFor(int fd, size_t count, int timeout_ms);

// Writes all of bytes to a blocking or non-blocking descriptor; false on an error.
bool WriteAllTo(int fd, std::string_view bytes);

class PtyPair {
 public:
  PtyPair();  // the test keeps only the master open
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  int master() const { return master_; }
  const std::string& slave_path() const { return slave_path_; }
  // The slave's modes, which the master reports too.
  termios Modes() const;
  void SetModes(const termios& modes);
  // Hangs the slave up.
  void CloseMaster();
  // Hangs the slave up but keeps the pty's number until the pair is destroyed: no other pty,
  // another test's say, gets it meanwhile, so a device that is retried under the old name
  // cannot open one.
  void CloseMasterKeepingNumber();

 private:
  int master_ = -1;
  int number_holder_ = -1;  // a slave descriptor, which no longer reads or writes
  std::string slave_path_;
};

// A new pty that gets the number of one that is gone (slave_path, /dev/pts/N) as soon as the
// number is free again, waiting up to timeout_ms for that: one that gets a lower number (a
// free one below N) is kept in *fillers, one that gets a higher number is closed at once.
// nullptr if the number never came free (another program took it).
std::unique_ptr<PtyPair> PtyWithNumberOf(const std::string& slave_path, int timeout_ms,
                                         std::vector<std::unique_ptr<PtyPair>>* fillers);

class TcpListener {
 public:
  explicit TcpListener(int port = 0);  // 0: any free port
  ~TcpListener();
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;

  int port() const { return port_; }
  std::string DeviceName() const { return "tcp:127.0.0.1:" + std::to_string(port_); }
  // The connection taken within timeout_ms (closed with the listener), or -1.
  int Accept(int timeout_ms);
  void CloseConnection();
  void Close();

 private:
  int listen_fd_ = -1;
  int connection_ = -1;
  int port_ = 0;
};

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace platform::testing

#endif  // PLATFORM_SERIAL_TEST_SUPPORT_H_
