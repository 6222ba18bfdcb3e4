// A program started as a child of its own: never through a shell, with no argument but its
// name, the environment it is given, standard input from /dev/null, its standard output and
// error both onto ours of errors (our standard output may be data), no other descriptor of
// ours, default signal handling and mask (whatever this program
// blocks), and a process group of its own, so that a hung one is killed with all it started.
#ifndef PLATFORM_CHILD_PROCESS_H_
#define PLATFORM_CHILD_PROCESS_H_

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace platform {

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();  // kills it if it still runs
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts program (a name without a slash is looked up in PATH) with argv {program} and env
  // ("NAME=value" each) as its whole environment. 0, or -1 with the reason in *error.
  int Start(const std::string& program, const std::vector<std::string>& env, std::string* error);

  // Waits up to timeout for it to end: 1 when it has (*status as waitpid gives it), 0 when it
  // still runs.
  int Wait(std::chrono::milliseconds timeout, int* status);

  // Kills its process group (SIGKILL) and reaps it.
  void Kill();

  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int pidfd_ = -1;  // readable once the child has ended
};

// Whether Start could run program: a path to an executable file, or a name without a slash
// that PATH holds as one.
bool IsRunnable(const std::string& program);

// What a waitpid status says: "exited with status 3", "killed by signal 9".
std::string DescribeExit(int status);

// This process's environment, "NAME=value" each.
std::vector<std::string> Environment();

}  // namespace platform

#endif  // PLATFORM_CHILD_PROCESS_H_
