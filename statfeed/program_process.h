// The statfeed binary as the tests run it: a process of its own in a directory, with its
// standard output and error in files there, waited for, signalled or killed, and always
// killed at the end, also when a test fails.
#ifndef STATFEED_PROGRAM_PROCESS_H_
#define STATFEED_PROGRAM_PROCESS_H_

#include <sys/types.h>

#include <string>
#include <vector>

namespace statfeed::testing {

class ProgramProcess {
 public:
  // Starts binary with args in directory dir; its output goes to dir/NAME.out and
  // dir/NAME.err (NAME: name). env: extra NAME=VALUE entries.
  ProgramProcess(const std::string& binary, const std::vector<std::string>& args,
                 const std::string& dir, const std::string& name,
                 const std::vector<std::string>& env = {});
  ~ProgramProcess();
  ProgramProcess(const ProgramProcess&) = delete;
  ProgramProcess& operator=(const ProgramProcess&) = delete;

  // The exit status (128 + the signal for a process a signal ended), waiting for it.
  int Wait();
  void Signal(int signal);
  bool Ended();  // without waiting
  std::string Out() const;
  std::string Err() const;

 private:
  pid_t pid_ = -1;
  int status_ = -1;
  std::string out_, err_;
};

// Runs binary to its end; the exit status.
int RunToEnd(const std::string& binary, const std::vector<std::string>& args,
             const std::string& dir, const std::string& name, std::string* out = nullptr,
             std::string* err = nullptr);

// Runs binary to its end with its standard error on a terminal of its own (a pty) and its
// standard output in dir/NAME.out; the exit status, and in *terminal what the terminal got.
int RunOnTerminal(const std::string& binary, const std::vector<std::string>& args,
                  const std::string& dir, const std::string& name, std::string* terminal);

}  // namespace statfeed::testing

#endif  // STATFEED_PROGRAM_PROCESS_H_
