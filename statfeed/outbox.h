// The batching and retrying between the InfluxDB sink and the server: batches go out over a
// few kept-alive connections at once; each ends accepted, refused (what the server refused is
// reported with its source offsets and passed over) or kept and sent again: after the
// server's Retry-After, else after a back-off that doubles up to a cap, without limit. A 413
// splits a batch in halves. A 4xx that no retry can mend (no such database, credentials
// refused) fails the outbox with the server's message.
//
// Batches are acknowledged to the checkpoint in the order they were given, whatever order
// their answers come in: the checkpoint moves only to the end of the last batch below which
// every batch is done. While max_batches wait, Submit waits too: the capture holds the rest.
#ifndef STATFEED_OUTBOX_H_
#define STATFEED_OUTBOX_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "statfeed/checkpoint.h"
#include "statfeed/http_client.h"
#include "statfeed/influx_target.h"
#include "statfeed/report.h"

namespace statfeed {

struct OutboxSettings {
  int connections = 4;
  int max_batches = 12;  // given but not yet acknowledged
  int64_t first_backoff_ms = 100;
  int64_t max_backoff_ms = 2000;
  int64_t max_retry_after_ms = 10 * 60 * 1000;  // a longer Retry-After is taken as this
  long timeout_ms = 60000;
};

// Where a frame's lines start in a batch's body, and the frame's position.
struct FrameMark {
  size_t begin;
  SourcePosition at;
};

struct Batch {
  std::string body;  // whole lines, each ended by \n
  int points = 0;
  std::vector<FrameMark> frames;
  std::vector<SourcePosition> done;  // what acknowledging the batch completes, per source
};

class Outbox {
 public:
  struct Counts {
    uint64_t accepted_batches = 0;
    uint64_t requests = 0;
    uint64_t retries = 0;
    uint64_t splits = 0;
    uint64_t refused_points = 0;
  };

  // sink: the sink's id in checkpoint. Starts the outbox's thread.
  Outbox(const InfluxTarget& target, const OutboxSettings& settings, Checkpoint* checkpoint,
         int sink, Reporter* reporter);
  ~Outbox();

  // Hands a batch over; waits while max_batches are not acknowledged. -1 once the outbox has
  // failed (it has reported why).
  int Submit(Batch batch);
  // Waits until every batch given is acknowledged (0) or the outbox has failed (-1).
  int Drain();
  // Ends the thread; what is not acknowledged stays so (a later run sends it).
  void Stop();
  // From any thread: Submit and Drain wait no more (they return -1), nothing more is sent;
  // Stop still ends the thread.
  void Interrupt();

  Counts counts() const;
  bool failed() const;

 private:
  struct Entry {
    Batch batch;
    int open_parts = 0;
  };
  struct Part {
    uint64_t entry;  // sequence number of its entry
    size_t begin, end;
    int attempt = 0;
    std::chrono::steady_clock::time_point due;
  };

  void Work();
  void StartDue(std::unique_lock<std::mutex>& lock);
  void Handle(const HttpResult& result, const Part& part);
  void Refused(const Entry& entry, const Part& part, const std::string& message);
  void Deliver(std::unique_lock<std::mutex>& lock);
  void Fail(const std::string& message);
  int WaitMs() const;
  Entry& EntryOf(uint64_t sequence) { return entries_[sequence - first_sequence_]; }

  InfluxTarget target_;
  OutboxSettings settings_;
  std::string url_;
  Checkpoint* checkpoint_;
  int sink_;
  Reporter* reporter_;
  HttpClient http_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Entry> entries_;                         // not yet acknowledged, in order
  uint64_t first_sequence_ = 0;                       // of entries_.front()
  std::deque<Part> waiting_;                          // to be sent, soonest first within equal dues
  std::vector<std::pair<uint64_t, Part>> in_flight_;  // by request tag
  uint64_t next_tag_ = 1;
  bool stop_ = false;
  bool failed_ = false;
  bool outage_ = false;  // reported, and not yet over
  Counts counts_;
  std::thread thread_;
};

}  // namespace statfeed

#endif  // STATFEED_OUTBOX_H_
