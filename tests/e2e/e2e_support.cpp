/*
 * Drives programs from tests through the shell, with RunCommand as the base: the tmux session
 * methods build tmux command lines and hand them to it. A session's exit status takes another way:
 * the pane's shell writes it to a file in /tmp, which WaitForExit polls. Waiting for text polls
 * captured screens in the same manner. The byte helpers nest, Stamped inside Frame inside LogLine,
 * to build replay logs that are written into a RunDir.
 */
#include "tests/e2e/e2e_support.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace e2e {

namespace {

int Counter() {
  static int next = 0;
  return ++next;
}

bool Elapsed(std::chrono::steady_clock::time_point start, int timeout_ms) {
  return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(timeout_ms);
}

void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

}  // namespace

RunDir::RunDir(Tables tables) {
  char pattern[] = "/tmp/statmon-e2e-XXXXXX";
  // On failure path_ stays empty, which tells the destructor that there is nothing to remove.
  if (mkdtemp(pattern) == nullptr) return;
  path_ = pattern;
  if (tables == kNoTables) return;
  for (const char* name : {"EQUATION.DAT", "LIMITS.DAT", "CHANNELS.DAT"})
    std::filesystem::copy_file(std::string(SAMPLES_DIR) + "/" + name, File(name));
}

RunDir::~RunDir() {
  if (path_.empty()) return;
  // A test may have made it read-only.
  chmod(path_.c_str(), 0700);
  // The error_code overload reports failure without throwing; an exception leaving a destructor
  // would end the test program.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void PutLittleEndian(Bytes& bytes, uint32_t value) {
  // Lowest byte first: 0x01020304 becomes 04 03 02 01.
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

Bytes Frame(uint8_t type, const Bytes& payload) {
  Bytes frame = {0x00, 0x00, 0x00, 0x03, type};
  Append(frame, payload);
  return frame;
}

Bytes Stamped(uint32_t time, const Bytes& rest) {
  Bytes bytes;
  PutLittleEndian(bytes, time);
  Append(bytes, rest);
  return bytes;
}

std::string LogLine(const Bytes& frame) {
  // The bracketed time is fixed, whatever stamp the frame itself carries.
  std::string line = "[Thu Jan 05 09:07:00 2017]";
  for (uint8_t byte : frame) {
    char pair[4];
    std::snprintf(pair, sizeof pair, " %02X", byte);
    line += pair;
  }
  return line + "\r\n";
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so a quote closes the string, adds \' and opens
  // it again: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string StatmonNoted(const std::string& args, const std::string& as) {
  // exec keeps the shell's process id, so the number in "pid" is the one to signal. The status is
  // saved before stty replaces $?, and the subshell's exit sets it again without ending the outer
  // shell.
  return "sh -c " + Quote("echo $$ > pid; exec " + as + Quote(STATMON_BINARY) + " " + args) +
         "; s=$?; stty -a > stty; (exit $s)";
}

const char* const kAsNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";

bool NobodyCanRunStatmon() {
  return RunCommand(kAsNobody + std::string("test -x ") + Quote(STATMON_BINARY)).status == 0;
}

Result RunCommand(const std::string& command) {
  Result result;
  std::FILE* pipe = popen((command + " </dev/null").c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
  int status = pclose(pipe);
  // A shell ended by a signal has no exit status, so the result keeps its -1.
  if (status != -1 && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

TmuxSession::TmuxSession(const std::string& command, const std::string& dir,
                         const std::vector<std::string>& env, int columns, int rows) {
  // The name also selects the tmux server (-L), so kill-server in the destructor ends this session
  // alone.
  name_ = "e2e-" + std::to_string(getpid()) + "-" + std::to_string(Counter());
  status_file_ = "/tmp/" + name_ + ".status";
  // A file left under the same name would make WaitForExit return an old status at once.
  std::remove(status_file_.c_str());
  std::string exports;
  for (const std::string& entry : env) exports += "export " + Quote(entry) + "; ";
  // The shell keeps the pane open after the program ends, so the last screen can be read.
  std::string script = exports + "cd " + Quote(dir) + " && " + command + "; echo $? > " +
                       Quote(status_file_) + "; sleep 600";
  std::string start = "tmux -L " + name_ + " -f /dev/null new-session -d -s " + name_ + " -x " +
                      std::to_string(columns) + " -y " + std::to_string(rows) + " " +
                      Quote("TERM=xterm-256color; export TERM; " + script);
  started_ = RunCommand(start).status == 0;
}

TmuxSession::~TmuxSession() {
  RunCommand("tmux -L " + name_ + " kill-server 2>/dev/null");
  std::remove(status_file_.c_str());
}

void TmuxSession::SendKeys(const std::string& keys) {
  // keys goes unquoted so that the shell splits it: "fg Enter" is two arguments. Text with blanks
  // must be quoted by the caller.
  RunCommand("tmux -L " + name_ + " send-keys -t " + name_ + " " + keys);
}

std::vector<std::string> TmuxSession::Screen(bool escapes, bool trailing_blanks) const {
  Result capture = RunCommand("tmux -L " + name_ + " capture-pane -p " + (escapes ? "-e " : "") +
                              (trailing_blanks ? "-N " : "") + "-t " + name_);
  std::vector<std::string> rows;
  std::istringstream lines(capture.out);
  std::string line;
  while (std::getline(lines, line)) rows.push_back(line);
  return rows;
}

std::string TmuxSession::ScreenText() const {
  std::string text;
  for (const std::string& row : Screen()) text += row + "\n";
  return text;
}

void TmuxSession::Resize(int columns, int rows) {
  RunCommand("tmux -L " + name_ + " resize-window -t " + name_ + " -x " + std::to_string(columns) +
             " -y " + std::to_string(rows));
}

std::pair<int, int> TmuxSession::Cursor() const {
  std::istringstream position(
      RunCommand("tmux -L " + name_ + " display -p -t " + name_ + " '#{cursor_x} #{cursor_y}'")
          .out);
  // Stays -1, -1 when tmux prints nothing.
  std::pair<int, int> cursor{-1, -1};
  position >> cursor.first >> cursor.second;
  return cursor;
}

bool TmuxSession::WaitForText(const std::string& text, int timeout_ms) const {
  auto start = std::chrono::steady_clock::now();
  // Rows are joined with line ends, so text that wraps across two rows is not found.
  while (ScreenText().find(text) == std::string::npos) {
    if (Elapsed(start, timeout_ms)) return false;
    Pause();
  }
  return true;
}

bool TmuxSession::PassTableViewer() {
  if (!WaitForText("Up/Down: look through the table")) return false;
  SendKeys("Enter");
  return true;
}

int TmuxSession::WaitForExit(int timeout_ms) const {
  auto start = std::chrono::steady_clock::now();
  while (!Elapsed(start, timeout_ms)) {
    std::ifstream in(status_file_);
    int status = -1;
    // The shell creates the file before echo fills it; reading an empty one fails and is tried
    // again.
    if (in >> status) return status;
    Pause();
  }
  return -1;
}

}  // namespace e2e
