/*
 * Fills a table set from up to three files and keeps the arrays it points into in the same object.
 * Load goes through the channel list, the equations and the limits in that order, and the limits
 * need the highest channel that the equations gave. Construction, copying and assignment each run
 * Point, so that set_ ends up pointing at its own object's arrays.
 */
#include "statfeed/run_tables.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/texts.h"
#include "platform/files.h"

namespace statfeed {

namespace {

using statmon::Text;
namespace txt = statmon::txt;

// Both /t and /t/ with A.DAT give /t/A.DAT; an empty dir or "." leaves the name bare, and so it
// appears in messages.
std::string InDirectory(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir == ".") return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// Opens a table file; nullptr with the file and the reason in *error.
std::FILE* OpenTable(const std::string& path, std::string* error) {
  std::FILE* file = platform::OpenFile(path, "rb");
  if (file == nullptr) *error = "cannot read the table " + path + ": " + std::strerror(errno);
  return file;
}

// Reads path with read (0), or -1 with the file and the reason in *error when a read failed.
template <class Read>
int ReadTable(std::FILE* file, const std::string& path, Read read, std::string* error) {
  // The file is closed here whether the read failed or not, so callers must not close it. The
  // reader keeps the error, which is asked for after the close.
  statmon::TableReader reader(file);
  read(reader);
  std::fclose(file);
  if (reader.Error() == 0) return 0;
  *error = "cannot read the table " + path + ": " + std::strerror(reader.Error());
  return -1;
}

}  // namespace

RunTables::RunTables() {
  Point();
  set_.cal_version = static_cast<int16_t>(std::atoi(Text(txt::kCalVersionInitial)));
  set_.set_number = static_cast<int16_t>(std::atoi(Text(txt::kSetNumberInitial)));
  set_.blink_margin = std::strtof(Text(txt::kBlinkMarginInitial), nullptr);
}

// Goes through the assignment, since a memberwise copy would leave set_ pointing into other's
// arrays.
RunTables::RunTables(const RunTables& other) { *this = other; }

RunTables& RunTables::operator=(const RunTables& other) {
  std::memcpy(cal_, other.cal_, sizeof cal_);
  std::memcpy(list_, other.list_, sizeof list_);
  // This copies other's pointers too, so Point must come after it. The contents of scratch_ are
  // not copied; the copy only points at its own.
  set_ = other.set_;
  Point();
  return *this;
}

void RunTables::Point() {
  set_.cal_table = cal_;
  set_.recorded_channels = list_;
  set_.token_scratch = scratch_;
}

int RunTables::Load(const Options& options, std::string* error) {
  const std::string& dir = options.tables_dir;
  // The order of the monitor's start-up: the channel list, the equations, the limits.
  const std::string channels = InDirectory(dir, Text(txt::kDefaultChannelListName));
  std::FILE* file = OpenTable(channels, error);
  // When the open failed, || skips ReadTable, which needs an open file; *error is set either way.
  if (file == nullptr ||
      ReadTable(
          file, channels, [&](auto& reader) { statmon::ReadChannelList(set_, reader); }, error) !=
          0)
    return -1;

  const std::string equations =
      InDirectory(dir, options.equations_name.value_or(Text(txt::kDefaultEquationsName)));
  statmon::EquationsRead read;
  file = OpenTable(equations, error);
  if (file == nullptr ||
      ReadTable(
          file, equations, [&](auto& reader) { read = statmon::ReadEquations(set_, reader); },
          error) != 0)
    return -1;

  // Unset and empty differ: an unset name takes the default file, an empty one ends the load with
  // success before any limits are read.
  const std::string limits_name = options.limits_name.value_or(Text(txt::kDefaultLimitsName));
  if (limits_name.empty()) return 0;  // -B alone
  const std::string limits = InDirectory(dir, limits_name);
  // Not opened through OpenTable, which would leave a message in *error although the load succeeds
  // without this file. A read that fails after the open still gives -1.
  file = platform::OpenFile(limits, "rb");
  if (file == nullptr) return 0;  // no limits, as on the monitor
  return ReadTable(
      file, limits, [&](auto& reader) { statmon::ReadLimits(set_, reader, read.highest_channel); },
      error);
}

}  // namespace statfeed
