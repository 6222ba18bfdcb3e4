#include "hexpack/stdio_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "hexpack/keyboard.h"

namespace hexpack {
namespace {

// Large buffers under the 512-byte blocks and the one-write-per-frame output, so that the
// system sees few, large reads and writes. The input's stays at 64 KiB: reads from the page
// cache into buffers of 128 KiB and more measured up to three times as slow.
constexpr size_t kInputBufferSize = size_t{1} << 16;
constexpr size_t kOutputBufferSize = size_t{1} << 18;
constexpr size_t kStdoutBufferSize = 1 << 16;
constexpr auto kTerminalFlushInterval = std::chrono::milliseconds(40);

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

int ErrnoOr(int fallback) { return errno != 0 ? errno : fallback; }

class BufferedFile {
 protected:
  BufferedFile(FILE* file, size_t buffer_size) : buffer_(new char[buffer_size]), file_(file) {
    std::setvbuf(file_.get(), buffer_.get(), _IOFBF, buffer_size);
  }
  std::unique_ptr<char[]> buffer_;  // declared first, so that it outlives the FILE
  FilePtr file_;
};

class StdioSource : public ByteSource, private BufferedFile {
 public:
  explicit StdioSource(FILE* file) : BufferedFile(file, kInputBufferSize) {}
  size_t Read(uint8_t* dest, size_t size) override {
    return std::fread(dest, 1, size, file_.get());
  }
};

class StdioSink : public ByteSink, private BufferedFile {
 public:
  explicit StdioSink(FILE* file) : BufferedFile(file, kOutputBufferSize) {}
  int Write(const uint8_t* data, size_t size) override {
    errno = 0;
    return std::fwrite(data, 1, size, file_.get()) == size ? 0 : ErrnoOr(EIO);
  }
  int Close() override {
    if (file_ == nullptr) return 0;
    errno = 0;
    return std::fclose(file_.release()) == 0 ? 0 : ErrnoOr(EIO);
  }
};

}  // namespace

StdioIo::StdioIo()
    : stdout_is_terminal_(isatty(STDOUT_FILENO) != 0),
      last_flush_(std::chrono::steady_clock::now()) {
  // Static: stdout still uses its buffer at exit, after this object has gone.
  static char stdout_buffer[kStdoutBufferSize];
  std::setvbuf(stdout, stdout_buffer, _IOFBF, sizeof stdout_buffer);
}

StdioIo::~StdioIo() { std::fflush(stdout); }

void StdioIo::Print(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  if (!stdout_is_terminal_) return;
  const auto now = std::chrono::steady_clock::now();
  if (text.ends_with('\n') || now - last_flush_ >= kTerminalFlushInterval) {
    std::fflush(stdout);
    last_flush_ = now;
  }
}

std::unique_ptr<ByteSource> OpenFileInput(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return nullptr;
  struct stat status {};
  if (fstat(fileno(file), &status) != 0 || S_ISDIR(status.st_mode)) {
    const int error = S_ISDIR(status.st_mode) ? EISDIR : errno;
    std::fclose(file);
    errno = error;
    return nullptr;
  }
  return std::make_unique<StdioSource>(file);
}

std::unique_ptr<ByteSink> CreateFileOutput(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return nullptr;
  return std::make_unique<StdioSink>(file);
}

bool SameFileOnDisk(const std::string& a, const std::string& b) {
  struct stat status_a {};
  struct stat status_b {};
  return stat(a.c_str(), &status_a) == 0 && stat(b.c_str(), &status_b) == 0 &&
         status_a.st_dev == status_b.st_dev && status_a.st_ino == status_b.st_ino;
}

KeySource& StdioIo::Keys() {
  if (keys_ == nullptr) keys_ = OpenStdinKeys();
  return *keys_;
}

}  // namespace hexpack
