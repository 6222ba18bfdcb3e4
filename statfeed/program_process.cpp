/*
 * Runs a program in a child process for the tests: fork, redirection of the standard streams, a
 * change of directory, then exec. A ProgramProcess holds the child's pid until Wait or Ended reaps
 * it, and from then on its status, so later calls answer from memory. RunToEnd is that class used
 * from start to finish, while RunOnTerminal forks by itself, with a pty as the child's standard
 * error.
 */
#include "statfeed/program_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "statfeed/test_support.h"

namespace statfeed::testing {

namespace {

// In the child: the program, with the signals as a shell would leave them, whatever the test
// process blocked.
[[noreturn]] void Exec(std::vector<std::string> words) {
  sigset_t none_blocked;
  sigemptyset(&none_blocked);
  // The mask of blocked signals survives exec, so without this a SIGTERM blocked in the test would
  // stay pending in the program.
  sigprocmask(SIG_SETMASK, &none_blocked, nullptr);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(127);
}

// The exit status, or 128 and the signal that ended it.
int StatusOf(int wait_status) {
  // An exit with 3 gives 3; an end by SIGKILL, which is 9, gives 137.
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

}  // namespace

ProgramProcess::ProgramProcess(const std::string& binary, const std::vector<std::string>& args,
                               const std::string& dir, const std::string& name,
                               const std::vector<std::string>& env)
    : out_(dir + "/" + name + ".out"), err_(dir + "/" + name + ".err") {
  std::vector<std::string> words = {binary};
  words.insert(words.end(), args.begin(), args.end());
  pid_ = fork();
  if (pid_ != 0) return;
  prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives the test
  // Opened before chdir, so a relative dir still counts from the test's own directory.
  const int out = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int err = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int none = open("/dev/null", O_RDONLY | O_CLOEXEC);
  // dup2 leaves close-on-exec off on its copies, so 0, 1 and 2 stay open through exec while the
  // originals close.
  if (out < 0 || err < 0 || none < 0 || dup2(none, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
      chdir(dir.c_str()) != 0)
    _exit(126);
  // putenv keeps the pointer, not a copy, so the entries must stay in place until exec.
  for (const std::string& entry : env) putenv(const_cast<char*>(entry.c_str()));
  Exec(words);
}

ProgramProcess::~ProgramProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    Wait();
  }
}

int ProgramProcess::Wait() {
  if (pid_ <= 0) return status_;
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  // Once reaped, the pid may be given to another process; clearing it keeps Signal and the
  // destructor away from that one.
  pid_ = -1;
  status_ = StatusOf(status);
  return status_;
}

bool ProgramProcess::Ended() {
  if (pid_ <= 0) return true;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
  pid_ = -1;
  status_ = StatusOf(status);
  return true;
}

void ProgramProcess::Signal(int signal) {
  if (pid_ > 0) kill(pid_, signal);
}

std::string ProgramProcess::Out() const { return ReadFile(out_); }
std::string ProgramProcess::Err() const { return ReadFile(err_); }

int RunToEnd(const std::string& binary, const std::vector<std::string>& args,
             const std::string& dir, const std::string& name, std::string* out, std::string* err) {
  ProgramProcess process(binary, args, dir, name);
  const int status = process.Wait();
  if (out != nullptr) *out = process.Out();
  if (err != nullptr) *err = process.Err();
  return status;
}

int RunOnTerminal(const std::string& binary, const std::vector<std::string>& args,
                  const std::string& dir, const std::string& name, std::string* terminal) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
  const std::string slave_name = ptsname(master);
  std::vector<std::string> words = {binary};
  words.insert(words.end(), args.begin(), args.end());
  const std::string out_path = dir + "/" + name + ".out";
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    setsid();
    // After setsid the child has no controlling terminal, so on Linux this open, without O_NOCTTY,
    // makes the pty its own.
    const int slave = open(slave_name.c_str(), O_RDWR);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (slave < 0 || out < 0 || dup2(out, 1) < 0 || dup2(slave, 2) < 0 || chdir(dir.c_str()) != 0)
      _exit(126);
    Exec(words);
  }
  // Everything the terminal gets until the program's end closes the last hold on it.
  terminal->clear();
  char bytes[4096];
  // Reading has to come before waitpid: a program that fills the pty's buffer blocks until someone
  // reads, and waiting first would hang both.
  for (;;) {
    const ssize_t got = read(master, bytes, sizeof bytes);
    if (got > 0) {
      terminal->append(bytes, static_cast<size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the far end is closed
    }
  }
  close(master);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return StatusOf(status);
}

}  // namespace statfeed::testing
