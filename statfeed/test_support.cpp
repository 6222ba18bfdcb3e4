/*
 * Gives tests scratch directories, whole-file reads and writes, and a store of reported lines. A
 * file that cannot be opened reads as empty text. KeptReports takes one mutex for adding and for
 * copying out.
 */
#include "statfeed/test_support.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace statfeed::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "statfeed-test-XXXXXX").string();
  // mkdtemp fills in the X's in place, so path_ is taken only after it returns.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void AppendFile(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::app)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void KeptReports::Report(std::string_view line) {
  std::lock_guard lock(mutex_);
  lines_.append(line);
  lines_.push_back('\n');
}

std::string KeptReports::All() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

}  // namespace statfeed::testing
