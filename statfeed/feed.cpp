/*
 * Carries captures to the sinks. Run lists the sources; ReadAll opens them and has ReadOn read
 * them; the reader hands frames to Taker, which decodes them into the counting sink or the quiet
 * one. ReadAll, ReadOn and LookAtLink return false when the run must end, with the reason already
 * in end_. When following, Run waits between passes, saves the checkpoint, looks at the link and
 * reads on when something changes. Each Source keeps its own reader and decoder, so a later pass
 * resumes where the last one paused.
 */
#include "statfeed/feed.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/frame_decoder.h"
#include "platform/read_only_file.h"
#include "statfeed/state_file.h"

namespace statfeed {

namespace {

constexpr int kFramesBetweenLooks = 1024;  // frames between looks at the signals and the clock
constexpr auto kProgressEvery = std::chrono::milliseconds(250);
constexpr int kLongestIdleWaitMs = 1000;  // the outbox's saves may wait for the next look
constexpr auto kLinkLookEvery = std::chrono::milliseconds(500);

}  // namespace

// One capture on its way through the feed: listed by AddSources, opened by OpenSource, read by
// ReadOn in one or more passes and closed by Retire. quiet_until and last_end are both byte
// offsets in the capture.
struct Feed::Source {
  Capture capture;
  int64_t listed_length = 0;  // when it was found: for the progress line until it is read
  platform::ReadOnlyFile file;
  bool retired = false;  // read to its end for good, and closed
  uint32_t id = 0;
  int64_t quiet_until = 0;  // the sinks have every position up to here from an earlier run
  int64_t last_end = 0;     // the end of the last frame: where the next one starts
  bool begun = false;       // the decoder has told the sinks the start-up tables
  std::unique_ptr<CaptureReader> reader;
  std::unique_ptr<FrameDecoder> decoder;
};

// The sinks, counting the points that go to them.
class Feed::CountingSink : public PointSink {
 public:
  CountingSink(PointSink* sinks, FeedCounts* counts) : sinks_(sinks), counts_(counts) {}
  int TablesChanged(const Channel* defined, int count) override {
    return sinks_->TablesChanged(defined, count);
  }
  int Telemetry(int64_t stamp, const Reading* readings, int count, SourcePosition at) override {
    // A frame adds as many points as it has readings: 13 readings count 13, while a bulletin or a
    // calibration counts one. The count goes up before the sinks answer, so a call that fails is
    // counted too.
    counts_->points += static_cast<uint64_t>(count);
    return sinks_->Telemetry(stamp, readings, count, at);
  }
  int Recorded(int64_t stamp, int set, const Reading* readings, int count,
               SourcePosition at) override {
    counts_->points += static_cast<uint64_t>(count);
    return sinks_->Recorded(stamp, set, readings, count, at);
  }
  int Bulletin(TextLine line, std::string_view text, int64_t stamp_ns, SourcePosition at) override {
    ++counts_->points;
    return sinks_->Bulletin(line, text, stamp_ns, at);
  }
  int Calibration(int received, int local, int64_t stamp, SourcePosition at) override {
    ++counts_->points;
    return sinks_->Calibration(received, local, stamp, at);
  }
  int Flush() override { return sinks_->Flush(); }
  int Close() override { return sinks_->Close(); }

 private:
  PointSink* sinks_;
  FeedCounts* counts_;
};

// What the sinks have from an earlier run: only the tables it sets pass.
class Feed::QuietSink : public PointSink {
 public:
  explicit QuietSink(PointSink* sinks) : sinks_(sinks) {}
  // The tables must pass even here, or the sinks would meet the first frame beyond the checkpoint
  // without the definitions that came before it. The other calls answer 0, success, so that
  // decoding goes on.
  int TablesChanged(const Channel* defined, int count) override {
    return sinks_->TablesChanged(defined, count);
  }
  int Telemetry(int64_t, const Reading*, int, SourcePosition) override { return 0; }
  int Recorded(int64_t, int, const Reading*, int, SourcePosition) override { return 0; }
  int Bulletin(TextLine, std::string_view, int64_t, SourcePosition) override { return 0; }
  int Calibration(int, int, int64_t, SourcePosition) override { return 0; }
  int Flush() override { return 0; }
  int Close() override { return 0; }

