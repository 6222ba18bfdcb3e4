/*
 * Turns points into text in a memory buffer and writes that buffer out in blocks, telling the
 * checkpoint after a successful write which source positions the output now covers. Point calls
 * pass through Begin, which may write out what earlier calls left before the new text is added.
 * WriteOut keeps a strict order of write, acknowledge, save, so that the state does not count
 * bytes that were not written. A failed write or close is remembered in failed_, and later calls
 * then return -1.
 */
#include "statfeed/file_sink.h"

namespace statfeed {

std::unique_ptr<FileSink> FileSink::Open(const std::string& key, const std::string& path,
                                         std::unique_ptr<PointFormatter> format,
                                         Checkpoint* checkpoint, Reporter* reporter,
                                         std::string* error, size_t block_size) {
  return OpenAs(key, path, std::move(format), checkpoint, reporter, error, block_size,
                FileOutput::Open::kNew);
}

std::unique_ptr<FileSink> FileSink::OpenLog(const std::string& key, const std::string& path,
                                            std::unique_ptr<PointFormatter> format,
                                            Checkpoint* checkpoint, Reporter* reporter,
                                            std::string* error) {
  return OpenAs(key, path, std::move(format), checkpoint, reporter, error, kBlockSize,
                FileOutput::Open::kAppend);
}

std::unique_ptr<FileSink> FileSink::OpenAs(const std::string& key, const std::string& path,
                                           std::unique_ptr<PointFormatter> format,
                                           Checkpoint* checkpoint, Reporter* reporter,
                                           std::string* error, size_t block_size,
                                           FileOutput::Open unknown) {
  const bool to_file = path != "-";
  // The sink exists before its file does, because the length to cut back to comes from the
  // checkpoint. If the file cannot be opened, returning nullptr destroys the sink, and its
  // destructor tells the checkpoint.
  std::unique_ptr<FileSink> sink(new FileSink(std::move(format), checkpoint, reporter));
  sink->block_size_ = block_size;
  FileOutput* out = &sink->output_;
  // The callback keeps a bare pointer to output_. That holds while the sink is moved about, as the
  // object itself stays on the heap, and the destructor calls OutputClosed while output_ still
  // exists.
  sink->sink_ = checkpoint->AddSink(key, to_file, [out] { return out->Sync(); });
  const Checkpoint::SinkResume resume = checkpoint->ResumeOf(sink->sink_);
  if (!to_file) {
    out->OpenStandardOutput();
    return sink;
  }
  // Without a state, kNew becomes kReplace and kAppend stays. With a state, a known file is cut
  // back to resume.length and an unknown one is opened as the caller asked.
  FileOutput::Open how =
      unknown == FileOutput::Open::kAppend ? unknown : FileOutput::Open::kReplace;
  if (checkpoint->keeps_state()) how = resume.known ? FileOutput::Open::kCutBack : unknown;
  if (out->OpenFile(path, how, resume.length, error) != 0) return nullptr;
  if (resume.known) sink->format_->Resume(resume.format_state);
  return sink;
}

FileSink::FileSink(std::unique_ptr<PointFormatter> format, Checkpoint* checkpoint,
                   Reporter* reporter)
    : format_(std::move(format)), checkpoint_(checkpoint), reporter_(reporter) {}

FileSink::~FileSink() {
  if (sink_ >= 0) checkpoint_->OutputClosed(sink_);
}

int FileSink::Fail(const std::string& message) {
  // Reports the first failure only; a broken output would otherwise repeat its message.
  if (!failed_) reporter_->Report(message);
  failed_ = true;
  return -1;
}

int FileSink::WriteOut() {
  std::string error;
  // On failure the buffer is kept and nothing is acknowledged, so a restart makes these points
  // again.
  if (!buffer_.empty() && output_.Write(buffer_.data(), buffer_.size(), &error) != 0)
    return Fail(error);
  buffer_.Clear();
  if (completion_.done().empty()) return 0;
  // The length and the formatter's state are taken together, after the write, so that a resumed
  // formatter continues at exactly that length.
  checkpoint_->Acknowledged(sink_, completion_.done(), output_.length(), format_->State());
  completion_.Taken();
  // A restart makes the capture's points again, but not the live ones: those are kept at once.
  const bool now = unrepeatable_;
  unrepeatable_ = false;
  // A failed save is reported but does not fail the sink: the output itself has been written.
  if (checkpoint_->Save(now, &error) != 0) reporter_->Report(error);
  return 0;
}

int FileSink::Begin(SourcePosition at) {
  if (failed_) return -1;
  // completion_.Begin stands first so that it sees every position, even while the buffer is below
  // block_size_.
  if (completion_.Begin(at) && buffer_.size() >= block_size_) return WriteOut();
  return 0;
}

int FileSink::TablesChanged(const Channel* defined, int count) {
  format_->TablesChanged(defined, count);
  return failed_ ? -1 : 0;
}

int FileSink::Telemetry(int64_t stamp, const Reading* readings, int count, SourcePosition at) {
  if (Begin(at) != 0) return -1;
  format_->Telemetry(stamp, readings, count, &buffer_);
  return 0;
}

int FileSink::Recorded(int64_t stamp, int set, const Reading* readings, int count,
                       SourcePosition at) {
  if (Begin(at) != 0) return -1;
  format_->Recorded(stamp, set, readings, count, &buffer_);
  return 0;
}

int FileSink::Bulletin(TextLine line, std::string_view text, int64_t stamp_ns, SourcePosition at) {
  if (Begin(at) != 0) return -1;
  format_->Bulletin(line, text, stamp_ns, &buffer_);
  return 0;
}

int FileSink::Calibration(int received, int local, int64_t stamp, SourcePosition at) {
  if (Begin(at) != 0) return -1;
  format_->Calibration(received, local, stamp, &buffer_);
  return 0;
}

int FileSink::Event(const StationEvent& event, SourcePosition at) {
  if (Begin(at) != 0) return -1;
  format_->Event(event, &buffer_);
  // Set after Begin, so that a block written there does not use up the flag before this event is
  // acknowledged.
  if (event.live) unrepeatable_ = true;
  return 0;
}

int FileSink::Link(const LinkCounts& counts, SourcePosition at) {
  if (Begin(at) != 0) return -1;
  format_->Link(counts, &buffer_);
  unrepeatable_ = true;
  return 0;
}

int FileSink::Flush() {
  if (failed_) return -1;
  // Finish comes first so that WriteOut can acknowledge the last position too; the block size does
  // not matter here.
  completion_.Finish();
  return WriteOut();
}

int FileSink::Close() {
  if (Flush() != 0) return -1;
  std::string error;
  // WriteOut may have left the save to the pace. It is forced here, while the output is still open
  // for the sync callback.
  if (checkpoint_->Save(true, &error) != 0) reporter_->Report(error);
  if (output_.Close(&error) != 0) return Fail(error);
  return 0;
}

}  // namespace statfeed
