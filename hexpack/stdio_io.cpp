#include "hexpack/stdio_io.h"

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "hexpack/keyboard.h"

namespace hexpack {
namespace {

// The converter reads large pieces into buffers of its own, so the input needs none of
// stdio's: its reads go to the file as they are. Frames, written one at a time, gather in a
// buffer of the output's own and go out in large writes, without stdio's work for each.
constexpr size_t kOutputBufferSize = size_t{1} << 21;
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
  explicit StdioSink(FILE* file) : file_(file) { std::setvbuf(file_.get(), nullptr, _IONBF, 0); }
  ~StdioSink() override { Close(); }

  int Write(const uint8_t* data, size_t size) override {
    if (filled_ + size > kOutputBufferSize) {
      if (const int error = HandOver()) return error;
      if (size >= kOutputBufferSize) {
        if (const int error = WaitWritten()) return error;
        return WriteOut(data, size);
      }
    }
    std::memcpy(filling_.get() + filled_, data, size);
    filled_ += size;
    return 0;
  }
  int WriteFrames(const uint8_t* data, size_t from, const size_t* ends, size_t count) override {
    if (count == 0) return 0;
    const size_t size = ends[count - 1] - from;
    if (filled_ + size > kOutputBufferSize) return ByteSink::WriteFrames(data, from, ends, count);
    std::memcpy(filling_.get() + filled_, data + from, size);
    filled_ += size;
    return 0;
  }
  int Close() override {
    if (file_ == nullptr) return 0;
    const int handed_error = HandOver();
    const int error = handed_error != 0 ? handed_error : WaitWritten();
    StopWriter();
    errno = 0;
    const int close_error = std::fclose(file_.release()) == 0 ? 0 : ErrnoOr(EIO);
    return error != 0 ? error : close_error;
  }

 private:
  // The full buffer goes out on a thread of its own while the next fills; the error of a
  // write shows at the next hand-over or at the close.
  int HandOver() {
    if (const int error = WaitWritten()) return error;
    if (filled_ == 0) return 0;
    filling_.swap(writing_);
    handed_size_ = filled_;
    filled_ = 0;
    if (!writer_.joinable()) writer_ = std::thread([this] { WriteHandedOver(); });
    {
      std::lock_guard lock(mutex_);
      handed_over_ = true;
    }
    changed_.notify_all();
    return 0;
  }
  int WaitWritten() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !handed_over_; });
    return error_;
  }
  void WriteHandedOver() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return handed_over_ || stopping_; });
      if (!handed_over_) return;
      lock.unlock();
      const int error = WriteOut(writing_.get(), handed_size_);
      lock.lock();
      if (error_ == 0) error_ = error;
      handed_over_ = false;
      changed_.notify_all();
    }
  }
  void StopWriter() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    if (writer_.joinable()) writer_.join();
  }
  int WriteOut(const uint8_t* data, size_t size) {
    errno = 0;
    return std::fwrite(data, 1, size, file_.get()) == size ? 0 : ErrnoOr(EIO);
  }

  FilePtr file_;
  // Not cleared first: only what is filled goes out.
  std::unique_ptr<uint8_t[]> filling_ =
      std::make_unique_for_overwrite<uint8_t[]>(kOutputBufferSize);
  size_t filled_ = 0;
  // The writer's while handed_over_.
  std::unique_ptr<uint8_t[]> writing_ =
      std::make_unique_for_overwrite<uint8_t[]>(kOutputBufferSize);
  size_t handed_size_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool handed_over_ = false;
  bool stopping_ = false;
  int error_ = 0;  // of the first write that failed
  std::thread writer_;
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

size_t StdioIo::Cores() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    return static_cast<size_t>(CPU_COUNT(&allowed));
  }
  return std::thread::hardware_concurrency();
}

KeySource& StdioIo::Keys() {
  if (keys_ == nullptr) keys_ = OpenStdinKeys();
  return *keys_;
}

}  // namespace hexpack
