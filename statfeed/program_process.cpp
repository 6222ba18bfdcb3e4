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

ProgramProcess::ProgramProcess(const std::string& binary, const std::vector<std::string>& args,
                               const std::string& dir, const std::string& name,
                               const std::vector<std::string>& env)
    : out_(dir + "/" + name + ".out"), err_(dir + "/" + name + ".err") {
  std::vector<std::string> words = {binary};
  words.insert(words.end(), args.begin(), args.end());
  pid_ = fork();
  if (pid_ != 0) return;
  prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives the test
  const int out = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int err = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int none = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (out < 0 || err < 0 || none < 0 || dup2(none, 0) < 0 || dup2(out, 1) < 0 ||
      dup2(err, 2) < 0 || chdir(dir.c_str()) != 0)
    _exit(126);
  for (const std::string& entry : env) putenv(const_cast<char*>(entry.c_str()));
  // Signals as a shell would leave them, whatever the test process blocked.
  sigset_t none_blocked;
  sigemptyset(&none_blocked);
  sigprocmask(SIG_SETMASK, &none_blocked, nullptr);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(127);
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
  pid_ = -1;
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return status_;
}

bool ProgramProcess::Ended() {
  if (pid_ <= 0) return true;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
  pid_ = -1;
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

void ProgramProcess::Signal(int signal) {
  if (pid_ > 0) kill(pid_, signal);
}

std::string ProgramProcess::Out() const { return ReadFile(out_); }
std::string ProgramProcess::Err() const { return ReadFile(err_); }

int RunToEnd(const std::string& binary, const std::vector<std::string>& args,
             const std::string& dir, const std::string& name, std::string* out,
             std::string* err) {
  ProgramProcess process(binary, args, dir, name);
  const int status = process.Wait();
  if (out != nullptr) *out = process.Out();
  if (err != nullptr) *err = process.Err();
  return status;
}

}  // namespace statfeed::testing
