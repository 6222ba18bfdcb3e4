/*
 * Builds one ordered list of captures from named files, directories and reception, and adds to it
 * while the run goes on. Start fills it, ReadFirst puts captures of earlier runs in front, and
 * LookAgain appends what has come since. A path has to be new to known_ before it is listed, so
 * the same path is not listed twice, whichever way it is found. Superseded relies on the order of
 * the list to tell whether a newer capture of the same series exists.
 */
#include "statfeed/sources.h"

#include <algorithm>
#include <cctype>

#include "core/texts.h"
#include "platform/read_only_file.h"

namespace statfeed {

namespace {

std::string Upper(std::string_view text) {
  std::string upper(text);
  // toupper is undefined for most negative values, which a plain char can hold; hence the cast to
  // unsigned char.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

Capture Named(const std::string& path, int directory) {
  return {path, directory, false, statmon::CaptureKindOfGivenName(path.c_str())};
}

// Files named alone have directory -1 and belong to no series, so two of them never supersede each
// other.
bool SameSeries(const Capture& a, const Capture& b) {
  return (a.directory >= 0 && a.directory == b.directory) || (a.received && b.received);
}

}  // namespace

bool IsCaptureName(std::string_view name) {
  const std::string upper = Upper(name);
  return EndsWith(upper, statmon::Text(statmon::txt::kBinaryCaptureExtension)) ||
         EndsWith(upper, statmon::Text(statmon::txt::kTextLogExtension));
}

int SourceList::Start(const std::vector<std::string>& args, std::string* error) {
  for (const std::string& arg : args) {
    if (platform::IsDirectory(arg)) {
      directories_.push_back(arg);
      if (NewInDirectory(static_cast<int>(directories_.size()) - 1, &captures_, error) != 0)
        return -1;
      continue;
    }
    platform::ReadOnlyFile probe;
    // Opening is only a test here: a name that cannot be opened ends Start before it is listed.
    if (probe.Open(arg, error) != 0) return -1;
    if (known_.insert(arg).second) captures_.push_back(Named(arg, -1));
  }
  return 0;
}

int SourceList::LookAgain(std::vector<Capture>* added, std::string* error) {
  added->clear();
  for (size_t i = 0; i < directories_.size(); ++i)
    if (NewInDirectory(static_cast<int>(i), added, error) != 0) return -1;
  NewOfReception(added);
  captures_.insert(captures_.end(), added->begin(), added->end());
  return 0;
}

void SourceList::ReadFirst(const std::vector<Capture>& earlier) {
  std::vector<Capture> first;
  for (const Capture& capture : earlier)
    if (known_.insert(capture.path).second) first.push_back(capture);
  captures_.insert(captures_.begin(), first.begin(), first.end());
}

void SourceList::Receive(ReceivedCaptures* received) {
  received_ = received;
  NewOfReception(&captures_);
}

void SourceList::NewOfReception(std::vector<Capture>* found) {
  if (received_ == nullptr) return;
  for (const std::string& path : received_->Take())
    if (known_.insert(path).second) found->push_back({path, -1, true, received_->kind()});
}

bool SourceList::Superseded(const Capture& capture) const {
  if (capture.earlier) return true;
  bool later = false;
  // Walks back from the newest entry and stops at the capture itself, so only entries behind it in
  // the list count.
  for (auto it = captures_.rbegin(); it != captures_.rend() && it->path != capture.path; ++it)
    later = later || SameSeries(*it, capture);
  return later;
}

int SourceList::NewInDirectory(int index, std::vector<Capture>* found, std::string* error) {
  const std::string& directory = directories_[static_cast<size_t>(index)];
  std::vector<std::string> names;
  if (platform::ListFiles(directory, &names, error) != 0) return -1;
  std::sort(names.begin(), names.end());
  // With the slash added only where it is missing, caps and caps/ both give caps/70040907.KSS,
  // which known_ then recognises.
  const std::string prefix = EndsWith(directory, "/") ? directory : directory + "/";
  for (const std::string& name : names) {
    if (!IsCaptureName(name)) continue;
    const std::string path = prefix + name;
    if (known_.insert(path).second) found->push_back(Named(path, index));
  }
  return 0;
}

}  // namespace statfeed
