// The capture that reception writes: opened under the name given, or under one made from the
// time as the monitor makes it, appended to (a second run in the same minute, or a name given
// twice, keeps the earlier one). With daily rotation it is changed at the first look after
// each UTC midnight for a new one named from the time: reception looks between pieces, so a
// piece or a text-log line goes whole to one of the two. Each capture opened is told to the
// feed (received_captures.h) once all of the one before is written.
#ifndef STATFEED_CAPTURE_FILE_H_
#define STATFEED_CAPTURE_FILE_H_

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/clock.h"
#include "statfeed/daily_rotation.h"
#include "statfeed/received_captures.h"

namespace statfeed {

class CaptureFile {
 public:
  struct Settings {
    std::string name;  // empty: made from the time
    bool text_log = false;
    bool daily = false;  // a new capture each UTC day; the names are made from the time
  };
  CaptureFile(const Settings& settings, platform::Clock* clock, ReceivedCaptures* told);
  ~CaptureFile();
  CaptureFile(const CaptureFile&) = delete;
  CaptureFile& operator=(const CaptureFile&) = delete;

  // 0, or -1 with *error naming the file and the reason.
  int Open(std::string* error);

  enum class Change { kNone, kChanged, kFailed };
  // With daily rotation, once a later UTC day has begun: the next capture opened, this one
  // flushed, the next told, this one synced and closed. *report: what happened, as a line for the
  // log. kFailed: the next could not be opened; this one is written on and the change is tried
  // again a minute later.
  Change ChangeIfDue(std::string* report);
  // Milliseconds until ChangeIfDue has work, 0 when it has; -1 without daily rotation.
  int64_t WaitMs() const;

  std::FILE* file() const { return file_; }
  const std::string& name() const { return name_; }

  // Flushed, synced and closed: 0, or -1 when the flush or the sync failed (closed all the
  // same). Nothing to do when it is not open.
  int Close();

 private:
  std::string NameFor(int64_t time) const;
  // The change itself, to next, opened under next_name on the day that begins at day.
  void GoOnInto(std::FILE* next, const std::string& next_name, int64_t day, std::string* report);
  static constexpr int64_t kRetrySeconds = 60;

  Settings settings_;
  platform::Clock* clock_;
  ReceivedCaptures* told_;
  DailyRotation rotation_;
  std::string name_;
  std::FILE* file_ = nullptr;
};

}  // namespace statfeed

#endif  // STATFEED_CAPTURE_FILE_H_
