// The converter's view of the outside world. Logic modules see only these interfaces; the real
// implementation is in stdio_io.h, the in-memory one for tests in memory_io.h.
#ifndef HEXPACK_IO_H_
#define HEXPACK_IO_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace hexpack {

// Standard output.
class Console {
 public:
  virtual ~Console() = default;
  virtual void Print(std::string_view text) = 0;
};

// The input file, read front to back.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to `size` bytes into `dest` and returns the number read. A result below `size`
  // means the end of the input; read errors are not told apart from the end.
  virtual size_t Read(uint8_t* dest, size_t size) = 0;
};

// The output file.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes all `size` bytes. Returns 0, or an errno value when the bytes could not be written.
  virtual int Write(const uint8_t* data, size_t size) = 0;
  // Writes `count` frames that lie one behind the other in `data`, the first from offset
  // `from`, frame i up to offset ends[i], as that many calls of Write would: stops at the first
  // error and returns it. A sink that takes frames as one stream may write them at once.
  virtual int WriteFrames(const uint8_t* data, size_t from, const size_t* ends, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      if (const int error = Write(data + from, ends[i] - from)) return error;
      from = ends[i];
    }
    return 0;
  }
  // Flushes and closes; further writes are not allowed. Returns 0 or an errno value.
  virtual int Close() = 0;
};

// The keyboard, checked between blocks of input.
class KeySource {
 public:
  virtual ~KeySource() = default;
  // Takes every key that is waiting, never blocks for long. True if one of them was ESC.
  virtual bool EscPressed() = 0;
};

// Everything a run of the program touches.
class Io : public Console {
 public:
  // Opens an existing file for reading in binary mode; nullptr, with errno saying why, when
  // it cannot be opened.
  virtual std::unique_ptr<ByteSource> OpenInput(const std::string& path) = 0;
  // Creates or truncates a file for writing in binary mode; nullptr, with errno saying why,
  // when it cannot be.
  virtual std::unique_ptr<ByteSink> CreateOutput(const std::string& path) = 0;
  // True if both paths name one existing file (links included).
  virtual bool SameFile(const std::string& a, const std::string& b) = 0;
  // The keyboard; valid for the life of the Io.
  virtual KeySource& Keys() = 0;
  // How many cores the program may run on.
  virtual size_t Cores() = 0;
};

}  // namespace hexpack

#endif  // HEXPACK_IO_H_
