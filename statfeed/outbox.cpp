/*
 * Sends batches of points to InfluxDB from one worker thread and acknowledges them to the
 * checkpoint in the order they were submitted, whatever order the answers come in. Submit queues a
 * batch as an entry with one part; the worker posts the parts that are due, and each answer
 * finishes a part, splits it, or puts it back to wait. An entry leaves the front of the queue once
 * it has no open parts. mutex_ guards the queue, the parts and the counters, and is released while
 * the worker waits for the network. A fatal answer ends the sending for good, and Submit and Drain
 * then return -1.
 */
#include "statfeed/outbox.h"

#include <algorithm>
#include <ctime>

#include "statfeed/influx_response.h"

namespace statfeed {

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kOffsetsListed = 10;

HttpSettings HttpOf(const InfluxTarget& target, const OutboxSettings& settings) {
  HttpSettings http;
  if (!target.credentials.token.empty())
    http.headers.push_back("Authorization: Token " + target.credentials.token);
  http.user = target.credentials.user;
  http.password = target.credentials.password;
  http.ca_file = target.ca_file;
  http.timeout_ms = settings.timeout_ms;
  return http;
}

// Where to cut the lines [begin, end) of body in two: after the line end nearest the middle;
// end when they are one line.
size_t SplitPoint(std::string_view body, size_t begin, size_t end) {
  // The line end at or after the middle is taken if anything follows it, otherwise one before it.
  // "a\nbb\ncc\n" has its middle at 4, which is a line end, so the cut is at 5. In "a\nbbbb\n" the
  // middle is 3 and the next line end closes the text, so the search goes back to 1 and cuts at 2.
  const size_t middle = begin + (end - begin) / 2;
  const size_t after = body.find('\n', middle);
  if (after != std::string_view::npos && after + 1 < end) return after + 1;
  // With begin and middle both 0, middle - 1 would wrap round and search the whole body.
  const size_t before = body.rfind('\n', middle == begin ? begin : middle - 1);
  if (before != std::string_view::npos && before >= begin && before + 1 < end) return before + 1;
  return end;
}

}  // namespace

Outbox::Outbox(const InfluxTarget& target, const OutboxSettings& settings, Checkpoint* checkpoint,
               int sink, Reporter* reporter)
    : target_(target),
      settings_(settings),
      url_(WriteUrl(target)),
      checkpoint_(checkpoint),
      sink_(sink),
      reporter_(reporter),
      http_(settings.connections, HttpOf(target, settings)) {
  // Started in the body, when all members are initialized, because Work uses them at once.
  thread_ = std::thread(&Outbox::Work, this);
}

Outbox::~Outbox() { Stop(); }

// Blocks while max_batches entries are held, which slows the caller to the server's pace. An empty
// body gets no part and no request, but still takes its place in the queue, so its position is
// acknowledged after the batches before it.
int Outbox::Submit(Batch batch) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] {
    return failed_ || stop_ || entries_.size() < static_cast<size_t>(settings_.max_batches);
  });
  if (failed_ || stop_) return -1;
  // Parts refer to their entry by this running number, not by an index, since indexes shift when
  // Deliver pops the front. With first_sequence_ 5 and two entries held, the new one is 7.
  const uint64_t sequence = first_sequence_ + entries_.size();
  // Read before the batch is moved from.
  const size_t size = batch.body.size();
  entries_.push_back({std::move(batch), size > 0 ? 1 : 0});
  if (size > 0) waiting_.push_back({sequence, 0, size, 0, Clock::now()});
  lock.unlock();
  http_.Wake();
  return 0;
}

int Outbox::Drain() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return failed_ || stop_ || entries_.empty(); });
  return entries_.empty() && !failed_ ? 0 : -1;
}

// Does not wait for queued batches; they stay unacknowledged. Call Drain first if they have to go
// out.
void Outbox::Stop() {
  Interrupt();
  if (thread_.joinable()) thread_.join();
}

