/*
 * Settles which recorded captures still hold bytes for this run's sinks. The files being received
 * are identified first; then each recorded source goes through a chain of tests, ordered so that
 * the checkpoint's offset and the length on disk can settle it before the file is opened. Files
 * are matched by identity, not by path. The tests also change the checkpoint, since a source found
 * gone or replaced is forgotten there.
 */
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

// 0, or -1 with *error when it cannot be read.
int Identify(const std::string& path, Identified* file, std::string* error) {
  platform::ReadOnlyFile opened;
  if (opened.Open(path, error) != 0) return -1;
  file->length = opened.Length();
  if (IdentifySource(opened.fd(), &file->identity) != 0 || file->length < 0) {
    *error = "cannot read " + path + ": " + std::strerror(errno);
    return -1;
  }
  return 0;
}

// Compares device and inode only, so two paths to one file match.
bool SameInode(const SourceIdentity& a, const SourceIdentity& b) {
  return a.device == b.device && a.inode == b.inode;
}

// Whether the recorded source is to be read first; a gone or replaced one is reported and
// forgotten.
bool Owed(Checkpoint* checkpoint, const Checkpoint::RecordedSource& source,
          const std::vector<SourceIdentity>& received, Reporter* reporter) {
  const int64_t owed_from = checkpoint->OwedFrom(source.id);
  if (owed_from == INT64_MAX) return false;  // nothing is owed to a sink of this run
  const std::string had =
      " (the sinks had it to byte " + std::to_string(owed_from) + "): passed over";
  const int64_t length = platform::FileLength(source.path);
  if (length < 0 && errno == ENOENT) {
    reporter->Report("the earlier capture " + source.path + " is gone" + had);
    checkpoint->Forget(source.id);
    return false;
  }
  // With 10 bytes on disk, an offset of 10 or 12 ends here and 4 goes on. A length that failed for
  // a reason other than ENOENT also goes on, so that Identify reports it and the record is kept.
  if (length >= 0 && owed_from >= length) return false;  // the sinks have all: not opened
  Identified file;
  std::string error;
  if (Identify(source.path, &file, &error) != 0) {
    reporter->Report(error + ": passed over in this run");
    return false;
  }
  for (const SourceIdentity& identity : received)
    if (SameInode(identity, file.identity)) return false;  // followed as reception writes it
  if (!checkpoint->SameFile(source.id, file.identity)) {
    reporter->Report("the earlier capture " + source.path + " is another file now" + had);
    checkpoint->Forget(source.id);
    return false;
  }
  // Compares again with the length taken from the opened file, which the earlier test by path
  // could not vouch for.
  return owed_from < file.length;
}

}  // namespace

std::vector<Capture> UnsentCaptures(Checkpoint* checkpoint,
                                    const std::vector<std::string>& receiving,
                                    statmon::CaptureKind received_kind, Reporter* reporter) {
  std::vector<SourceIdentity> received;
  std::string error;
  for (const std::string& path : receiving) {
    Identified file;
    // A path that cannot be identified is skipped without a report, and so excludes nothing below.
    if (Identify(path, &file, &error) == 0) received.push_back(file.identity);
  }
  std::vector<Capture> unsent;
  for (const Checkpoint::RecordedSource& source : checkpoint->RecordedSources()) {
    if (!Owed(checkpoint, source, received, reporter)) continue;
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
