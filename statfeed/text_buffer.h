// A growing byte buffer for output text, written through a pointer: the formatters append
// tens of millions of short pieces a second, so it keeps to memcpy and never fills what it
// grows into.
#ifndef STATFEED_TEXT_BUFFER_H_
#define STATFEED_TEXT_BUFFER_H_

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace statfeed {

class TextBuffer {
 public:
  const char* data() const { return data_.get(); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::string_view view() const { return {data_.get(), size_}; }

  // Room for at least n more bytes; the pointer to write them at, then Commit what was written.
  char* Reserve(size_t n) {
    if (capacity_ - size_ < n) Grow(n);
    return data_.get() + size_;
  }
  void Commit(size_t n) { size_ += n; }

  void Append(std::string_view text) {
    if (text.empty()) return;  // text.data() may be null
    std::memcpy(Reserve(text.size()), text.data(), text.size());
    size_ += text.size();
  }
  void Append(char c) {
    *Reserve(1) = c;
    ++size_;
  }

  void Clear() { size_ = 0; }
  // Keeps bytes [from, size) at the start.
  void Drop(size_t from);

 private:
  void Grow(size_t n);

  std::unique_ptr<char[]> data_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace statfeed

#endif  // STATFEED_TEXT_BUFFER_H_