void Outbox::Interrupt() {
  {
    // Set under the mutex so that a waiter cannot check its condition, miss the change and then
    // sleep through the notification. Callers wait on changed_, the worker in http_.Run, so both
    // are woken.
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  http_.Wake();
}

Outbox::Counts Outbox::counts() const {
  std::lock_guard lock(mutex_);
  return counts_;
}

bool Outbox::failed() const {
  std::lock_guard lock(mutex_);
  return failed_;
}

void Outbox::Work() {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    StartDue(lock);
    const int wait = WaitMs();
    lock.unlock();
    const std::vector<HttpResult> results = http_.Run(wait);
    if (checkpoint_->MillisUntilDue() == 0) {
      std::string error;
      if (checkpoint_->Save(false, &error) != 0) reporter_->Report(error);
    }
    lock.lock();
    for (const HttpResult& result : results) {
      const auto flight = std::find_if(in_flight_.begin(), in_flight_.end(),
                                       [&](const auto& f) { return f.first == result.tag; });
      // After a failure the results are still taken off in_flight_, but no longer acted on.
      if (flight == in_flight_.end()) continue;
      const Part part = flight->second;
      in_flight_.erase(flight);
      if (!failed_) Handle(result, part);
    }
    Deliver(lock);
  }
}

void Outbox::StartDue(std::unique_lock<std::mutex>&) {
  const Clock::time_point now = Clock::now();
  while (!failed_ && http_.free_slots() > 0) {
    // The oldest batch's part first among those due.
    auto next = waiting_.end();
    // The front entry holds up the acknowledgement of all behind it, so its retries and halves go
    // before newer batches.
    for (auto part = waiting_.begin(); part != waiting_.end(); ++part)
      if (part->due <= now && (next == waiting_.end() || part->entry < next->entry)) next = part;
    if (next == waiting_.end()) return;
    const Part part = *next;
    waiting_.erase(next);
    const std::string& body = EntryOf(part.entry).batch.body;
    // Each try gets a new tag, so a result matches exactly one try of a part.
    const uint64_t tag = next_tag_++;
    http_.Post(tag, url_, body.data() + part.begin, part.end - part.begin);
    in_flight_.emplace_back(tag, part);
    ++counts_.requests;
  }
}

// The time until the next save or due part, where a negative value means no time limit. With no
// save due and a part due in 1500 ms it is 1500; an overdue part gives 0.
int Outbox::WaitMs() const {
  int64_t wait = checkpoint_->MillisUntilDue();
  // Without a free slot a due part cannot start, and counting it would make the worker spin on a
  // wait of 0.
  if (!failed_ && http_.free_slots() > 0) {
    const Clock::time_point now = Clock::now();
    for (const Part& part : waiting_) {
      const int64_t until = std::max<int64_t>(
          0, std::chrono::duration_cast<std::chrono::milliseconds>(part.due - now).count());
      wait = wait < 0 ? until : std::min(wait, until);
    }
  }
  return static_cast<int>(std::min<int64_t>(wait, 3600 * 1000));
}

// Keeps open_parts in step with the parts under way: an accepted or refused part takes one off, a
// split adds one as two parts replace one, and a retry changes nothing. A batch split once goes
// from 1 to 2 and reaches 0 after both halves are settled.
void Outbox::Handle(const HttpResult& result, const Part& part) {
  const WriteVerdict verdict =
      JudgeWrite({result.status, result.body, result.influx_error, result.retry_after},
                 static_cast<int64_t>(std::time(nullptr)));
  Entry& entry = EntryOf(part.entry);
  const std::string server = "InfluxDB at " + target_.url;
  if (result.status == 0 && result.lasting) {
    Fail(server + ": " + result.error);
    return;
  }
  switch (verdict.outcome) {
    case WriteOutcome::kAccepted:
      if (outage_) reporter_->Report(server + " takes the writes again");
      outage_ = false;
      --entry.open_parts;
      return;
    case WriteOutcome::kRefused:
      Refused(entry, part, verdict.message);
      --entry.open_parts;
      return;
    case WriteOutcome::kSplit: {
      const size_t split = SplitPoint(entry.batch.body, part.begin, part.end);
      ++counts_.splits;
      if (split >= part.end) {
        Refused(entry, part, "a point larger than the server takes (413): " + verdict.message);
        --entry.open_parts;
        return;
      }
      const Clock::time_point now = Clock::now();
      // Both halves start at attempt 0 and are due at once, as the server did answer.
      waiting_.push_back({part.entry, part.begin, split, 0, now});
      waiting_.push_back({part.entry, split, part.end, 0, now});
      ++entry.open_parts;
      return;
    }
    case WriteOutcome::kRetry: {
      Part again = part;
      ++again.attempt;
      // The server's own delay wins over the backoff, up to the cap: with a cap of 60000, a
      // request for 90000 ms waits 60000.
      const int64_t wait =
          verdict.retry_after_ms >= 0
              ? std::min(verdict.retry_after_ms, settings_.max_retry_after_ms)
              : BackoffMillis(again.attempt, settings_.first_backoff_ms, settings_.max_backoff_ms);
      again.due = Clock::now() + std::chrono::milliseconds(wait);
      waiting_.push_back(again);
      ++counts_.retries;
      // One report per outage; further retries stay silent until a write is accepted.
      if (!outage_) {
        const std::string why = result.status == 0 ? "no answer (" + result.error + ")"
                                                   : "answered " + std::to_string(result.status) +
                                                         ": " + verdict.message;
        reporter_->Report(
            Masked(server + ": " + why + "; the points wait and go again", target_.credentials));
      }
      outage_ = true;
      return;
    }
    case WriteOutcome::kFatal:
      Fail(server + " refused the writes (" + std::to_string(result.status) +
           "): " + verdict.message);
      return;
  }
}

