// The file a file sink writes (or standard output): whole blocks, each written out entirely,
// and the means to make a restart exact: a length to cut back to, and a sync before the
// checkpoint counts what was written.
#ifndef STATFEED_FILE_OUTPUT_H_
#define STATFEED_FILE_OUTPUT_H_

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace statfeed {

class FileOutput {
 public:
  enum class Open {
    kReplace,  // created, or emptied: a run without a checkpoint
    kNew,      // created, or taken as it is when empty: refused when it holds anything
    kCutBack,  // must hold at least the length given; cut back to exactly that
    kAppend,   // created, or written on at its end: a log that runs keep adding to
  };

  FileOutput() = default;
  ~FileOutput();
  FileOutput(const FileOutput&) = delete;
  FileOutput& operator=(const FileOutput&) = delete;

  // Opens path for writing (0), or -1 with a message that names the file in *error.
  int OpenFile(const std::string& path, Open how, int64_t length, std::string* error);
  // Standard output, which cannot be cut back.
  void OpenStandardOutput();

  // Writes all of data (0), or -1 with the system's reason in *error.
  int Write(const char* data, size_t size, std::string* error);
  // Makes what was written durable (fdatasync) where the output is a regular file. 0 or -1.
  // May be called from another thread (the checkpoint's saves), also while Close runs.
  int Sync();
  int Close(std::string* error);

  // A regular file: what it holds can be cut back to a recorded length.
  bool resumable() const { return resumable_; }
  int64_t length() const { return length_; }  // bytes the output holds (written by this run too)
  const std::string& name() const { return name_; }

 private:
  std::mutex closing_;  // Sync against Close
  int fd_ = -1;
  bool owned_ = false;
  bool resumable_ = false;
  int64_t length_ = 0;
  std::string name_;
};

}  // namespace statfeed

#endif  // STATFEED_FILE_OUTPUT_H_
