/*
 * Wraps a stdio stream that one object owns and closes, and asks the system afresh for lengths and
 * file types on each call.
 */
#include "platform/read_only_file.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace platform {

ReadOnlyFile::~ReadOnlyFile() { Close(); }

// Closes the current stream first, so the object can be reused; after a failure it stays closed.
int ReadOnlyFile::Open(const std::string& path, std::string* error) {
  Close();
  stream_ = std::fopen(path.c_str(), "rbe");
  if (stream_ != nullptr) return 0;
  *error = "cannot open " + path + ": " + std::strerror(errno);
  return -1;
}

void ReadOnlyFile::Close() {
  if (stream_ != nullptr) std::fclose(stream_);
  // Nulling the pointer lets Close run again, as the destructor does, without a second fclose.
  stream_ = nullptr;
}

int ReadOnlyFile::fd() const { return stream_ != nullptr ? fileno(stream_) : -1; }

int64_t ReadOnlyFile::Length() const {
  struct stat status;
  // While closed, fd() is -1, so fstat fails and the result is -1.
  if (fstat(fd(), &status) != 0) return -1;
  return status.st_size;
}

int64_t FileLength(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return -1;
  return status.st_size;
}

bool IsDirectory(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

int ListFiles(const std::string& directory, std::vector<std::string>* names, std::string* error) {
  names->clear();
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) {
    *error = "cannot read the directory " + directory + ": " + std::strerror(errno);
    return -1;
  }
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    struct stat status;
    // Skips "." and ".." as directories, and dangling links because stat fails.
    if (stat((directory + "/" + name).c_str(), &status) == 0 && S_ISREG(status.st_mode))
      names->push_back(name);
  }
  closedir(dir);
  return 0;
}

}  // namespace platform