 private:
  PointSink* sinks_;
};

// Takes the frames of one source for one pass; ReadOn makes a new one each time, so frames_ starts
// from zero. Take and Refuse answer false when the run must end, and end_ has been set by then.
class Feed::Taker : public FrameTaker {
 public:
  Taker(Feed* feed, Source* source) : feed_(feed), source_(source) {}

  bool Take(uint8_t* frame, int length, int64_t end) override {
    return Pass(frame, length, end, nullptr);
  }
  bool Refuse(uint8_t* frame, int length, int64_t end, const char* why) override {
    return Pass(frame, length, end, why);
  }

 private:
  // refused: why the reader refused the frame, which then is not decoded; null when it did not.
  bool Pass(uint8_t* frame, int length, int64_t end, const char* refused) {
    Source& source = *source_;
    // The frame that ends exactly at the checkpoint is still quiet: with quiet_until at 5000, a
    // frame ending at 5000 is held back and the one after it goes to the sinks.
    const bool quiet = end <= source.quiet_until;
    PointSink& sinks = quiet ? static_cast<PointSink&>(*feed_->quiet_)
                             : static_cast<PointSink&>(*feed_->counting_);
    if (!quiet) ++feed_->counts_.frames;
    // Seen before decoding, which may change the frame in place.
    LinkObserver::Seen seen;
    seen.headed = statmon::FrameHeaderIsValid(frame, static_cast<int16_t>(length));
    // The type byte is looked at only once the header is known to be whole.
    seen.telemetry = seen.headed && frame[statmon::kFrameTypeOffset] == statmon::kTelemetryFrame;
    // A frame the reader refused takes the same path as one the decoder rejects, with the reason
    // in why_ either way.
    const FrameDecoder::Outcome outcome =
        refused != nullptr ? Rejected(refused)
                           : source.decoder->Frame(frame, length, {source.id, end}, sinks, &why_);
    seen.rejected = outcome == FrameDecoder::Outcome::kRejected;
    LinkObserver* link = feed_->parts_.link;
    // An earlier run received what an earlier capture holds: it says nothing of the link now.
    if (link != nullptr && !quiet && !source.capture.earlier &&
        outcome != FrameDecoder::Outcome::kSinkFailed && link->Frame(seen) != 0) {
      feed_->end_ = End::kSinkFailed;
      return false;
    }
    if (outcome == FrameDecoder::Outcome::kSinkFailed) {
      feed_->end_ = End::kSinkFailed;
      return false;
    }
    // A rejected frame does not end the run. last_end moves past it below, so the next report
    // starts at the right byte: with last_end at 300 and end at 340 this one says "bytes 300 to
    // 340".
    if (outcome == FrameDecoder::Outcome::kRejected && !quiet) {
      ++feed_->counts_.rejected;
      feed_->parts_.reporter->Report(source.capture.path + ": bytes " +
                                     std::to_string(source.last_end) + " to " +
                                     std::to_string(end) + ": " + why_);
    }
    source.last_end = end;
    // The frame is finished and last_end is past it, so a stop from here on falls between two
    // frames. Quiet frames count towards the next look too, which keeps a long repeat open to
    // signals.
    if (++frames_ % kFramesBetweenLooks != 0) return true;
    if (feed_->Stopped() || !feed_->LookAtLink()) return false;
    feed_->ShowProgress(source, end);
    return true;
  }

  FrameDecoder::Outcome Rejected(const char* why) {
    why_ = why;
    return FrameDecoder::Outcome::kRejected;
  }

