// The UUCP lock file by which programs on one machine agree who has a serial device:
// LCK..NAME in the lock directory, holding the owner's process id as ten characters and a
// newline. A lock whose owner no longer runs is stale and taken over.
#ifndef PLATFORM_UUCP_LOCK_H_
#define PLATFORM_UUCP_LOCK_H_

#include <string>

namespace platform {

// LCK.. and the device path after /dev/, with every further / as _ (LCK..ttyS0,
// LCK..pts_3); a path outside /dev uses its last component.
std::string UucpLockName(const std::string& device_path);

class UucpLock {
 public:
  UucpLock() = default;
  UucpLock(const UucpLock&) = delete;
  UucpLock& operator=(const UucpLock&) = delete;
  ~UucpLock() { Release(); }

  // 0 when the lock is ours, and also when the directory takes no lock file (missing, not
  // writable): then Held() is false and nothing was written. -1 with *error when a running
  // process holds the lock.
  int Acquire(const std::string& directory, const std::string& device_path, std::string* error);
  // Removes the file if it is ours.
  void Release();
  bool Held() const { return !path_.empty(); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;  // empty unless held
};

}  // namespace platform

#endif  // PLATFORM_UUCP_LOCK_H_
