// A file read at offsets of the caller's choosing (a capture that may grow while it is read),
// and the regular files of a directory.
#ifndef PLATFORM_READ_ONLY_FILE_H_
#define PLATFORM_READ_ONLY_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class ReadOnlyFile {
 public:
  ReadOnlyFile() = default;
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  // 0, or -1 with the path and the system's reason in *error.
  int Open(const std::string& path, std::string* error);
  void Close();
  int fd() const { return fd_; }
  // The length now, or -1 (errno set).
  int64_t Length() const;
  // Up to size bytes from offset: the count read, 0 at the end, -1 (errno set).
  int64_t ReadAt(void* into, size_t size, int64_t offset) const;

 private:
  int fd_ = -1;
};

// Whether path names a directory (after symbolic links).
bool IsDirectory(const std::string& path);

// The names of the regular files in directory (after symbolic links), in no order. 0, or -1
// with the path and the system's reason in *error.
int ListFiles(const std::string& directory, std::vector<std::string>* names, std::string* error);

}  // namespace platform

#endif  // PLATFORM_READ_ONLY_FILE_H_
