#include "statfeed/hook_runner.h"

#include "platform/child_process.h"

namespace statfeed {

namespace {

// "10 s", or "250 ms" where whole seconds would not say it.
std::string DurationText(std::chrono::milliseconds duration) {
  if (duration.count() % 1000 == 0) return std::to_string(duration.count() / 1000) + " s";
  return std::to_string(duration.count()) + " ms";
}

}  // namespace

HookRunner::HookRunner(const HookSettings& settings, std::vector<std::string> base,
                       Reporter* reporter)
    : settings_(settings), reporter_(reporter) {
  for (std::string& variable : base)
    if (variable.rfind("STATFEED_", 0) != 0) base_.push_back(std::move(variable));
  worker_ = std::thread([this] { Work(); });
}

HookRunner::~HookRunner() { Close(); }

void HookRunner::Post(Job job) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void HookRunner::Close() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  wake_.notify_one();
  if (worker_.joinable()) worker_.join();
}

HookRunner::Counts HookRunner::counts() const {
  std::lock_guard lock(mutex_);
  return counts_;
}

bool HookRunner::TakeDue(Clock::time_point now, Job* job, int* held, Clock::time_point* next_due) {
  *next_due = Clock::time_point::max();
  for (auto& [name, key] : keys_) {
    if (!key.held) continue;
    const Clock::time_point due = *key.last_run + settings_.every;
    if (closing_ || due <= now) {
      *job = std::move(*key.held);
      *held = key.held_count;
      key.held.reset();
      key.held_count = 0;
      key.last_run = now;
      return true;
    }
    *next_due = std::min(*next_due, due);
  }
  return false;
}

void HookRunner::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    const Clock::time_point now = Clock::now();
    Job job;
    int held = 0;
    Clock::time_point next_due;
    if (!queue_.empty()) {
      job = std::move(queue_.front());
      queue_.pop_front();
      Key& key = keys_[job.key];
      if (key.last_run && now - *key.last_run < settings_.every) {
        key.held = std::move(job);
        ++key.held_count;
        ++counts_.held;
        continue;
      }
      key.last_run = now;
    } else if (!TakeDue(now, &job, &held, &next_due)) {
      if (closing_) return;
      if (next_due == Clock::time_point::max()) {
        wake_.wait(lock);
      } else {
        wake_.wait_until(lock, next_due);
      }
      continue;
    }
    lock.unlock();
    Run(job, held);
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
  ++counts_.runs;
  if (failed) ++counts_.failed;
}

}  // namespace statfeed
