// Runs the operator's program (--on-limit) for events, one run at a time on a thread of its
// own, so that a slow or hung program never holds up reception.
//
// Each job has a key (a channel, or the link): a key is granted at most one run per `every`
// (0: every job runs). A job that comes sooner is held back, when it is posted, so that what
// waits is one job a key however many come; when its key's time is up, the latest held job
// runs, with STATFEED_SUPPRESSED set to how many were held back (that one included; 0 for a
// run of its own). A run that outlasts `timeout` is killed with all it started. Every failure (cannot
// start, a status other than 0, a signal, killed) is reported, and the runs go on.
#ifndef STATFEED_HOOK_RUNNER_H_
#define STATFEED_HOOK_RUNNER_H_

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "statfeed/report.h"

namespace statfeed {

struct HookSettings {
  std::string program;
  std::chrono::milliseconds every{std::chrono::seconds(60)};
  std::chrono::milliseconds timeout{std::chrono::seconds(10)};
};

class HookRunner {
 public:
  struct Job {
    std::string key;
    std::string label;                   // what the reports call it ("22 PANEL TEMP ABOVE")
    std::vector<std::string> variables;  // "NAME=value", beside the program's environment
  };
  struct Counts {
    int runs = 0;
    int held = 0;    // held back, not run on their own
    int failed = 0;  // runs that did not end with status 0
  };

  // base: the environment the program gets besides each job's variables (variables named
  // STATFEED_... are left out of it, so that none of ours comes from elsewhere).
  HookRunner(const HookSettings& settings, std::vector<std::string> base, Reporter* reporter);
  ~HookRunner();  // Close
  HookRunner(const HookRunner&) = delete;
  HookRunner& operator=(const HookRunner&) = delete;

  // Never waits.
  void Post(Job job);
  // Runs what waits (held jobs at once), then ends the thread.
  void Close();
  Counts counts() const;

 private:
  using Clock = std::chrono::steady_clock;
  struct Key {
    std::optional<Clock::time_point> last_granted;
    std::optional<Job> held;
    int held_count = 0;
  };
  struct Granted {
    Job job;
    int held = 0;  // for STATFEED_SUPPRESSED
  };

  void Work();
  // Grants a run to each held job whose time is up (to all of them once closing); when the
  // next one is due.
  Clock::time_point GrantDue(Clock::time_point now);
  void Run(const Job& job, int held);

  HookSettings settings_;
  std::vector<std::string> base_;
  Reporter* reporter_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Granted> queue_;
  std::map<std::string, Key> keys_;
  Counts counts_;
  bool closing_ = false;
  std::thread worker_;
};

}  // namespace statfeed

#endif  // STATFEED_HOOK_RUNNER_H_
