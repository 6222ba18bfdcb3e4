// The captures a run reads: each file named, and every capture of each directory named,
// oldest name first (the monitor's names start with the time: 70040907.KSS); in a run that
// follows, the directories are looked at again for captures that came since, and reception's
// captures are taken up as it opens them.
#ifndef STATFEED_SOURCES_H_
#define STATFEED_SOURCES_H_

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/capture_format.h"
#include "statfeed/received_captures.h"

namespace statfeed {

// A name a directory's capture has: the extension of a binary capture or of a text hex log,
// in any case (hexpack names its captures .kss).
bool IsCaptureName(std::string_view name);

struct Capture {
  std::string path;
  int directory = -1;  // the index of the directory it is in among those named; -1: named itself
  // Written by reception in this run; a later one of reception's supersedes it.
  bool received = false;
  // How it is read: by its name, as the monitor tells, or, reception's, by what it writes.
  statmon::CaptureKind kind = statmon::CaptureKind::kBinary;
  // Written by an earlier run and grown no more since: read to its end once, before the rest.
  bool earlier = false;
};

class SourceList {
 public:
  // args: files and directories as named. 0, or -1 with a message in *error for a name that
  // is neither a readable directory nor a file.
  int Start(const std::vector<std::string>& args, std::string* error);

  // Every capture found so far, in the order to read them: the named ones in the order given,
  // a directory's in the order of their names, at the directory's place.
  const std::vector<Capture>& captures() const { return captures_; }
  const std::vector<std::string>& directories() const { return directories_; }

  // Captures of earlier runs that the sinks do not have to their end yet, read first, oldest
  // first as given; a capture found already is not read twice.
  void ReadFirst(const std::vector<Capture>& earlier);

  // Reception's captures, those it has opened already at once, the others at each LookAgain.
  void Receive(ReceivedCaptures* received);
  // Whether reception has opened a capture that LookAgain has not taken yet.
  bool ReceptionNews() const { return received_ != nullptr && received_->AnyNew(); }

  // Looks at the directories again: the captures that were not there before, oldest name
  // first, then those reception opened since, are appended to captures() and to *added. 0, or
  // -1 with a message in *error.
  int LookAgain(std::vector<Capture>* added, std::string* error);

  // Whether a later capture of the same directory, or of reception's, has been found: the
  // monitor and reception write on only the newest one.
  bool Superseded(const Capture& capture) const;

 private:
  int NewInDirectory(int directory, std::vector<Capture>* found, std::string* error);
  void NewOfReception(std::vector<Capture>* found);

  std::vector<Capture> captures_;
  std::vector<std::string> directories_;
  std::set<std::string> known_;
  ReceivedCaptures* received_ = nullptr;
};

}  // namespace statfeed

#endif  // STATFEED_SOURCES_H_
