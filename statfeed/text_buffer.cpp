/*
 * Moves TextBuffer's bytes to larger storage or to the front; pointers from Reserve go stale when
 * it grows.
 */
#include "statfeed/text_buffer.h"

#include <algorithm>

namespace statfeed {

void TextBuffer::Grow(size_t n) {
  // At least doubling keeps repeated appends cheap.
  const size_t capacity = std::max({size_ + n, capacity_ * 2, size_t{4096}});
  std::unique_ptr<char[]> grown(new char[capacity]);
  if (size_ > 0) std::memcpy(grown.get(), data_.get(), size_);
  data_ = std::move(grown);
  capacity_ = capacity;
}

void TextBuffer::Drop(size_t from) {
  std::memmove(data_.get(), data_.get() + from, size_ - from);
  size_ -= from;
}

}  // namespace statfeed
