// Waiting for captures to grow and for new captures to appear, on the system's file events
// (inotify), and for a stop signal at the same time: no polling, no timer.
#ifndef PLATFORM_FILE_WATCH_H_
#define PLATFORM_FILE_WATCH_H_

#include <string>

namespace platform {

class FileWatch {
 public:
  FileWatch() = default;
  ~FileWatch();
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

  // 0, or -1 with the system's reason in *error.
  int Open(std::string* error);
  // Events from now on: bytes written to the file at path, or, for a directory, a file
  // created in it or moved into it. 0, or -1 with the path and the system's reason in *error.
  int WatchFile(const std::string& path, std::string* error);
  int WatchDirectory(const std::string& path, std::string* error);

  enum class Event { kChanged, kStop, kTimeout, kFailed };
  // Waits until something watched has changed since the last Wait (all such events are taken
  // at once), stop_fd is readable (-1: none), or timeout_ms have passed (-1: no limit). Events
  // that came while the caller was busy are not lost: they make the next Wait return at once.
  Event Wait(int stop_fd, int timeout_ms);

 private:
  int fd_ = -1;
};

}  // namespace platform

#endif  // PLATFORM_FILE_WATCH_H_
