// The name of the capture that a log converts into.
#ifndef HEXPACK_OUT_NAME_H_
#define HEXPACK_OUT_NAME_H_

#include <string>
#include <string_view>

namespace hexpack {

// The input path with its extension replaced by "kss", or with ".kss" added when it has none.
// Both '/' and '\' separate path components; the extension runs from the last dot of the last
// component, so a dot in a directory name is not one. "C:\DATA\0612.LOG" gives
// "C:\DATA\0612.kss".
std::string OutputPath(std::string_view input_path);

// True when the input already has the extension kss in any letter case, so that its output
// path would name the input itself (or, on a case-insensitive file system, the same file).
bool HasCaptureExtension(std::string_view input_path);

}  // namespace hexpack

#endif  // HEXPACK_OUT_NAME_H_
