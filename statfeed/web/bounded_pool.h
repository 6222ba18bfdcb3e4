// The web server's threads: a fixed number serve connections, and a connection beyond the cap
// is handed to a small set of threads of its own, marked, so that the server answers it at
// once with 503 and closes it. A flood of connections therefore costs a bounded number of
// threads, never more, and none of them is the feed's.
#ifndef STATFEED_WEB_BOUNDED_POOL_H_
#define STATFEED_WEB_BOUNDED_POOL_H_

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <httplib.h>

namespace statfeed {

class BoundedPool : public httplib::TaskQueue {
 public:
  // cap: connections served at once; refusers: threads that answer the rest.
  BoundedPool(int cap, int refusers);
  ~BoundedPool() override;

  void enqueue(std::function<void()> fn) override;
  void shutdown() override;

  // Whether the calling thread is answering a connection over the cap.
  static bool Refusing();

 private:
  struct Queue {
    std::deque<std::function<void()>> jobs;
    std::condition_variable ready;
  };
  void Work(Queue& queue, bool refusing);

  const int cap_;
  std::mutex mutex_;
  bool stopping_ = false;
  int outstanding_ = 0;  // connections queued or being served (not refused)
  Queue served_, refused_;
  std::vector<std::thread> threads_;
};

}  // namespace statfeed

#endif  // STATFEED_WEB_BOUNDED_POOL_H_
