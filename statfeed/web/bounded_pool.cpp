/*
 * Runs each connection's job on one of two groups of threads that share a mutex and a stop flag.
 * enqueue picks the queue by how many served jobs are outstanding, and Work drains that one queue
 * until shutdown. A thread's group is fixed when it starts, and Refusing reports it to the job
 * running there.
 */
#include "statfeed/web/bounded_pool.h"

namespace statfeed {
namespace {

thread_local bool refusing_here = false;

}  // namespace

BoundedPool::BoundedPool(int cap, int refusers) : cap_(cap) {
  for (int i = 0; i < cap; ++i) threads_.emplace_back([this] { Work(served_, false); });
  for (int i = 0; i < refusers; ++i) threads_.emplace_back([this] { Work(refused_, true); });
}

BoundedPool::~BoundedPool() { shutdown(); }

bool BoundedPool::Refusing() { return refusing_here; }

void BoundedPool::enqueue(std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(mutex_);
  // With a cap of 2, two jobs queued or running send the third to the refusers.
  if (outstanding_ < cap_) {
    ++outstanding_;
    served_.jobs.push_back(std::move(fn));
    served_.ready.notify_one();
  } else {
    refused_.jobs.push_back(std::move(fn));
    refused_.ready.notify_one();
  }
}

void BoundedPool::shutdown() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    served_.ready.notify_all();
    refused_.ready.notify_all();
  }
  for (std::thread& thread : threads_)
    if (thread.joinable()) thread.join();
}

void BoundedPool::Work(Queue& queue, bool refusing) {
  refusing_here = refusing;
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      queue.ready.wait(lock, [&] { return stopping_ || !queue.jobs.empty(); });
      if (queue.jobs.empty()) return;  // stopping, and nothing left to close
      job = std::move(queue.jobs.front());
      queue.jobs.pop_front();
    }
    job();  // serves the connection and closes it
    if (!refusing) {
      // Counted down only after the job returns, so a running connection keeps its place.
      std::lock_guard<std::mutex> lock(mutex_);
      --outstanding_;
    }
  }
}

}  // namespace statfeed
