// The real Io: files through stdio, standard output, and the keyboard of standard input.
#ifndef HEXPACK_STDIO_IO_H_
#define HEXPACK_STDIO_IO_H_

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "hexpack/io.h"

namespace hexpack {

// Files through stdio with large buffers. A directory is not an input; nullptr when the file
// cannot be opened or created.
std::unique_ptr<ByteSource> OpenFileInput(const std::string& path);
std::unique_ptr<ByteSink> CreateFileOutput(const std::string& path);
// True if both paths name one existing file, through hard or symbolic links too.
bool SameFileOnDisk(const std::string& a, const std::string& b);

class StdioIo : public Io {
 public:
  StdioIo();
  ~StdioIo() override;
  StdioIo(const StdioIo&) = delete;
  StdioIo& operator=(const StdioIo&) = delete;

  // On a terminal the progress count is shown at most every few hundredths of a second;
  // every byte is still written, in order.
  void Print(std::string_view text) override;
  std::unique_ptr<ByteSource> OpenInput(const std::string& path) override {
    return OpenFileInput(path);
  }
  std::unique_ptr<ByteSink> CreateOutput(const std::string& path) override {
    return CreateFileOutput(path);
  }
  bool SameFile(const std::string& a, const std::string& b) override {
    return SameFileOnDisk(a, b);
  }
  // The terminal goes into raw mode at the first call, and back when the StdioIo ends.
  KeySource& Keys() override;
  // Those that the program's affinity allows.
  size_t Cores() override;

 private:
  bool stdout_is_terminal_;
  std::chrono::steady_clock::time_point last_flush_;
  std::unique_ptr<KeySource> keys_;
};

}  // namespace hexpack

#endif  // HEXPACK_STDIO_IO_H_
