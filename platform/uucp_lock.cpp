#include "platform/uucp_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

constexpr pid_t kUnreadable = -1;

// The process id in a lock file; 0 when the file holds none, kUnreadable when it cannot be
// read.
pid_t OwnerOf(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? 0 : kUnreadable;
  char text[32];
  const ssize_t count = read(fd, text, sizeof text - 1);
  close(fd);
  if (count <= 0) return 0;
  text[count] = '\0';
  char* end = nullptr;
  const long pid = std::strtol(text, &end, 10);
  return end != text && pid > 0 && pid <= 0x7FFFFFFF ? static_cast<pid_t>(pid) : 0;
}

bool Running(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

// Creates the file with our process id; false when it exists already. *usable is false
// when the directory takes no lock file at all.
bool Create(const std::string& path, bool* usable) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    *usable = errno == EEXIST;
    return false;
  }
  char text[16];
  const int length = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(getpid()));
  const bool written = write(fd, text, static_cast<size_t>(length)) == length;
  close(fd);
  if (!written) unlink(path.c_str());
  *usable = written;
  return written;
}

}  // namespace

std::string UucpLockName(const std::string& device_path) {
  const std::string dev = "/dev/";
  std::string name;
  if (device_path.compare(0, dev.size(), dev) == 0) {
    name = device_path.substr(dev.size());
    for (char& c : name)
      if (c == '/') c = '_';
  } else {
    name = device_path.substr(device_path.rfind('/') + 1);
  }
  return "LCK.." + name;
}

int UucpLock::Acquire(const std::string& directory, const std::string& device_path,
                      std::string* error) {
  Release();
  const std::string path = directory + "/" + UucpLockName(device_path);
  // A second try follows the removal of a stale lock.
  for (int attempt = 0; attempt < 2; ++attempt) {
    bool usable = true;
    if (Create(path, &usable)) {
      path_ = path;
      return 0;
    }
    if (!usable) return 0;
    const pid_t owner = OwnerOf(path);
    if (owner == kUnreadable) {
      *error = "locked by another program (" + path + ")";
      return -1;
    }
    if (owner > 0 && Running(owner)) {
      *error = "locked by process " + std::to_string(owner) + " (" + path + ")";
      return -1;
    }
    if (unlink(path.c_str()) != 0 && errno != ENOENT) return 0;
  }
  return 0;
}

void UucpLock::Release() {
  if (path_.empty()) return;
  unlink(path_.c_str());
  path_.clear();
}

}  // namespace platform