void Outbox::Refused(const Entry& entry, const Part& part, const std::string& message) {
  const Batch& batch = entry.batch;
  const std::string_view body =
      std::string_view(batch.body).substr(part.begin, part.end - part.begin);
  const Refusal refusal = RefusedLines(message, body);
  // The frames the refused lines come from, as (source, offset), each once.
  std::vector<SourcePosition> frames;
  // Finds the last mark at or before a byte of the body. With marks at 0, 120 and 300, byte 150
  // belongs to the one at 120.
  const auto frame_of = [&](size_t at) {
    auto mark = std::upper_bound(batch.frames.begin(), batch.frames.end(), at,
                                 [](size_t a, const FrameMark& m) { return a < m.begin; });
    return mark == batch.frames.begin() ? SourcePosition{} : std::prev(mark)->at;
  };
  if (refusal.named) {
    for (const size_t line : refusal.lines) {
      const SourcePosition at = frame_of(part.begin + line);
      if (frames.empty() || !(frames.back() == at)) frames.push_back(at);
    }
  } else {
    // When the server does not name the lines, the report gives the first and last frame of the
    // part as a range.
    frames.push_back(frame_of(part.begin));
    const SourcePosition last = frame_of(part.end - 1);
    if (!(last == frames.back())) frames.push_back(last);
  }
  const int64_t count =
      refusal.named ? static_cast<int64_t>(refusal.lines.size()) : refusal.dropped;
  std::string where;
  // The source is named when it changes: named lines read "A at offset 10, 50; B at offset 7", a
  // range "A at offset 10 to 50".
  for (size_t i = 0; i < frames.size() && i < kOffsetsListed; ++i) {
    if (i == 0 || frames[i].source != frames[i - 1].source)
      where += (i == 0 ? "" : "; ") + checkpoint_->SourceName(frames[i].source) + " at offset ";
    else
      where += refusal.named ? ", " : " to ";
    where += std::to_string(frames[i].offset);
  }
  if (frames.size() > kOffsetsListed)
    where += " and " + std::to_string(frames.size() - kOffsetsListed) + " more frames";
  const std::string how_many =
      count < 0 ? "points" : std::to_string(count) + (count == 1 ? " point" : " points");
  reporter_->Report(Masked("InfluxDB refused " + how_many +
                               (refusal.named ? " of the frames of " : " among the frames of ") +
                               where + ", passed over: " + message,
                           target_.credentials));
  if (count > 0) counts_.refused_points += static_cast<uint64_t>(count);
}

// Stops at the first entry with open parts, so a finished batch behind it waits and the checkpoint
// does not pass points still on their way. Refused parts count as settled here. One save covers
// all the entries popped.
void Outbox::Deliver(std::unique_lock<std::mutex>&) {
  bool delivered = false;
  while (!entries_.empty() && entries_.front().open_parts == 0) {
    checkpoint_->Acknowledged(sink_, entries_.front().batch.done, 0, "");
    entries_.pop_front();
    ++first_sequence_;
    ++counts_.accepted_batches;
    delivered = true;
  }
  if (delivered) {
    std::string error;
    if (checkpoint_->Save(false, &error) != 0) reporter_->Report(error);
  }
  changed_.notify_all();
}

// The caller holds the mutex. Entries stay queued and unacknowledged, and failed_ is not reset.
void Outbox::Fail(const std::string& message) {
  failed_ = true;
  waiting_.clear();
  reporter_->Report(Masked(message, target_.credentials));
  changed_.notify_all();
}

}  // namespace statfeed
