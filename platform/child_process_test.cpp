/*
 * Runs small shell scripts as real children and checks what they report from inside. Each script
 * gets the path of its output file through the environment, since a child has no arguments and its
 * standard output goes to ours of errors. The test then waits for the end, or for the file to
 * appear, and reads it back. Limits of 60 seconds are there for failures; a passing run ends far
 * sooner.
 */
#include "platform/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace platform {
namespace {

// A scratch directory with scripts in it, removed at the end.
class Scripts {
 public:
  Scripts() {
    char pattern[] = "/tmp/child_process_test.XXXXXX";
    // mkdtemp returns a pointer to the local pattern, which the assignment copies before the array
    // goes.
    dir_ = ::mkdtemp(pattern);
  }
  ~Scripts() { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  std::string Write(const std::string& name, const std::string& body) const {
    const std::string path = File(name);
    std::ofstream(path) << "#!/bin/sh\n" << body;
    ::chmod(path.c_str(), 0755);
    return path;
  }
  std::string File(const std::string& name) const { return dir_ + "/" + name; }
  // A file that does not exist reads as an empty string, which lets a test poll for one to appear.
  std::string Read(const std::string& name) const {
    std::ifstream in(File(name));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::string dir_;
};

bool WaitFor(const std::function<bool()>& done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < limit) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(ChildProcessTest, ExitStatusesAreTold) {
  const Scripts scripts;
  // In the last case the shell sends SIGKILL to itself, so the status carries a signal and no exit
  // code.
  struct Case {
    const char* body;
    const char* told;
  } cases[] = {
      {"exit 0\n", "exited with status 0"},
      {"exit 3\n", "exited with status 3"},
      {"kill -KILL $$\n", "killed by signal 9"},
  };
  for (const Case& c : cases) {
    ChildProcess child;
    std::string error;
    ASSERT_EQ(child.Start(scripts.Write("s", c.body), {}, &error), 0) << error;
    int status = 0;
    ASSERT_EQ(child.Wait(std::chrono::seconds(60), &status), 1);
    EXPECT_EQ(DescribeExit(status), c.told);
    EXPECT_FALSE(child.running());
  }
}

TEST(ChildProcessTest, OnlyItsNameAndTheGivenEnvironment) {
  const Scripts scripts;
  // Writes the argument count, the program's name, ONE and HOME. ONE holds a space, a semicolon
  // and $(x), which would be split or run had a shell read them on the way. The form ${HOME-unset}
  // gives "unset" only when HOME is absent, so our own HOME leaking through would show.
  const std::string program = scripts.Write(
      "s", "printf '%s|%s|%s|%s\\n' \"$#\" \"$0\" \"$ONE\" \"${HOME-unset}\" > \"$OUT\"\n");
  ChildProcess child;
  std::string error;
  ASSERT_EQ(child.Start(program, {"ONE=a b; $(x)", "OUT=" + scripts.File("out")}, &error), 0)
      << error;
  int status = 0;
  ASSERT_EQ(child.Wait(std::chrono::seconds(60), &status), 1);
  EXPECT_EQ(scripts.Read("out"), "0|" + program + "|a b; $(x)|unset\n");
}

TEST(ChildProcessTest, NeitherOurBlockedSignalsNorOurDescriptors) {
  const Scripts scripts;
  const int open_fd = ::open("/dev/null", O_RDONLY);  // no close-on-exec
  // Descriptors 0 to 2 are set up for the child and open in any case, so only a higher one proves
  // anything.
  ASSERT_GT(open_fd, 2);
  sigset_t term, before;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  // SIGTERM is blocked while Start runs: a child that inherited the mask would survive its own
  // kill and go on to the sleep.
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &term, &before), 0);
  const std::string program = scripts.Write(
      "s", "if [ -e /proc/$$/fd/$FD ]; then echo open; else echo closed; fi > \"$OUT\"\n"
           "kill -TERM $$\nsleep 60\n");
  ChildProcess child;
  std::string error;
  const int started = child.Start(
      program, {"FD=" + std::to_string(open_fd), "OUT=" + scripts.File("out")}, &error);
  // Restored before the assertion on started, which may leave the test early and would otherwise
  // keep SIGTERM blocked for later tests.
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  ::close(open_fd);
  ASSERT_EQ(started, 0) << error;
  int status = 0;
  ASSERT_EQ(child.Wait(std::chrono::seconds(60), &status), 1);
  EXPECT_EQ(DescribeExit(status), "killed by signal 15");
  EXPECT_EQ(scripts.Read("out"), "closed\n");
}

TEST(ChildProcessTest, AHungOneIsKilledWithWhatItStarted) {
  const Scripts scripts;
  // The pid is written under a temporary name and then renamed, so the reader never sees an empty
  // or half-written file. The final wait keeps the shell alive as long as its sleep.
  const std::string program =
      scripts.Write("s", "sleep 600 &\necho $! > \"$OUT.tmp\"\nmv \"$OUT.tmp\" \"$OUT\"\nwait\n");
  ChildProcess child;
  std::string error;
  ASSERT_EQ(child.Start(program, {"OUT=" + scripts.File("pid")}, &error), 0) << error;
  ASSERT_TRUE(WaitFor([&] { return !scripts.Read("pid").empty(); }));
  const pid_t sleeper = std::atoi(scripts.Read("pid").c_str());
  int status = 0;
  // A wait that times out returns 0 and leaves the child to be waited for again or killed.
  EXPECT_EQ(child.Wait(std::chrono::milliseconds(100), &status), 0);
  EXPECT_TRUE(child.running());
  child.Kill();
  EXPECT_FALSE(child.running());
  // Gone, or a zombie waiting for whoever reaps orphans here.
  EXPECT_TRUE(WaitFor([&] {
    // The line starts with the pid, the name in parentheses and the state, as in "123 (sleep) S";
    // a failed read means the process is gone.
    std::ifstream stat("/proc/" + std::to_string(sleeper) + "/stat");
    std::string pid, name, state;
    return !(stat >> pid >> name >> state) || state == "Z";
  }));
}

TEST(ChildProcessTest, WhatCanRun) {
  const Scripts scripts;
  const std::string script = scripts.Write("s", "exit 0\n");
  const std::string plain = scripts.File("plain");
  std::ofstream(plain) << "text\n";
  // The plain file lacks the execute bit, /tmp has it but is a directory, and sh has to be found
  // through PATH.
  struct Case {
    std::string program;
    bool runnable;
  } cases[] = {
      {script, true},           {plain, false},   {scripts.File("none"), false},
      {"/tmp", false},          {"sh", true},     {"no-such-program-here", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsRunnable(c.program), c.runnable) << c.program;
}

TEST(ChildProcessTest, AProgramThatIsNotThereIsTold) {
  ChildProcess child;
  std::string error;
  // The failed exec comes back as the result of Start, so there is no child to wait for.
  EXPECT_EQ(child.Start("/nonexistent/hook", {}, &error), -1);
  EXPECT_EQ(error, "cannot run /nonexistent/hook: No such file or directory");
  EXPECT_FALSE(child.running());
}

}  // namespace
}  // namespace platform
