/*
 * Forks the simulator with its output on pipes and plays the other end of its line over a raw pty
 * or a TCP socket. The first line of the child's standard output is the address that a PeerEnd
 * opens. Received bytes then gather in pending_, where Fill appends them and the read calls cut
 * them from the front. Calls that wait in a loop fix one steady-clock deadline first, so their
 * repeated polls share a single time budget. A positive pid_ stands for a child not yet reaped.
 */
#include "tests/e2e/tncsim_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point deadline) {
  // Clamped at 0, because poll takes a negative timeout as a wait without end.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

Clock::time_point After(int ms) { return Clock::now() + std::chrono::milliseconds(ms); }

// The next line of fd within timeout_ms, without its LF; none when time ran out or fd ended.
std::optional<std::string> ReadLine(int fd, int timeout_ms) {
  const auto deadline = After(timeout_ms);
  std::string line;
  char c;
  while (RemainingMs(deadline) > 0) {
    pollfd in{fd, POLLIN, 0};
    // One byte per read leaves whatever follows the LF in the pipe for the next call.
    if (poll(&in, 1, RemainingMs(deadline)) <= 0 || read(fd, &c, 1) != 1) break;
    if (c == '\n') return line;
    line += c;
  }
  return std::nullopt;
}

int OpenRawPty(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios modes;
  if (fd >= 0 && tcgetattr(fd, &modes) == 0) {
    // Raw mode stops the terminal layer from echoing, translating CR or turning 0x03 into a
    // signal, so binary frames pass unchanged.
    cfmakeraw(&modes);
    tcsetattr(fd, TCSANOW, &modes);
  }
  return fd;
}

int Connect(const std::string& host_port) {
  const size_t colon = host_port.rfind(':');
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(std::atoi(host_port.c_str() + colon + 1)));
  if (inet_pton(AF_INET, host_port.substr(0, colon).c_str(), &address.sin_addr) != 1) return -1;
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

Simulator::Simulator(const std::vector<std::string>& arguments) {
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0) return;
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    // The copies made by dup2 lack the close-on-exec flag, so they alone survive execv.
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    std::vector<char*> argv;
    static char name[] = "tncsim";
    argv.push_back(name);
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(TNCSIM_BINARY, argv.data());
    // _exit skips the exit handlers and stdio buffers inherited from the test process.
    _exit(127);
  }
  // With the parent's write ends closed, a child that dies early gives end of input at once
  // instead of using up the timeout.
  close(out[1]);
  close(err[1]);
  if (pid_ > 0) line_ = ReadLine(out[0], kPatienceMs).value_or("");
  close(out[0]);
  told_fd_ = err[0];
}

Simulator::~Simulator() {
  if (pid_ > 0) Stop(SIGTERM);
  // Stop sets pid_ to -1 once the child is reaped, so this runs only when SIGTERM did not end it
  // in time.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (told_fd_ >= 0) close(told_fd_);
}

int Simulator::Stop(int signal_number, int timeout_ms) {
  // kill with -1 or 0 would signal many processes, not one.
  if (pid_ <= 0) return -1;
  kill(pid_, signal_number);
  return WaitForExit(timeout_ms);
}

