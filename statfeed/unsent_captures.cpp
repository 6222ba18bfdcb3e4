#include "statfeed/unsent_captures.h"

#include <cerrno>
#include <cstring>

#include "platform/read_only_file.h"
#include "statfeed/state_file.h"

namespace statfeed {

namespace {

struct Identified {
  SourceIdentity identity;
  int64_t length = 0;
};

// 0; ENOENT when there is no such file; another errno, with *error, when it cannot be read.
int Identify(const std::string& path, Identified* file, std::string* error) {
  platform::ReadOnlyFile opened;
  if (opened.Open(path, error) != 0) return errno == ENOENT ? ENOENT : errno;
  file->length = opened.Length();
  if (IdentifySource(opened.fd(), &file->identity) != 0 || file->length < 0) {
    const int reason = errno;
    *error = "cannot read " + path + ": " + std::strerror(reason);
    return reason;
  }
  return 0;
}

bool SameInode(const SourceIdentity& a, const SourceIdentity& b) {
  return a.device == b.device && a.inode == b.inode;
}

}  // namespace

std::vector<Capture> UnsentCaptures(Checkpoint* checkpoint,
                                    const std::vector<std::string>& receiving,
                                    statmon::CaptureKind received_kind, Reporter* reporter) {
  std::vector<SourceIdentity> received;
  std::string error;
  for (const std::string& path : receiving) {
    Identified file;
    if (Identify(path, &file, &error) == 0) received.push_back(file.identity);
  }
  std::vector<Capture> unsent;
  for (const Checkpoint::RecordedSource& source : checkpoint->RecordedSources()) {
    const int64_t owed_from = checkpoint->OwedFrom(source.id);
    if (owed_from == INT64_MAX) continue;  // nothing is owed to a sink of this run
    const std::string had =
        " (the sinks had it to byte " + std::to_string(owed_from) + "): passed over";
    Identified file;
    const int reason = Identify(source.path, &file, &error);
    if (reason == ENOENT) {
      reporter->Report("the earlier capture " + source.path + " is gone" + had);
      checkpoint->Forget(source.id);
      continue;
    }
    if (reason != 0) {
      reporter->Report(error + ": passed over in this run");
      continue;
    }
    bool being_received = false;
    for (const SourceIdentity& identity : received)
      being_received = being_received || SameInode(identity, file.identity);
    if (being_received) continue;  // fed as it grows, as reception writes it
    if (!checkpoint->SameFile(source.id, file.identity)) {
      reporter->Report("the earlier capture " + source.path + " is another file now" + had);
      checkpoint->Forget(source.id);
      continue;
    }
    if (owed_from >= file.length) continue;
    Capture capture;
    capture.path = source.path;
    capture.kind = IsCaptureName(source.path) ? statmon::CaptureKindOfGivenName(source.path.c_str())
                                              : received_kind;
    capture.earlier = true;
    unsent.push_back(capture);
  }
  return unsent;
}

}  // namespace statfeed
