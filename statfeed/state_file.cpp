/*
 * Reads what identifies a source file, and loads and replaces the state file through plain POSIX
 * calls. Replacing goes through a temporary file: write, sync, close, rename, then sync the
 * directory, and that order is what makes the new state survive a crash. Reads and writes
 * interrupted by a signal are tried again.
 */
#include "statfeed/state_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace statfeed {

namespace {

// Takes the reason from errno, so callers use it before close or unlink, which may overwrite
// errno.
std::string Reason(const std::string& what) { return what + ": " + std::strerror(errno); }

// "run.state" gives ".", "/run.state" gives "/", and "/var/run.state" gives "/var".
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

int WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    // write may take only part of the data; the loop goes on from where it stopped.
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace

int IdentifySource(int fd, SourceIdentity* identity) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return -1;
  identity->device = info.st_dev;
  identity->inode = info.st_ino;
  identity->first_bytes.resize(kIdentityBytes);
  size_t have = 0;
  while (have < kIdentityBytes) {
    // pread leaves the descriptor's own read position alone.
    const ssize_t n = ::pread(fd, identity->first_bytes.data() + have, kIdentityBytes - have,
                              static_cast<off_t>(have));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  // A file shorter than kIdentityBytes gives just the bytes it has, without padding.
  identity->first_bytes.resize(have);
  return 0;
}

int ReadStateFile(const std::string& path, std::string* text, std::string* error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // No file is an ordinary outcome, not an error: *text and *error stay as they were.
    if (errno == ENOENT) return 0;
    *error = Reason("cannot read " + path);
    return -1;
  }
  text->clear();
  char block[65536];
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = Reason("cannot read " + path);
      ::close(fd);
      return -1;
    }
    if (n == 0) break;
    text->append(block, static_cast<size_t>(n));
  }
  ::close(fd);
  return 1;
}

int ReplaceStateFile(const std::string& path, const std::string& text, std::string* error) {
  // Beside the target, so that the rename stays within one file system, where it is atomic.
  const std::string temporary = path + ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = Reason("cannot write " + temporary);
    return -1;
  }
  // Synced before the rename; otherwise a crash could leave the new name on data that never
  // reached the disk.
  if (WriteAll(fd, text.data(), text.size()) != 0 || ::fsync(fd) != 0) {
    *error = Reason("cannot write " + temporary);
    ::close(fd);
    ::unlink(temporary.c_str());
    return -1;
  }
  // close can still report a write that failed late, so it too must succeed before the old state
  // is replaced.
  if (::close(fd) != 0) {
    *error = Reason("cannot write " + temporary);
    ::unlink(temporary.c_str());
    return -1;
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    *error = Reason("cannot replace " + path);
    ::unlink(temporary.c_str());
    return -1;
  }
  // The rename is durable only once the directory that holds it is.
  const int directory = ::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0 || ::fsync(directory) != 0) {
    *error = Reason("cannot sync the directory of " + path);
    if (directory >= 0) ::close(directory);
    return -1;
  }
  ::close(directory);
  return 0;
}

}  // namespace statfeed
