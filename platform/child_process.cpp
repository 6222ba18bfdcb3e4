/*
 * Spawns a program with posix_spawnp, waits for it through a pidfd and kills it together with its
 * process group. pid_ holds the child's number from a successful Start until Wait or Kill has
 * reaped it, and running() is no more than a test of it. Clearing it at the reap matters, because
 * the system may then give the number to another process. The free functions look a program up in
 * PATH, put a wait status into words and copy the environment.
 */
#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

extern char** environ;

namespace platform {

namespace {

// The spawn's attributes: its own process group, every signal at its default and none blocked.
class SpawnAttributes {
 public:
  SpawnAttributes() {
    posix_spawnattr_init(&attr_);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr_, &none);
    posix_spawnattr_setsigdefault(&attr_, &all);
    // Group 0 asks for a new group numbered as the child's own pid, which is what lets Kill
    // address the group as -pid_.
    posix_spawnattr_setpgroup(&attr_, 0);
    // An attribute set above takes effect only when its flag is given here.
    posix_spawnattr_setflags(&attr_,
                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attr_); }
  const posix_spawnattr_t* get() const { return &attr_; }

 private:
  posix_spawnattr_t attr_;
};

// Standard input from /dev/null, standard output onto standard error (ours may be data, the
// line protocol a feed writes there); every descriptor above standard error closed.
class SpawnFiles {
 public:
  SpawnFiles() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The actions run in the child in the order they are added; standard error is the source here
    // and stays open, as closing starts at 3.
    posix_spawn_file_actions_adddup2(&actions_, STDERR_FILENO, STDOUT_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1);
  }
  ~SpawnFiles() { posix_spawn_file_actions_destroy(&actions_); }
  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// The result points into texts and ends with the null that argv and envp need, so texts must
// outlive it and stay unchanged meanwhile.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

ChildProcess::~ChildProcess() {
  if (running()) Kill();
}

int ChildProcess::Start(const std::string& program, const std::vector<std::string>& env,
                        std::string* error) {
  std::vector<std::string> argv_texts{program};
  std::vector<std::string> env_texts = env;
  std::vector<char*> argv = Pointers(argv_texts);
  std::vector<char*> envp = Pointers(env_texts);
  const SpawnAttributes attributes;
  const SpawnFiles files;
  pid_t pid = -1;
  // posix_spawnp returns the error number itself, so strerror is given the result and not errno.
  const int failed =
      posix_spawnp(&pid, program.c_str(), files.get(), attributes.get(), argv.data(), envp.data());
  if (failed != 0) {
    *error = "cannot run " + program + ": " + std::strerror(failed);
    return -1;
  }
  pid_ = pid;
  // When the call fails this is -1, and Wait falls back on polling with waitpid.
  pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  return 0;
}

int ChildProcess::Wait(std::chrono::milliseconds timeout, int* status) {
  // With no child to wait for, *status is left untouched.
  if (!running()) return 1;
  if (pidfd_ >= 0) {
    const auto limit = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      // Worked out anew on each pass, so that a signal interrupting poll does not lengthen the
      // wait. The clamp to 0 below matters because poll takes a negative timeout as no limit.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          limit - std::chrono::steady_clock::now());
      pollfd ended{pidfd_, POLLIN, 0};
      const int ready = ::poll(&ended, 1, static_cast<int>(std::max<int64_t>(0, left.count())));
      if (ready > 0) break;
      if (ready == 0 || errno != EINTR) return 0;
    }
  } else {
    // Without pidfds (an old kernel): look every 10 ms.
    const auto limit = std::chrono::steady_clock::now() + timeout;
    while (::waitpid(pid_, status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= limit) return 0;
      ::usleep(10000);
    }
    pid_ = -1;
    return 1;
  }
  while (::waitpid(pid_, status, 0) < 0 && errno == EINTR) {
  }
  ::close(pidfd_);
  pidfd_ = -1;
  pid_ = -1;
  return 1;
}

void ChildProcess::Kill() {
  // Without this check pid_ could be -1, and kill with -1 signals every process this one has
  // permission to signal.
  if (!running()) return;
  ::kill(-pid_, SIGKILL);
  ::kill(pid_, SIGKILL);  // should it have left its group
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  if (pidfd_ >= 0) ::close(pidfd_);
  pidfd_ = -1;
  pid_ = -1;
}

bool IsRunnable(const std::string& program) {
  const auto executable = [](const std::string& path) {
    struct stat info {};
    // Directories can carry the execute bit too, hence the test for a regular file.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
  };
  if (program.empty()) return false;
  if (program.find('/') != std::string::npos) return executable(program);
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "/usr/bin:/bin";
  for (;;) {
    const size_t colon = dirs.find(':');
    // With "/usr/bin:/bin" colon is 8 and dir is "/usr/bin"; the next pass finds no colon, and
    // substr then gives all that is left, "/bin".
    const std::string_view dir = dirs.substr(0, colon);
    // An empty entry in PATH stands for the current directory.
    if (executable((dir.empty() ? std::string(".") : std::string(dir)) + "/" + program))
      return true;
    if (colon == std::string_view::npos) return false;
    dirs.remove_prefix(colon + 1);
  }
}

std::string DescribeExit(int status) {
  if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "ended with wait status " + std::to_string(status);
}

std::vector<std::string> Environment() {
  std::vector<std::string> env;
  for (char** variable = environ; *variable != nullptr; ++variable) env.emplace_back(*variable);
  return env;
}

}  // namespace platform
