/*
 * Merges downloaded equations and a downloaded channel list into the tables of the working
 * directory. ParseOptions fills the Options that Run takes; Run hands each table and its download
 * to an Applier, which works out the new text in memory. No table is written until Finish, and
 * then only if no preparation failed, so a bad download of one kind also holds back the other.
 * Results go to out and failures to err, and the return value is 0 or 1.
 */
#include "tools/statapply.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "core/texts.h"
#include "platform/files.h"
#include "tools/table_apply.h"

namespace statapply {

namespace {

// A table about to be replaced, and what to tell once it is.
struct Change {
  // The name is kept as given, for messages and for deriving the backup name; Finish resolves it
  // to a path when it writes.
  std::string name;
  // The text of before becomes the backup and after becomes the table.
  std::string before, after;
  std::string told;
};

std::string Upper(std::string name) {
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char can hold.
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

// The whole of the file name into *text: 1 when read, 0 when there is no such file, -1 (with
// *error) when it cannot be read.
int ReadWhole(const std::string& name, std::string* text, int* error) {
  // A missing file leaves *text untouched, while an empty file counts as read and gives an empty
  // text.
  std::FILE* file = platform::OpenFile(name, "rb");
  if (file == nullptr) {
    *error = errno;
    return errno == ENOENT ? 0 : -1;
  }
  text->clear();
  char block[4096];
  for (size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;) text->append(block, n);
  // fread returns 0 both at the end of the file and on an error; only ferror tells them apart. The
  // error is stored before fclose, which may set errno itself.
  const bool failed = std::ferror(file) != 0;
  *error = failed ? (errno != 0 ? errno : EIO) : 0;
  std::fclose(file);
  return failed ? -1 : 1;
}

// text as the whole of path, written to a new file first and renamed over it, so that a
// failure leaves the old file as it was. 0, or -1 with errno.
int Replace(const std::string& path, const std::string& text) {
  // The new file sits beside the old one, as EQUATION.DAT.new for EQUATION.DAT, because rename
  // cannot move a file across file systems.
  const std::string fresh = path + ".new";
  std::FILE* file = std::fopen(fresh.c_str(), "wb");
  if (file == nullptr) return -1;
  // The data is flushed and synced before the rename, so the name does not pass to a file whose
  // contents have not reached the disk.
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size() &&
                       std::fflush(file) == 0 && fsync(fileno(file)) == 0;
  // Saved here because fclose below runs in every case and may overwrite the errno of a failed
  // write. When the write succeeded, the errno of fclose or rename is the one to report.
  const int error = errno;
  if (std::fclose(file) != 0 || !written || std::rename(fresh.c_str(), path.c_str()) != 0) {
    const int failure = written ? errno : error;
    std::remove(fresh.c_str());
    errno = failure;
    return -1;
  }
  return 0;
}

// NAME.DAT keeps its old contents as NAME.BAK.
std::string BackupName(const std::string& name) {
  // A dot counts as the start of an extension only after the last slash: EQUATION.DAT gives
  // EQUATION.BAK, but a.b/TABLE gives a.b/TABLE.BAK. A table itself named X.BAK gets X.BAK.BAK, so
  // the backup never lands on the table.
  const size_t slash = name.rfind('/');
  const size_t dot = name.rfind('.');
  const bool has_extension =
      dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string backup = (has_extension ? name.substr(0, dot) : name) + ".BAK";
  return backup == name ? name + ".BAK" : backup;
}

// The numbers 3 and 12 become "3 12", and an empty list becomes "none".
std::string Numbers(const std::vector<int>& numbers) {
  std::string text;
  for (int n : numbers) text += (text.empty() ? "" : " ") + std::to_string(n);
  return text.empty() ? "none" : text;
}

// Call Prepare for each table first, then Finish once. A failure in any Prepare is remembered and
// stops Finish from writing, while later Prepare calls still run and report their own errors.
class Applier {
 public:
  Applier(std::FILE* out, std::FILE* err) : out_(out), err_(err) {}

  // Reads a table and its download and prepares the change; apply makes the new text (0) or
  // says why not (-1).
  template <typename Apply>
  void Prepare(const std::string& table, const std::string& download, Apply apply) {
    std::string downloaded;
    int error = 0;
    const int found = ReadWhole(download, &downloaded, &error);
    // A download that is not there is no failure, since either may come without the other. Finish
    // complains only when none was found.
    if (found == 0) return;
    // Counted before the read is checked, so an unreadable download is not also reported as
    // nothing to apply.
    ++downloads_;
    if (found < 0) return Fail("cannot read " + download + ": " + std::strerror(error));
    Change change{table, "", "", ""};
    if (ReadWhole(table, &change.before, &error) != 1)
      return Fail("cannot read " + table + ": " + std::strerror(error != 0 ? error : ENOENT));
    std::string reason;
    if (apply(change, downloaded, &reason) != 0)
      return Fail(download + " not applied to " + table + ": " + reason);
    // Nothing is queued when the text would stay the same, so an earlier backup is not overwritten
    // with a copy of the current table.
    if (change.after == change.before) {
      std::fprintf(out_, "%s already holds %s: nothing to change\n", table.c_str(),
                   download.c_str());
      return;
    }
    changes_.push_back(change);
  }

  int Finish() {
    if (downloads_ == 0) {
      Fail("no " + std::string(statmon::Text(statmon::txt::kDownloadedEquationsName)) + " or " +
           statmon::Text(statmon::txt::kDownloadedChannelListName) + " here: nothing to apply");
      return 1;
    }
    if (failed_) {
      std::fputs("statapply: no table changed\n", err_);
      return 1;
    }
    // Changes are written in the order they were prepared. A failed write ends the loop, and
    // tables replaced before it stay replaced.
    for (const Change& change : changes_) {
      const std::string backup = BackupName(change.name);
      // The backup goes first, and the table is touched only once its old contents are stored
      // under the other name.
      if (Replace(platform::ResolveName(backup), change.before) != 0 ||
          Replace(platform::ResolveName(change.name), change.after) != 0) {
        Fail("cannot write " + change.name + ": " + std::strerror(errno) + "; it is as it was");
        return 1;
      }
      std::fprintf(out_, "%s; the table before is %s\n", change.told.c_str(), backup.c_str());
    }
    return 0;
  }

 private:
  void Fail(const std::string& message) {
    std::fprintf(err_, "statapply: %s\n", message.c_str());
    failed_ = true;
  }

  std::FILE* out_;
  std::FILE* err_;
  int downloads_ = 0;
  bool failed_ = false;
  std::vector<Change> changes_;
};

}  // namespace

int ParseOptions(const std::vector<std::string>& arguments, Options* options, std::string* error) {
  // Parsing goes on after -h, so an unknown argument behind it still gives -1. When -E is
  // repeated, the last name stands.
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    if (arg == "-h" || arg == "-H" || arg == "--help") {
      options->help = true;
    } else if (arg.rfind("-E", 0) == 0) {
      // Both -Efoo.dat and -E foo.dat are taken, and each gives FOO.DAT. In the second form the
      // index moves on, so the name is not parsed as an argument itself.
      std::string name = arg.substr(2);
      if (name.empty() && i + 1 < arguments.size()) name = arguments[++i];
      if (name.empty()) {
        *error = "-E needs the name of the equations file";
        return -1;
      }
      options->equations = Upper(name);
    } else {
      *error = "unknown argument '" + arg + "'";
      return -1;
    }
  }
  return 0;
}

std::string UsageText() {
  return "statapply " STATMON_VERSION
         " applies the downloads the station monitor stored to the tables in force.\n"
         "usage: statapply [-E NAME] [-h]\n"
         "  -E NAME   the equations file (default EQUATION.DAT)\n"
         "  -h        this text\n"
         "In the working directory: NEWEQUAT.DAT into EQUATION.DAT and NEWCHANS.DAT into\n"
         "CHANNELS.DAT; each table replaced keeps its old contents as NAME.BAK.\n";
}

int Run(const Options& options, std::FILE* out, std::FILE* err) {
  statmon::DescrambleTextBlock();
  using statmon::Text;
  namespace txt = statmon::txt;
  // An empty name in the options means that no -E was given.
  const std::string equations =
      options.equations.empty() ? Text(txt::kDefaultEquationsName) : options.equations;
  Applier applier(out, err);
  // Prepare calls the lambda before it returns, so capturing the locals by reference holds.
  applier.Prepare(equations, Text(txt::kDownloadedEquationsName),
                  [&](Change& change, const std::string& download, std::string* reason) {
                    AppliedEquations applied;
                    if (ApplyEquations(change.before, download, &applied, reason) != 0) return -1;
                    change.after = applied.text;
                    change.told = equations + ": from " + Text(txt::kDownloadedEquationsName) +
                                  ", channels replaced: " + Numbers(applied.replaced) +
                                  "; added: " + Numbers(applied.added);
                    // Printed while the change is still being prepared, so these lines appear even
                    // when a later failure leaves the tables unchanged.
                    for (const std::string& line : applied.passed_over)
                      std::fprintf(out, "passed over in %s: %s\n",
                                   Text(txt::kDownloadedEquationsName), line.c_str());
                    return 0;
                  });
  applier.Prepare(Text(txt::kDefaultChannelListName), Text(txt::kDownloadedChannelListName),
                  [&](Change& change, const std::string& download, std::string* reason) {
                    AppliedList applied;
                    if (ApplyChannelList(change.before, download, &applied, reason) != 0) return -1;
                    change.after = applied.text;
                    // Copied into a vector because Numbers takes one.
                    std::vector<int> channels(applied.channels.begin(), applied.channels.end());
                    change.told = std::string(Text(txt::kDefaultChannelListName)) + ": from " +
                                  Text(txt::kDownloadedChannelListName) + ", set " +
                                  std::to_string(applied.set_number) + ", channels " +
                                  Numbers(channels);
                    return 0;
                  });
  return applier.Finish();
}

}  // namespace statapply
