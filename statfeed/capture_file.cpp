#include "statfeed/capture_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/texts.h"
#include "platform/files.h"
#include "reception/capture_name.h"

namespace statfeed {

namespace {

std::string Failure(const std::string& name) {
  return "cannot open " + name + ": " + std::strerror(errno);
}

// Flushed, synced and closed: 0, or -1 with errno when the flush or the sync failed.
int SyncAndClose(std::FILE* file) {
  errno = 0;
  const bool synced = std::fflush(file) == 0 && platform::SyncFile(file) == 0;
  const int saved = errno;
  std::fclose(file);
  errno = saved;
  return synced ? 0 : -1;
}

}  // namespace

CaptureFile::CaptureFile(const Settings& settings, platform::Clock* clock, ReceivedCaptures* told)
    : settings_(settings), clock_(clock), told_(told) {}

CaptureFile::~CaptureFile() { Close(); }

std::string CaptureFile::NameFor(int64_t time) const {
  return statmon::CaptureNameFromTime(time, settings_.text_log
                                                ? statmon::txt::kTextLogExtension
                                                : statmon::txt::kBinaryCaptureExtension);
}

int CaptureFile::Open(std::string* error) {
  const int64_t now = clock_->Now();
  name_ = settings_.name.empty() || settings_.daily ? NameFor(now) : settings_.name;
  file_ = platform::OpenFile(name_, "ab");
  if (file_ == nullptr) {
    *error = Failure(name_);
    return -1;
  }
  rotation_.Opened(now);
  told_->Opened(name_);
  return 0;
}

CaptureFile::Change CaptureFile::ChangeIfDue(std::string* report) {
  if (!settings_.daily || file_ == nullptr) return Change::kNone;
  const int64_t now = clock_->Now();
  if (!rotation_.Due(now)) return Change::kNone;
  // Named from the new day, should the clock that says so lag behind the one that decided.
  const int64_t day = std::max(now, rotation_.next());
  const std::string next_name = NameFor(day);
  if (next_name == name_) {  // the clock was set forward and back: no new name to go to
    rotation_.Opened(day);
    return Change::kNone;
  }
  std::FILE* next = platform::OpenFile(next_name, "ab");
  if (next == nullptr) {
    *report = "a new day, but " + Failure(next_name) + "; writing on into " + name_;
    rotation_.RetryAfter(now, kRetrySeconds);
    return Change::kFailed;
  }
  GoOnInto(next, next_name, day, report);
  return Change::kChanged;
}

// Everything of the old day is where the feed reads before it hears of the next; the old
// one's close then wakes the feed, which finds the next told.
void CaptureFile::GoOnInto(std::FILE* next, const std::string& next_name, int64_t day,
                           std::string* report) {
  const bool flushed = std::fflush(file_) == 0;
  std::FILE* const old = file_;
  const std::string closed = name_;
  file_ = next;
  name_ = next_name;
  rotation_.Opened(day);
  told_->Opened(name_);
  const bool whole = SyncAndClose(old) == 0 && flushed;
  *report = whole ? "a new day: " + closed + " closed, receiving into " + name_
                  : "a new day: " + closed + " closed, but its end may be lost (" +
                        std::strerror(errno != 0 ? errno : EIO) + "); receiving into " + name_;
}

int64_t CaptureFile::WaitMs() const {
  if (!settings_.daily) return -1;
  return rotation_.WaitMs(clock_->Now());
}

int CaptureFile::Close() {
  if (file_ == nullptr) return 0;
  const int closed = SyncAndClose(file_);
  file_ = nullptr;
  return closed;
}

}  // namespace statfeed
