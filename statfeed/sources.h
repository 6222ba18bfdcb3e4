// The captures a run reads: each file named, and every capture of each directory named,
// oldest name first (the monitor's names start with the time: 70040907.KSS); in a run that
// follows, the directories are looked at again for captures that came since.
#ifndef STATFEED_SOURCES_H_
#define STATFEED_SOURCES_H_

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace statfeed {

// A name a directory's capture has: the extension of a binary capture or of a text hex log,
// in any case (hexpack names its captures .kss).
bool IsCaptureName(std::string_view name);

struct Capture {
  std::string path;
  int directory = -1;  // the index of the directory it is in among those named; -1: named itself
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

  // Looks at the directories again: the captures that were not there before, oldest name
  // first, are appended to captures() and to *added. 0, or -1 with a message in *error.
  int LookAgain(std::vector<Capture>* added, std::string* error);

  // Whether a later capture of the same directory has been found: the monitor writes on
  // only the newest one.
  bool Superseded(const Capture& capture) const;

 private:
  int NewInDirectory(int directory, std::vector<Capture>* found, std::string* error);

  std::vector<Capture> captures_;
  std::vector<std::string> directories_;
  std::set<std::string> known_;
};

}  // namespace statfeed

#endif  // STATFEED_SOURCES_H_
