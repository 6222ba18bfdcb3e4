// A capture read as it grows: opened once, read on from where the last read stopped, its
// length looked at again; and the regular files of a directory.
#ifndef PLATFORM_READ_ONLY_FILE_H_
#define PLATFORM_READ_ONLY_FILE_H_

#include <cstdint>
#include <cstdio>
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
  bool is_open() const { return stream_ != nullptr; }
  // The stream to read, binary, from the file's start; -1 as fd while not open.
  std::FILE* stream() const { return stream_; }
  int fd() const;
  // The length now, or -1 (errno set).
  int64_t Length() const;

 private:
  std::FILE* stream_ = nullptr;
};

// The length of the file at path now, or -1 (errno set).
int64_t FileLength(const std::string& path);

// Whether path names a directory (after symbolic links).
bool IsDirectory(const std::string& path);

// The names of the regular files in directory (after symbolic links), in no order. 0, or -1
// with the path and the system's reason in *error.
int ListFiles(const std::string& directory, std::vector<std::string>* names, std::string* error);

}  // namespace platform

#endif  // PLATFORM_READ_ONLY_FILE_H_
