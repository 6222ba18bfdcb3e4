/*
 * Gives tests real system objects whose clean-up is tied to scope: a directory, and a
 * pseudo-terminal with both ends held open. A failed set-up prints the errno text and aborts, so a
 * test that runs on can rely on what it was given. Keys written to the master come out at the
 * slave, whose termios settings can be read back and compared with raw mode.
 */
#include "hexpack/test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "tests/patience.h"

namespace hexpack::testing {

ScopedTempDir::ScopedTempDir() {
  // mkdtemp rewrites the six X characters in place, so the pattern has to be a writable string and
  // path_ is taken from it afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "hexpack-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  path_ = pattern;
}

ScopedTempDir::~ScopedTempDir() {
  std::error_code ignored;
  // The error_code overload keeps a file system error from being thrown out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) {
    std::perror(path.c_str());
    std::abort();
  }
}

Pty::Pty() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    std::perror("posix_openpt");
    std::abort();
  }
  slave_path_ = ptsname(master_);
  slave_ = open(slave_path_.c_str(), O_RDWR | O_NOCTTY);
  if (slave_ < 0) {
    std::perror("open pty slave");
    std::abort();
  }
}

Pty::~Pty() {
  close(slave_);
  close(master_);
}

bool Pty::Type(std::string_view keys) const {
  if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) return false;
  pollfd request{slave_, POLLIN, 0};
  return poll(&request, 1, patience::kPatienceMs) == 1;
}

termios Pty::Settings() const {
  termios settings{};
  tcgetattr(slave_, &settings);
  return settings;
}

bool IsRaw(const termios& settings) {
  // VMIN and VTIME both 0 make a read return at once even without input; ISIG stays on, so Ctrl-C
  // still raises its signal.
  return (settings.c_lflag & (ICANON | ECHO)) == 0 && (settings.c_lflag & ISIG) != 0 &&
         settings.c_cc[VMIN] == 0 && settings.c_cc[VTIME] == 0;
}

std::string Bytes(std::string_view hex) {
  std::string bytes;
  std::istringstream in{std::string(hex)};
  unsigned value = 0;
  while (in >> std::hex >> value) bytes += static_cast<char>(value);
  return bytes;
}

}  // namespace hexpack::testing
