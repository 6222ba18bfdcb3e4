/*
 * Limits and runs the program for posted jobs. Post decides under the mutex whether a job goes to
 * the queue or is held under its key; the worker thread moves held jobs to the queue when they are
 * due and runs the queue in order. The mutex is released while the program runs, so posting does
 * not wait for it. Closing makes held jobs due at once, and the worker ends when the queue is
 * empty.
 */
#include "statfeed/hook_runner.h"

#include "platform/child_process.h"

namespace statfeed {

namespace {

// "10 s", or "250 ms" where whole seconds would not say it.
std::string DurationText(std::chrono::milliseconds duration) {
  // 10000 gives "10 s", 1500 gives "1500 ms".
  if (duration.count() % 1000 == 0) return std::to_string(duration.count() / 1000) + " s";
  return std::to_string(duration.count()) + " ms";
}

}  // namespace

HookRunner::HookRunner(const HookSettings& settings, std::vector<std::string> base,
                       Reporter* reporter)
    : settings_(settings), reporter_(reporter) {
  for (std::string& variable : base)
    if (variable.rfind("STATFEED_", 0) != 0) base_.push_back(std::move(variable));
  // Started last, because Work reads base_ without the lock.
  worker_ = std::thread([this] { Work(); });
}

HookRunner::~HookRunner() { Close(); }

void HookRunner::Post(Job job) {
  {
    std::lock_guard lock(mutex_);
    const Clock::time_point now = Clock::now();
    Key& key = keys_[job.key];
    // Measured from the last grant, not from the end of the run. A key's first job is granted at
    // once, and with an interval of 0 nothing is held.
    if (key.last_granted && now - *key.last_granted < settings_.every) {
      // The newer job replaces the held one while the count goes on: with an interval of 60 s,
      // jobs at 0, 1 and 2 s give a run with 0 and, at 60 s, the third job with 2.
      key.held = std::move(job);
      ++key.held_count;
      ++counts_.held;
    } else {
      key.last_granted = now;
      queue_.push_back({std::move(job), 0});
    }
  }
  wake_.notify_one();  // for the run, or for when the held job is due
}

void HookRunner::Close() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  wake_.notify_one();
  // Makes a second Close harmless, as when the destructor follows an explicit one.
  if (worker_.joinable()) worker_.join();
}

HookRunner::Counts HookRunner::counts() const {
  std::lock_guard lock(mutex_);
  return counts_;
}

// Called with mutex_ held. The largest time point means that no job is left held.
HookRunner::Clock::time_point HookRunner::GrantDue(Clock::time_point now) {
  Clock::time_point next_due = Clock::time_point::max();
  for (auto& [name, key] : keys_) {
    if (!key.held) continue;
    const Clock::time_point due = *key.last_granted + settings_.every;
    if (closing_ || due <= now) {
      queue_.push_back({std::move(*key.held), key.held_count});
      key.held.reset();
      key.held_count = 0;
      // The summary run counts as a grant too, so the key's next interval starts here.
      key.last_granted = now;
    } else {
      next_due = std::min(next_due, due);
    }
  }
  return next_due;
}

void HookRunner::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    const Clock::time_point next_due = GrantDue(Clock::now());
    if (queue_.empty()) {
      // Checked only with an empty queue, after GrantDue has released the held jobs, so none is
      // lost on closing.
      if (closing_) return;
      if (next_due == Clock::time_point::max()) {
        wake_.wait(lock);
      } else {
        wake_.wait_until(lock, next_due);
      }
      continue;
    }
    const Granted granted = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    Run(granted.job, granted.held);
    lock.lock();
  }
}

void HookRunner::Run(const Job& job, int held) {
  std::vector<std::string> env = base_;
  env.insert(env.end(), job.variables.begin(), job.variables.end());
  env.push_back("STATFEED_SUPPRESSED=" + std::to_string(held));
  platform::ChildProcess child;
  std::string error;
  bool failed = false;
  if (child.Start(settings_.program, env, &error) != 0) {
    reporter_->Report("on-limit: " + error + " (" + job.label + ")");
    failed = true;
  } else {
    int status = 0;
    // A result of 0 is taken as time run out, with no status to look at.
    if (child.Wait(settings_.timeout, &status) == 0) {
      child.Kill();
      reporter_->Report("on-limit: " + settings_.program + " killed after " +
                        DurationText(settings_.timeout) + " (" + job.label + ")");
      failed = true;
    } else if (status != 0) {
      reporter_->Report("on-limit: " + settings_.program + " " + platform::DescribeExit(status) +
                        " (" + job.label + ")");
      failed = true;
    }
  }
  std::lock_guard lock(mutex_);
  // Counted after the run, so a run in progress is not yet in the counts.
  ++counts_.runs;
  if (failed) ++counts_.failed;
}

}  // namespace statfeed
