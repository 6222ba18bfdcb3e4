// The files the checkpoint lives in and reads: a source's identity, and the state file,
// replaced atomically so that a crash leaves the old state or the new one, never half of one.
#ifndef STATFEED_STATE_FILE_H_
#define STATFEED_STATE_FILE_H_

#include <cstdint>
#include <string>

namespace statfeed {

// What tells one source file from another: a file replaced under the same name has another
// inode or other first bytes.
struct SourceIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  std::string first_bytes;  // up to kIdentityBytes
};
constexpr size_t kIdentityBytes = 256;

// The identity of the open file fd (0), or -1 with errno set.
int IdentifySource(int fd, SourceIdentity* identity);

// The whole of path into *text: 1 when read, 0 when there is no such file, -1 (with the
// system's reason in *error) when it cannot be read.
int ReadStateFile(const std::string& path, std::string* text, std::string* error);

// Replaces path with text: written to path.tmp, synced, renamed over path, and the directory
// synced. 0, or -1 with the system's reason in *error (path is then unchanged).
int ReplaceStateFile(const std::string& path, const std::string& text, std::string* error);

}  // namespace statfeed

#endif  // STATFEED_STATE_FILE_H_
