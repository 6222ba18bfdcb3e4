/*
 * Opens, writes, syncs and closes one output. OpenFile keeps the new descriptor to itself until
 * all checks have passed, so a failed open leaves an earlier output in place. length_ starts at
 * the bytes kept and grows with each write, which gives the length a restart can cut back to. Sync
 * and Close share a lock, because a descriptor number just closed may already belong to another
 * file.
 */
#include "statfeed/file_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace statfeed {

FileOutput::~FileOutput() {
  if (owned_ && fd_ >= 0) ::close(fd_);
}

int FileOutput::OpenFile(const std::string& path, Open how, int64_t length, std::string* error) {
  // Only kReplace empties the file on opening; the other ways need its size below.
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (how == Open::kReplace ? O_TRUNC : 0);
  const int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) {
    *error = "cannot open " + path + ": " + std::strerror(errno);
    return -1;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    *error = "cannot open " + path + ": " + std::strerror(errno);
    ::close(fd);
    return -1;
  }
  const bool regular = S_ISREG(info.st_mode);
  int64_t keep = 0;
  if (regular && how == Open::kNew && info.st_size > 0) {
    *error = path + " holds " + std::to_string(info.st_size) +
             " bytes that the state file does not account for: name another file, or move it away";
    ::close(fd);
    return -1;
  }
  if (regular && how == Open::kCutBack) {
    if (info.st_size < length) {
      *error = path + " holds " + std::to_string(info.st_size) + " bytes, fewer than the " +
               std::to_string(length) + " the state file counts: it was changed by another hand";
      ::close(fd);
      return -1;
    }
    keep = length;
    if (::ftruncate(fd, keep) != 0) {
      *error = "cannot cut " + path + " back: " + std::strerror(errno);
      ::close(fd);
      return -1;
    }
  }
  if (regular && how == Open::kAppend) keep = info.st_size;
  // The descriptor starts at offset 0, so without this seek new data would overwrite what is kept.
  if (regular && ::lseek(fd, keep, SEEK_SET) < 0) {
    *error = "cannot open " + path + ": " + std::strerror(errno);
    ::close(fd);
    return -1;
  }
  if (owned_ && fd_ >= 0) ::close(fd_);
  fd_ = fd;
  owned_ = true;
  resumable_ = regular;
  length_ = keep;
  name_ = path;
  return 0;
}

void FileOutput::OpenStandardOutput() {
  if (owned_ && fd_ >= 0) ::close(fd_);
  fd_ = STDOUT_FILENO;
  owned_ = false;
  resumable_ = false;
  length_ = 0;
  name_ = "standard output";
}

int FileOutput::Write(const char* data, size_t size, std::string* error) {
  while (size > 0) {
    const ssize_t n = ::write(fd_, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      *error = "cannot write " + name_ + ": " + std::strerror(errno);
      return -1;
    }
    data += n;
    size -= static_cast<size_t>(n);
    // Counts short writes as they happen, so length_ is right even if a later write fails.
    length_ += n;
  }
  return 0;
}

int FileOutput::Sync() {
  std::lock_guard lock(closing_);
  if (!resumable_ || fd_ < 0) return 0;
  return ::fdatasync(fd_) == 0 ? 0 : -1;
}

int FileOutput::Close(std::string* error) {
  std::lock_guard lock(closing_);
  if (!owned_ || fd_ < 0) return 0;
  // fd_ is cleared first, so a failed close is not tried again by the destructor.
  const int fd = std::exchange(fd_, -1);
  owned_ = false;
  if (::close(fd) != 0) {
    *error = "cannot write " + name_ + ": " + std::strerror(errno);
    return -1;
  }
  return 0;
}

}  // namespace statfeed
