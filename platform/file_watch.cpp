/*
 * Waits for file changes on one non-blocking inotify descriptor and a caller's stop descriptor
 * together. Open creates the descriptor, the two watch calls add paths to it, and Wait polls it,
 * so Open has to come first. Wait tells only that something changed, not what.
 */
#include "platform/file_watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

int Watch(int fd, const std::string& path, uint32_t mask, std::string* error) {
  if (inotify_add_watch(fd, path.c_str(), mask) >= 0) return 0;
  *error = "cannot watch " + path + ": " + std::strerror(errno);
  return -1;
}

}  // namespace

FileWatch::~FileWatch() {
  if (fd_ >= 0) close(fd_);
}

int FileWatch::Open(std::string* error) {
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ >= 0) return 0;
  *error = std::string("cannot watch files: ") + std::strerror(errno);
  return -1;
}

int FileWatch::WatchFile(const std::string& path, std::string* error) {
  return Watch(fd_, path, IN_MODIFY | IN_CLOSE_WRITE, error);
}

int FileWatch::WatchDirectory(const std::string& path, std::string* error) {
  return Watch(fd_, path, IN_CREATE | IN_MOVED_TO | IN_ONLYDIR, error);
}

FileWatch::Event FileWatch::Wait(int stop_fd, int timeout_ms) {
  pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_fd, POLLIN, 0}};
  const nfds_t count = stop_fd >= 0 ? 2 : 1;
  int ready;
  do {
    ready = poll(fds, count, timeout_ms);
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) return Event::kFailed;
  // Stop is tested before changes: when both are ready the caller gets kStop, and the file events
  // stay queued for a later Wait.
  if (count == 2 && (fds[1].revents & POLLIN) != 0) return Event::kStop;
  if (ready == 0) return Event::kTimeout;
  // Every event waiting: what changed is found by looking at the files again.
  alignas(inotify_event) char events[4096];
  // The descriptor is non-blocking, so read fails once the queue is empty, which ends the loop
  // instead of hanging.
  while (read(fd_, events, sizeof events) > 0) {
  }
  return Event::kChanged;
}

}  // namespace platform
