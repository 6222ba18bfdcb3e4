// An Io held in memory, for tests: files in a map, standard output in a string, scripted keys,
// and faults to order.
#ifndef HEXPACK_MEMORY_IO_H_
#define HEXPACK_MEMORY_IO_H_

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "hexpack/io.h"

namespace hexpack {

// Reads from a string, in as many calls as asked for.
class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::string bytes) : bytes_(std::move(bytes)) {}
  size_t Read(uint8_t* dest, size_t size) override;

 private:
  std::string bytes_;
  size_t position_ = 0;
};

// Answers ESC at the n-th check (counted from 1), never when n is 0.
class ScriptedKeys : public KeySource {
 public:
  explicit ScriptedKeys(size_t esc_at_check = 0) : esc_at_check_(esc_at_check) {}
  bool EscPressed() override { return ++checks_ == esc_at_check_; }
  size_t checks() const { return checks_; }

 private:
  size_t esc_at_check_;
  size_t checks_ = 0;
};

class MemoryIo : public Io {
 public:
  void AddFile(const std::string& path, std::string bytes) { files_[path] = std::move(bytes); }
  // Makes `link` another name of the file `target`, as a hard or symbolic link would.
  void AddLink(const std::string& link, const std::string& target) { links_[link] = target; }
  // nullptr when there is no such file.
  const std::string* File(const std::string& path) const;
  size_t FileCount() const { return files_.size(); }
  const std::string& Stdout() const { return stdout_; }
  // Sizes of the output writes that succeeded, in order.
  const std::vector<size_t>& WriteSizes() const { return write_sizes_; }

  // OpenInput of a missing file fails with ENOENT, CreateOutput of a forbidden one with EACCES.
  void ForbidCreate(const std::string& path) { forbidden_.insert(path); }
  // Writes after the first `good_writes` fail with `error` and write nothing.
  void FailWrites(size_t good_writes, int error) {
    good_writes_ = good_writes;
    write_error_ = error;
  }
  void FailClose(int error) { close_error_ = error; }
  void PressEscAtCheck(size_t check) { keys_ = ScriptedKeys(check); }

  void Print(std::string_view text) override { stdout_.append(text); }
  std::unique_ptr<ByteSource> OpenInput(const std::string& path) override;
  std::unique_ptr<ByteSink> CreateOutput(const std::string& path) override;
  bool SameFile(const std::string& a, const std::string& b) override;
  KeySource& Keys() override { return keys_; }
  size_t Cores() override { return cores_; }
  void SetCores(size_t cores) { cores_ = cores; }

 private:
  class Sink;
  std::string Resolve(const std::string& path) const;

  std::map<std::string, std::string> files_;
  std::map<std::string, std::string> links_;
  std::set<std::string> forbidden_;
  std::string stdout_;
  std::vector<size_t> write_sizes_;
  size_t good_writes_ = static_cast<size_t>(-1);
  int write_error_ = 0;
  int close_error_ = 0;
  ScriptedKeys keys_;
  size_t cores_ = 2;  // one thread to walk chunks, as on a small machine
};

}  // namespace hexpack

#endif  // HEXPACK_MEMORY_IO_H_
