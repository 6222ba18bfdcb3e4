// A sink that writes one format to a file or to standard output, in blocks of about a MiB,
// always ending at a frame, and acknowledges what it has written to the checkpoint, which
// saves it at its pace; what no restart makes again (the live events, the link's counts) is
// saved at once.
#ifndef STATFEED_FILE_SINK_H_
#define STATFEED_FILE_SINK_H_

#include <memory>
#include <string>

#include "statfeed/checkpoint.h"
#include "statfeed/completion.h"
#include "statfeed/file_output.h"
#include "statfeed/point_format.h"
#include "statfeed/report.h"

namespace statfeed {

class FileSink : public PointSink {
 public:
  static constexpr size_t kBlockSize = size_t{1} << 20;

  // Opens the output and registers with the checkpoint under key: path "-" is standard output;
  // a file that the checkpoint knows is cut back to its recorded length, one it does not know
  // must be empty (or is replaced when no state is kept). Writes go out in blocks of about
  // block_size bytes. nullptr with a message in *error
  // when the output cannot be opened.
  static std::unique_ptr<FileSink> Open(const std::string& key, const std::string& path,
                                        std::unique_ptr<PointFormatter> format,
                                        Checkpoint* checkpoint, Reporter* reporter,
                                        std::string* error, size_t block_size = kBlockSize);

  // The same for a log (the events file): a file that the checkpoint does not know is written
  // on at its end, whatever it holds.
  static std::unique_ptr<FileSink> OpenLog(const std::string& key, const std::string& path,
                                           std::unique_ptr<PointFormatter> format,
                                           Checkpoint* checkpoint, Reporter* reporter,
                                           std::string* error);

  ~FileSink() override;

  int checkpoint_sink() const { return sink_; }

  int TablesChanged(const Channel* defined, int count) override;
  int Telemetry(int64_t stamp, const Reading* readings, int count, SourcePosition at) override;
  int Recorded(int64_t stamp, int set, const Reading* readings, int count,
               SourcePosition at) override;
  int Bulletin(TextLine line, std::string_view text, int64_t stamp_ns, SourcePosition at) override;
  int Calibration(int received, int local, int64_t stamp, SourcePosition at) override;
  int Event(const StationEvent& event, SourcePosition at) override;
  int Link(const LinkCounts& counts, SourcePosition at) override;
  int Flush() override;
  int Close() override;

 private:
  FileSink(std::unique_ptr<PointFormatter> format, Checkpoint* checkpoint, Reporter* reporter);
  // unknown: how a file the checkpoint does not know is opened while a state is kept.
  static std::unique_ptr<FileSink> OpenAs(const std::string& key, const std::string& path,
                                          std::unique_ptr<PointFormatter> format,
                                          Checkpoint* checkpoint, Reporter* reporter,
                                          std::string* error, size_t block_size,
                                          FileOutput::Open unknown);
  // Before each call: the position before it may be complete, and a full block goes out.
  int Begin(SourcePosition at);
  int WriteOut();
  int Fail(const std::string& message);

  std::unique_ptr<PointFormatter> format_;
  FileOutput output_;
  Checkpoint* checkpoint_;
  Reporter* reporter_;
  int sink_ = -1;
  size_t block_size_ = kBlockSize;
  TextBuffer buffer_;
  Completion completion_;
  bool unrepeatable_ = false;  // a live event or the link's counts wait to be acknowledged
  bool failed_ = false;
};

}  // namespace statfeed

#endif  // STATFEED_FILE_SINK_H_
