// Helpers shared by the tests that touch the real system: temporary directories, files and
// pseudo-terminals.
#ifndef HEXPACK_TEST_SUPPORT_H_
#define HEXPACK_TEST_SUPPORT_H_

#include <termios.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace hexpack::testing {

// A fresh directory, removed with all it holds when the object goes, also after a failed
// assertion.
class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Whole-file helpers; ReadFile gives "" for a missing file, WriteFile aborts the test run on
// failure.
std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, std::string_view bytes);

// A pseudo-terminal pair. The slave is opened without becoming the controlling terminal;
// SlavePath() lets a new session open it as its own.
class Pty {
 public:
  Pty();
  ~Pty();
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  int master() const { return master_; }
  int slave() const { return slave_; }
  const std::string& SlavePath() const { return slave_path_; }
  // Types `keys` and waits (within the tests' bound on a wait) until the slave can read them;
  // the slave must not be in canonical mode, nor another reader take them first.
  bool Type(std::string_view keys) const;
  termios Settings() const;

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slave_path_;
};

// True when the settings are those of a terminal in raw mode as the keyboard sets it.
bool IsRaw(const termios& settings);

// Bytes from text hex: "C0 00 41" gives the three bytes.
std::string Bytes(std::string_view hex);

}  // namespace hexpack::testing

#endif  // HEXPACK_TEST_SUPPORT_H_