  Feed* feed_;
  Source* source_;
  std::string why_;
  int frames_ = 0;
};

// counts_ is declared after counting_ and so is constructed later. The counting sink may only keep
// its address here; it writes through it once frames arrive.
Feed::Feed(const Parts& parts)
    : parts_(parts),
      counting_(std::make_unique<CountingSink>(parts.sinks, &counts_)),
      quiet_(std::make_unique<QuietSink>(parts.sinks)) {}

// Defined here because the unique_ptr members need Source and the sink classes to be complete
// types when they are destroyed.
Feed::~Feed() = default;

// A signal once caught is remembered, and Caught is not asked again. end_ changes only from kDone,
// so a failure noted earlier stays the reason for the end.
bool Feed::Stopped() {
  if (stop_signal_ == 0) stop_signal_ = parts_.stops->Caught();
  if (stop_signal_ != 0 && end_ == End::kDone) end_ = End::kStopped;
  return stop_signal_ != 0;
}

bool Feed::LookAtLink() {
  if (parts_.link == nullptr) return true;
  const auto now = std::chrono::steady_clock::now();
  // Callers may ask as often as they like: between looks this costs one reading of the clock.
  if (now - last_link_look_ < kLinkLookEvery) return true;
  last_link_look_ = now;
  if (parts_.link->Tick() == 0) return true;
  end_ = End::kSinkFailed;
  return false;
}

// A capture's length as far as the progress line knows it.
int64_t Feed::KnownLength(const Source& source) {
  // An open capture may have grown, so its length is asked for anew, and never taken as less than
  // what was read. A retired one is closed and counts with its last_end.
  if (source.file.is_open()) return std::max<int64_t>(source.file.Length(), source.last_end);
  return source.retired ? source.last_end : source.listed_length;
}

int64_t Feed::TotalBytes() const {
  int64_t total = 0;
  for (const auto& source : sources_) total += KnownLength(*source);
  return total;
}

void Feed::ShowProgress(const Source& source, int64_t at) {
  if (parts_.progress == nullptr) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - last_shown_ < kProgressEvery) return;
  last_shown_ = now;
  // Adds what was read of the other captures: with two of them at 100 and 200 bytes and this one
  // at 50, done is 350.
  int64_t done = at;
  for (const auto& other : sources_)
    if (other.get() != &source) done += other->last_end;
  const double seconds = std::chrono::duration<double>(now - started_).count();
  parts_.progress->Show(
      ProgressLine(source.capture.path, done, TotalBytes(), counts_.points, seconds));
}

void Feed::AddSources(const std::vector<Capture>& captures) {
  for (const Capture& capture : captures) {
    auto source = std::make_unique<Source>();
    source->capture = capture;
    // A negative length counts as 0, so that it cannot lower the total.
    source->listed_length = std::max<int64_t>(platform::FileLength(capture.path), 0);
    sources_.push_back(std::move(source));
  }
}

int Feed::OpenSource(Source& source, bool followed) {
  const std::string& path = source.capture.path;
  std::string error;
  SourceIdentity identity;
  // Watched before it is read, so that no write after the read goes unseen.
  if (source.file.Open(path, &error) != 0 || (followed && watch_.WatchFile(path, &error) != 0)) {
    parts_.reporter->Report(error);
    return -1;
  }
  if (IdentifySource(source.file.fd(), &identity) != 0) {
    parts_.reporter->Report("cannot read " + path + ": " + std::strerror(errno));
    return -1;
  }
  // The id goes with every position the decoder is given for this capture, and the same id finds
  // the offset up to which the sinks are served.
  source.id = parts_.checkpoint->AddSource(path, identity);
  source.quiet_until = parts_.checkpoint->StartOffset(source.id);
  source.reader = MakeCaptureReader(source.capture.kind);
  source.decoder = parts_.decoders->Make();
  ++counts_.files;
  return 0;
}

// The Source itself stays in the list, where last_end still counts for the progress line and
// retired makes ReadAll pass over it. The decoder must have had its End by now, or never have
// begun.
void Feed::Retire(Source& source) {
  source.file.Close();
  source.reader.reset();
  source.decoder.reset();
  source.retired = true;
}

