/*
 * Opens, rewrites and syncs files, with names matched regardless of case where the exact one does
 * not exist. Names go through ResolveName before use. OpenToRewrite and CloseRewritten form a
 * pair: the first keeps the old contents, the second cuts off what was not overwritten.
 */
#include "platform/files.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace platform {

namespace {

std::atomic<unsigned long> g_syncs{0};

bool Exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// The entry of directory that equals component ignoring case; component itself if none does.
std::string MatchInDirectory(const std::string& directory, const std::string& component) {
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return component;
  std::string match = component;
  while (const dirent* entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, component.c_str()) == 0) {
      match = entry->d_name;
      break;
    }
  }
  closedir(dir);
  return match;
}

}  // namespace

// Each component is looked up in the directory resolved so far. With LOGS/A.TXT on disk,
// "logs//a.txt" becomes "LOGS/", then "LOGS/A.TXT"; the empty component is dropped. A component
// without a match stays as written, so new files can be named.
std::string ResolveName(const std::string& name) {
  std::string resolved;
  size_t start = 0;
  if (!name.empty() && name[0] == '/') {
    resolved.push_back('/');
    start = 1;
  }
  while (start <= name.size()) {
    size_t slash = name.find('/', start);
    if (slash == std::string::npos) slash = name.size();
    std::string component = name.substr(start, slash - start);
    if (!component.empty()) {
      std::string exact = resolved + component;
      if (component != "." && component != ".." && !Exists(exact))
        component = MatchInDirectory(resolved, component);
      resolved += component;
      if (slash < name.size()) resolved += '/';
    }
    start = slash + 1;
  }
  return resolved;
}

bool NameExists(const std::string& name) { return Exists(ResolveName(name)); }

std::FILE* OpenFile(const std::string& name, const char* mode) {
  return std::fopen(ResolveName(name).c_str(), mode);
}

std::FILE* OpenToRewrite(const std::string& name) {
  const std::string path = ResolveName(name);
  std::FILE* file = std::fopen(path.c_str(), "r+b");
  if (file == nullptr && errno == ENOENT) file = std::fopen(path.c_str(), "wb");
  return file;
}

int CloseRewritten(std::FILE* file) {
  bool failed = std::fflush(file) != 0;
  const long written = std::ftell(file);
  // Ten bytes written over a 25-byte file leave the position at 10, so the old last 15 are cut
  // off.
  failed = failed || written < 0 || ftruncate(fileno(file), written) != 0;
  // fclose may change errno, so the reason for the earlier failure is kept and put back.
  const int error = errno;
  const bool close_failed = std::fclose(file) != 0;
  if (failed) errno = error;
  return failed || close_failed ? EOF : 0;
}

int SyncFile(std::FILE* file) {
  if (std::fflush(file) != 0) return -1;
  // Counted before the outcome of fdatasync is known, so a sync that fails there counts too.
  g_syncs.fetch_add(1, std::memory_order_relaxed);
  if (fdatasync(fileno(file)) == 0 || errno == EINVAL || errno == EROFS) return 0;
  return -1;
}

unsigned long FileSyncCount() { return g_syncs.load(std::memory_order_relaxed); }

}  // namespace platform
