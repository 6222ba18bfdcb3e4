/*
 * Works on the path text alone, without asking the file system; both public functions take the
 * extension from the same helper, so they agree on where it starts.
 */
#include "hexpack/out_name.h"

#include <cctype>

namespace hexpack {
namespace {

constexpr std::string_view kCaptureExtension = "kss";

// Position of the dot that starts the extension, or npos.
size_t ExtensionDot(std::string_view path) {
  const size_t last_separator = path.find_last_of("/\\");
  const size_t component = last_separator == std::string_view::npos ? 0 : last_separator + 1;
  const size_t dot = path.rfind('.');
  // For "a.b/c" the component starts at 4 and the dot is at 1, so there is no extension.
  return dot != std::string_view::npos && dot >= component ? dot : std::string_view::npos;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // The casts matter because tolower is undefined for negative char values.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string OutputPath(std::string_view input_path) {
  // Without a dot the length is npos, which keeps the whole path.
  const std::string_view stem = input_path.substr(0, ExtensionDot(input_path));
  std::string output(stem);
  output += '.';
  output += kCaptureExtension;
  return output;
}

bool HasCaptureExtension(std::string_view input_path) {
  const size_t dot = ExtensionDot(input_path);
  // Without this test npos + 1 would wrap to 0 and a bare "kss" would match.
  return dot != std::string_view::npos &&
         EqualsIgnoringCase(input_path.substr(dot + 1), kCaptureExtension);
}

}  // namespace hexpack