bool Feed::ReadOn(Source& source, bool last_look) {
  // ReadOn runs once per pass, but the decoder may begin only once per capture.
  if (!source.begun) {
    source.begun = true;
    if (source.decoder->Begin(*counting_) != 0) {
      end_ = End::kSinkFailed;
      return false;
    }
  }
  Taker taker(this, &source);
  const CaptureReader::Result result = source.reader->ReadOn(source.file.stream(), taker);
  if (result == CaptureReader::Result::kFailed) {
    parts_.reporter->Report("cannot read " + source.capture.path + ": " + std::strerror(errno));
    end_ = End::kSourceUnreadable;
    return false;
  }
  // When Taker has ended the run, the pass stops here, before the decoder's End and the flush.
  if (end_ != End::kDone || Stopped()) return false;
  // What waits in the decoder goes out before the pause completes the last position.
  if (last_look && source.decoder->End(*counting_) != 0) {
    end_ = End::kSinkFailed;
    return false;
  }
  // Comes after End, so that what the decoder gave out last is flushed as well.
  if (parts_.sinks->Flush() != 0) {
    end_ = End::kSinkFailed;
    return false;
  }
  ShowProgress(source, source.last_end);
  return true;
}

bool Feed::ReadAll(const SourceList& sources, bool follow) {
  for (size_t i = 0; i < sources_.size(); ++i) {
    Source& source = *sources_[i];
    if (source.retired) continue;
    // Without follow, the first look at a capture is also its last. With it, a capture gets its
    // last look when a newer one has superseded it.
    const bool last_look = !follow || sources.Superseded(source.capture);
    // Later passes find the file still open, and its reader goes on from where it stood.
    if (!source.file.is_open() && OpenSource(source, watching_ && !last_look) != 0) {
      end_ = End::kSourceUnreadable;
      return false;
    }
    // Every sink has all of a capture that grows no more: nothing to decode again.
    if (last_look && !source.begun && source.quiet_until >= source.file.Length()) {
      // Counts the skipped bytes as done in the progress line. The decoder never began, so it
      // needs no End.
      source.last_end = source.quiet_until;
      Retire(source);
      continue;
    }
    if (!ReadOn(source, last_look)) return false;
    if (last_look) Retire(source);
  }
  return true;
}

Feed::End Feed::Run(SourceList& sources, bool follow) {
  started_ = std::chrono::steady_clock::now();
  std::string error;
  if (follow) {
    if (watch_.Open(&error) != 0) {
      parts_.reporter->Report(error);
      return End::kSourceUnreadable;
    }
    watching_ = true;
    // Watched before the first pass, since a capture that appears during it would otherwise go
    // unnoticed.
    for (const std::string& directory : sources.directories()) {
      if (watch_.WatchDirectory(directory, &error) != 0) {
        parts_.reporter->Report(error);
        return End::kSourceUnreadable;
      }
    }
  }
  AddSources(sources.captures());
  for (;;) {
    if (!ReadAll(sources, follow) || !LookAtLink() || !follow) return end_;
    for (;;) {
      const int64_t due = parts_.checkpoint->MillisUntilDue();
      // With a save due in 200 ms the wait is 200, with one due in 5000 it is 1000, and a negative
      // answer also gives 1000. The minimum is taken in 64 bits, before the cast to int.
      const int timeout = static_cast<int>(due >= 0 ? std::min<int64_t>(due, kLongestIdleWaitMs)
                                                    : kLongestIdleWaitMs);
      const platform::FileWatch::Event event = watch_.Wait(parts_.stops->fd(), timeout);
      // Asked before the event is judged, so that a signal that breaks the wait ends the run as
      // stopped and not as unreadable.
      if (Stopped()) return End::kStopped;
      if (event == platform::FileWatch::Event::kFailed) {
        parts_.reporter->Report(std::string("cannot wait for the captures: ") +
                                std::strerror(errno));
        return End::kSourceUnreadable;
      }
      // A save that fails is reported, but the feed goes on.
      if (parts_.checkpoint->Save(false, &error) != 0) parts_.reporter->Report(error);
      if (!LookAtLink()) return end_;
      // Reception tells of a new capture once all of the one before is written: read to its end.
      if (event == platform::FileWatch::Event::kChanged || sources.ReceptionNews()) break;
    }
    std::vector<Capture> added;
    if (sources.LookAgain(&added, &error) != 0) {
      parts_.reporter->Report(error);
      return End::kSourceUnreadable;
    }
    // New captures go to the end of the list, so the next pass reads the older ones first; one
    // that is now superseded gets its last look and is retired before the new one is opened.
    AddSources(added);
  }
}

}  // namespace statfeed
