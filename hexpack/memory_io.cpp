/*
 * Keeps files as strings in a map, where a linked path resolves to its target's entry, so both
 * names share one content. Sinks write straight into that entry and count successes in the shared
 * MemoryIo, which decides when writes start to fail.
 */
#include "hexpack/memory_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace hexpack {

size_t MemorySource::Read(uint8_t* dest, size_t size) {
  // At the end the count is 0, so further reads return 0.
  const size_t count = std::min(size, bytes_.size() - position_);
  std::memcpy(dest, bytes_.data() + position_, count);
  position_ += count;
  return count;
}

class MemoryIo::Sink : public ByteSink {
 public:
  Sink(MemoryIo& io, std::string& file) : io_(io), file_(file) {}
  int Write(const uint8_t* data, size_t size) override {
    // The count spans all sinks: with good_writes_ at 2, the third write fails, and so does each
    // later one, since failures are not recorded.
    if (io_.write_sizes_.size() >= io_.good_writes_) return io_.write_error_;
    file_.append(reinterpret_cast<const char*>(data), size);
    io_.write_sizes_.push_back(size);
    return 0;
  }
  int Close() override { return io_.close_error_; }

 private:
  MemoryIo& io_;
  std::string& file_;
};

const std::string* MemoryIo::File(const std::string& path) const {
  const auto found = files_.find(Resolve(path));
  return found == files_.end() ? nullptr : &found->second;
}

std::unique_ptr<ByteSource> MemoryIo::OpenInput(const std::string& path) {
  const std::string* file = File(path);
  if (file == nullptr) {
    errno = ENOENT;
    return nullptr;
  }
  // The source gets its own copy, so recreating the file later leaves it unchanged.
  return std::make_unique<MemorySource>(*file);
}

std::unique_ptr<ByteSink> MemoryIo::CreateOutput(const std::string& path) {
  if (forbidden_.contains(path)) {
    errno = EACCES;
    return nullptr;
  }
  // Map references survive later insertions, so the sink can keep this one.
  std::string& file = files_[Resolve(path)];
  file.clear();
  return std::make_unique<Sink>(*this, file);
}

bool MemoryIo::SameFile(const std::string& a, const std::string& b) {
  // Checking one name suffices, as equal resolved names share an entry.
  return File(a) != nullptr && Resolve(a) == Resolve(b);
}

std::string MemoryIo::Resolve(const std::string& path) const {
  const auto link = links_.find(path);
  return link == links_.end() ? path : link->second;
}

}  // namespace hexpack