int Simulator::WaitForExit(int timeout_ms) {
  const auto deadline = After(timeout_ms);
  while (pid_ > 0) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Tested after waitpid, so a timeout of 0 still looks once.
    if (RemainingMs(deadline) == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

namespace {

// The fields of /proc/PID/stat after the command name (which stands in parentheses and may
// hold blanks): the state first, then the parent's process id, and so on.
std::vector<std::string> StatFields(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> fields;
  // The last parenthesis is sought since the name may hold one itself: "7 (a) b) S 1" gives "S" as
  // the first field.
  const size_t end_of_name = text.rfind(')');
  if (end_of_name == std::string::npos) return fields;
  std::istringstream words(text.substr(end_of_name + 2));
  for (std::string field; words >> field;) fields.push_back(field);
  return fields;
}

}  // namespace

long Simulator::CpuMs() const {
  // utime and stime are the 12th and 13th fields.
  const std::vector<std::string> fields = StatFields(pid_);
  if (fields.size() < 13) return -1;
  const long ticks = std::atol(fields[11].c_str()) + std::atol(fields[12].c_str());
  // At 100 ticks per second, 7 ticks give 70 ms.
  return ticks * 1000 / sysconf(_SC_CLK_TCK);
}

bool Simulator::Asleep() const {
  const std::vector<std::string> fields = StatFields(pid_);
  return !fields.empty() && fields[0] == "S";
}

std::string Simulator::Told(const std::string& text, int timeout_ms) {
  const auto deadline = After(timeout_ms);
  while (const std::optional<std::string> line = ReadLine(told_fd_, RemainingMs(deadline)))
    if (line->find(text) != std::string::npos) return *line;
  return "";
}

PeerEnd::PeerEnd(const std::string& line) {
  fd_ = line.rfind("tcp:", 0) == 0 ? Connect(line.substr(4)) : OpenRawPty(line);
}

void PeerEnd::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  pending_.clear();
}

void PeerEnd::Send(const std::string& bytes) {
  size_t at = 0;
  while (fd_ >= 0 && at < bytes.size()) {
    const ssize_t count = write(fd_, bytes.data() + at, bytes.size() - at);
    if (count <= 0) return;
    at += static_cast<size_t>(count);
  }
}

bool PeerEnd::Fill(int timeout_ms) {
  pollfd in{fd_, POLLIN, 0};
  // A timeout of 0 still collects bytes that have already arrived.
  if (fd_ < 0 || poll(&in, 1, timeout_ms) <= 0) return false;
  char buffer[65536];
  const ssize_t count = read(fd_, buffer, sizeof buffer);
  if (count <= 0) return false;
  pending_.append(buffer, static_cast<size_t>(count));
  return true;
}

std::string PeerEnd::ReadUntil(const std::string& text, int timeout_ms) {
  const auto deadline = After(timeout_ms);
  size_t at;
  // The search covers all of pending_, so a text split between two reads is found.
  while ((at = pending_.find(text)) == std::string::npos) {
    if (!Fill(RemainingMs(deadline))) {
      std::string all;
      all.swap(pending_);
      return all;
    }
  }
  // For the text "cmd:" and pending_ "OKcmd:ab", at is 2: "OKcmd:" is returned and "ab" stays.
  std::string head = pending_.substr(0, at + text.size());
  pending_.erase(0, at + text.size());
  return head;
}

std::string PeerEnd::ReadBytes(size_t count, int timeout_ms) {
  const auto deadline = After(timeout_ms);
  while (pending_.size() < count && Fill(RemainingMs(deadline))) {
  }
  std::string head = pending_.substr(0, count);
  pending_.erase(0, head.size());
  return head;
}

std::string PeerEnd::ReadFor(int ms) {
  const auto deadline = After(ms);
  while (RemainingMs(deadline) > 0 && Fill(RemainingMs(deadline))) {
  }
  std::string all;
  all.swap(pending_);
  return all;
}

bool PeerEnd::HoldsUnread(int timeout_ms) const {
  const auto deadline = After(timeout_ms);
  for (;;) {
    int unread = 0;
    // FIONREAD counts the bytes waiting in the kernel without taking them; those already in
    // pending_ do not count.
    if (fd_ < 0 || ioctl(fd_, FIONREAD, &unread) != 0) return false;
    if (unread > 0) return true;
    if (RemainingMs(deadline) == 0) return false;
    pollfd in{fd_, POLLIN, 0};
    poll(&in, 1, RemainingMs(deadline));
  }
}

bool PeerEnd::ClosedByOtherEnd(int timeout_ms) {
  pollfd in{fd_, POLLIN, 0};
  char c;
  // Waiting data also wakes poll, but then read returns 1 and takes that byte, so the result is
  // false.
  return fd_ >= 0 && poll(&in, 1, timeout_ms) == 1 && read(fd_, &c, 1) == 0;
}

}  // namespace e2e
