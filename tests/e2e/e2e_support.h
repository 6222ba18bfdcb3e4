// Runs the real binaries: in a tmux session of a given size (to read the screen as a user
// sees it), or plainly with their output collected.
#ifndef TESTS_E2E_E2E_SUPPORT_H_
#define TESTS_E2E_E2E_SUPPORT_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/patience.h"

namespace e2e {

using patience::kPatienceMs;

struct Result {
  int status = -1;  // exit status, or -1 if the program did not end normally
  std::string out;  // standard output
};

// Runs command through /bin/sh with standard input from /dev/null.
Result RunCommand(const std::string& command);

// Quotes text for the shell.
std::string Quote(const std::string& text);

// A shell command that runs statmon with args, its process id first written to the file "pid"
// and, after it has ended, the terminal's modes (stty -a) to the file "stty"; its exit status
// is statmon's. as, when given, is a command that statmon runs under (setpriv and its
// options, say).
std::string StatmonNoted(const std::string& args, const std::string& as = "");

// Runs a command as an unprivileged user (65534), for whom file and directory modes count.
extern const char* const kAsNobody;
// Whether statmon can be run that way here.
bool NobodyCanRunStatmon();

// A directory of its own for a run, removed with everything in it; it holds copies of the
// sample tables (samples/*.DAT), which every run reads at start-up, unless told otherwise.
class RunDir {
 public:
  enum Tables { kSampleTables, kNoTables };
  explicit RunDir(Tables tables = kSampleTables);
  ~RunDir();
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// ---- Frames and captures ---------------------------------------------------------------------

using Bytes = std::vector<uint8_t>;

constexpr uint32_t k0907 = 1483607220;  // 5 January 2017, 09:07:00 UTC

void PutLittleEndian(Bytes& bytes, uint32_t value);

// Byte by byte: g++ 12 at -O3 sees overflows in vector inserts that are none.
template <typename Bytes_>
void Append(Bytes& to, const Bytes_& bytes) {
  for (auto byte : bytes) to.push_back(static_cast<uint8_t>(byte));
}

// A decoded frame: the header 00 00 00 03, the type, the payload.
Bytes Frame(uint8_t type, const Bytes& payload);
// A time stamp (little-endian seconds), then rest.
Bytes Stamped(uint32_t time, const Bytes& rest);
// A text hex log line: the time text in brackets, then the bytes, CR LF.
std::string LogLine(const Bytes& frame);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

class TmuxSession {
 public:
  // Starts command (through /bin/sh, in directory dir) in a detached session of the given
  // size. env is a list of NAME=value entries to set for the command.
  TmuxSession(const std::string& command, const std::string& dir,
              const std::vector<std::string>& env = {}, int columns = 80, int rows = 25);
  ~TmuxSession();

  bool started() const { return started_; }
  void SendKeys(const std::string& keys);  // tmux key names, e.g. "Escape", "Enter", "a"
  // The screen as text, one string per row; with attributes as escape sequences if escapes,
  // and with the blanks that were written at the ends of rows kept if trailing_blanks (tmux
  // leaves out erased ones all the same).
  std::vector<std::string> Screen(bool escapes = false, bool trailing_blanks = false) const;
  // Waits up to timeout_ms for text to appear anywhere on the screen.
  bool WaitForText(const std::string& text, int timeout_ms = kPatienceMs) const;
  // Waits up to timeout_ms for the program to end; its exit status, or -1.
  int WaitForExit(int timeout_ms = kPatienceMs) const;
  std::string ScreenText() const;
  // The window's new size, as when the user resizes the terminal.
  void Resize(int columns, int rows);
  // Where the cursor is, 0-based column then row.
  std::pair<int, int> Cursor() const;
  // Waits for the start-up table viewer and ends it with a key; false if it never showed.
  bool PassTableViewer();

 private:
  std::string name_;
  std::string status_file_;
  bool started_ = false;
};

}  // namespace e2e

#endif  // TESTS_E2E_E2E_SUPPORT_H_
