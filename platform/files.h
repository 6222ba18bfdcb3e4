// Files by the program's upper-cased names on a case-sensitive file system: each component of
// a path is matched against its directory, the exact name first, else case-insensitively.
#ifndef PLATFORM_FILES_H_
#define PLATFORM_FILES_H_

#include <cstdio>
#include <string>

namespace platform {

// The path on disk that name stands for. A component that matches nothing is kept as written,
// so a new file is created under the name the program stores.
std::string ResolveName(const std::string& name);

// Whether the resolved name is there, as a file, a directory or a device.
bool NameExists(const std::string& name);

// fopen of the resolved name. Modes as for fopen; there is no text-mode translation here, so
// writers put their CR LF explicitly. Returns nullptr with errno set on failure.
std::FILE* OpenFile(const std::string& name, const char* mode);

// For a file that is written whole again and again: the resolved name opened for writing
// from its start without emptying it first (emptying a file that holds data costs the system
// several times what writing over it does), or created when it is not there. CloseRewritten
// then cuts it after what was written, so that it holds that alone.
std::FILE* OpenToRewrite(const std::string& name);
// Writes out what the stream holds, cuts the file there and closes it (in any case). 0; EOF
// with errno set when one of them failed.
int CloseRewritten(std::FILE* file);

// Writes out what the stream holds and has the system put the file's data on the disk
// (fdatasync), so that a power cut keeps it. 0; also for a file that cannot be synced (a
// pipe, a terminal), where there is nothing to keep. -1 with errno set when either failed.
int SyncFile(std::FILE* file);

// How many times this process has asked the system to put a file's data on the disk: what
// the tests of a caller's sync rule count.
unsigned long FileSyncCount();

}  // namespace platform

#endif  // PLATFORM_FILES_H_
