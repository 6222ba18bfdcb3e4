#include "hexpack/stdio_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "hexpack/keyboard.h"

namespace hexpack {
namespace {

// The converter reads 64 KiB at a time into a buffer of its own, so the input needs none of
// stdio's: its reads go to the file as they are. Frames, written one at a time, gather in a
// buffer of the output's own and go out in large writes, without stdio's work for each.
constexpr size_t kOutputBufferSize = size_t{1} << 18;
constexpr size_t kStdoutBufferSize = 1 << 16;
constexpr auto kTerminalFlushInterval = std::chrono::milliseconds(40);

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

int ErrnoOr(int fallback) { return errno != 0 ? errno : fallback; }

class StdioSource : public ByteSource {
 public:
  explicit StdioSource(FILE* file) : file_(file) { std::setvbuf(file_.get(), nullptr, _IONBF, 0); }
  size_t Read(uint8_t* dest, size_t size) override {
    return std::fread(dest, 1, size, file_.get());
  }

 private:
  FilePtr file_;
};

class StdioSink : public ByteSink {
 public:
  explicit StdioSink(FILE* file) : file_(file) {
    std::setvbuf(file_.get(), nullptr, _IONBF, 0);
    buffer_.reserve(kOutputBufferSize);
  }
  ~StdioSink() override { Close(); }

  int Write(const uint8_t* data, size_t size) override {
    if (buffer_.size() + size > kOutputBufferSize) {
      if (const int error = Flush()) return error;
      if (size >= kOutputBufferSize) return WriteOut(data, size);
    }
    buffer_.insert(buffer_.end(), data, data + size);
    return 0;
  }
  int Close() override {
    if (file_ == nullptr) return 0;
    const int error = Flush();
    errno = 0;
    const int close_error = std::fclose(file_.release()) == 0 ? 0 : ErrnoOr(EIO);
    return error != 0 ? error : close_error;
  }

 private:
  int Flush() {
    const int error = WriteOut(buffer_.data(), buffer_.size());
    buffer_.clear();
    return error;
  }
  int WriteOut(const uint8_t* data, size_t size) {
    errno = 0;
    return std::fwrite(data, 1, size, file_.get()) == size ? 0 : ErrnoOr(EIO);
  }

  FilePtr file_;
  std::vector<uint8_t> buffer_;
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
