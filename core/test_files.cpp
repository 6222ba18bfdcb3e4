/*
 * Gives tests a scratch directory, a scoped working directory and a readable stdio stream, each
 * undone by its destructor, plus whole-file reads and writes that report no error to the caller.
 */
#include "core/test_files.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace statmon::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "statmon-XXXXXX").string();
  char* made = mkdtemp(pattern.data());
  // An empty path records that mkdtemp failed; the destructor then removes nothing.
  path_ = made != nullptr ? made : "";
}

TempDir::~TempDir() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

InDirectory::InDirectory(const std::string& dir) {
  char* cwd = getcwd(nullptr, 0);
  previous_ = cwd != nullptr ? cwd : ".";
  // Called with a null buffer, getcwd allocates one itself, so it is freed once copied.
  std::free(cwd);
  entered_ = chdir(dir.c_str()) == 0;
  if (!entered_) std::perror(dir.c_str());
}

InDirectory::~InDirectory() {
  if (entered_ && chdir(previous_.c_str()) != 0) std::perror(previous_.c_str());
}

MemoryFile::MemoryFile(std::string_view bytes) : file_(std::tmpfile()) {
  if (file_ == nullptr) {
    std::perror("tmpfile");
    std::abort();
  }
  std::fwrite(bytes.data(), 1, bytes.size(), file_);
  // Writing leaves the position at the end; a reader must start at byte 0.
  std::rewind(file_);
}

MemoryFile::~MemoryFile() { std::fclose(file_); }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace statmon::testing
