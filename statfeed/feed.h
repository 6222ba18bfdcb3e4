// The feed: each capture from where the checkpoint says, through a capture reader and a
// frame decoder, into the sinks; in a run that follows, on as the captures grow and as new
// ones appear, waiting on file events; until the end, a stop signal or a sink that fails.
//
// A capture whose checkpoint lies inside it is decoded from its start again (so that the
// downloads before the checkpoint, and the bulletins' stamps, are as in the first run), but
// nothing up to the checkpoint goes to the sinks but the tables: the sinks see each frame once.
#ifndef STATFEED_FEED_H_
#define STATFEED_FEED_H_

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_watch.h"
#include "platform/stop_signals.h"
#include "statfeed/capture_reader.h"
#include "statfeed/checkpoint.h"
#include "statfeed/frame_decoder.h"
#include "statfeed/progress.h"
#include "statfeed/report.h"
#include "statfeed/sources.h"

namespace statfeed {

// Where the progress line goes (standard error, when it is a terminal).
class ProgressShow {
 public:
  virtual ~ProgressShow() = default;
  virtual void Show(const std::string& line) = 0;
};

// Told of each frame that goes to the sinks, and looked at about once a second, between frames.
class LinkObserver {
 public:
  virtual ~LinkObserver() = default;
  struct Seen {
    bool headed = false;     // it has a whole frame header
    bool telemetry = false;  // ... and the telemetry type
    bool rejected = false;   // the decoder refused it
  };
  // 0, or -1 when a sink failed.
  virtual int Frame(const Seen& seen) = 0;
  virtual int Tick() = 0;
};

class Feed {
 public:
  struct Parts {
    Checkpoint* checkpoint;
    PointSink* sinks;
    const FrameDecoderMaker* decoders;
    Reporter* reporter;
    platform::StopSignals* stops;
    ProgressShow* progress = nullptr;  // none: no progress line
    LinkObserver* link = nullptr;      // none: nobody watches the link
  };
  enum class End {
    kDone,              // every capture read to its end
    kStopped,           // a stop signal came (StopSignals::Caught says which)
    kSinkFailed,        // a sink failed for good (it has said why)
    kSourceUnreadable,  // a capture or directory could not be read (reported)
  };

  explicit Feed(const Parts& parts);
  ~Feed();

  End Run(SourceList& sources, bool follow);
  const FeedCounts& counts() const { return counts_; }

 private:
  struct Source;
  class Taker;
  class QuietSink;
  class CountingSink;

  void AddSources(const std::vector<Capture>& captures);
  // followed: it is watched for growth (a capture read once, or superseded, is not).
  int OpenSource(Source& source, bool followed);
  // Reads what source holds beyond where it was read to; false when the run must end.
  // last_look: the capture grows no more, and its decoder ends.
  bool ReadOn(Source& source, bool last_look);
  // A capture that grows no more (not following, or a newer one has come) is closed.
  void Retire(Source& source);
  bool ReadAll(const SourceList& sources, bool follow);
  bool Stopped();
  // Lets the link's observer look, about once a second; false when a sink failed.
  bool LookAtLink();
  void ShowProgress(const Source& source, int64_t at);
  static int64_t KnownLength(const Source& source);
  int64_t TotalBytes() const;

  Parts parts_;
  std::vector<std::unique_ptr<Source>> sources_;
  std::unique_ptr<CountingSink> counting_;
  std::unique_ptr<QuietSink> quiet_;
  platform::FileWatch watch_;
  bool watching_ = false;
  End end_ = End::kDone;
  int stop_signal_ = 0;
  FeedCounts counts_;
  std::chrono::steady_clock::time_point started_{};
  std::chrono::steady_clock::time_point last_shown_{};
  std::chrono::steady_clock::time_point last_link_look_{};
};

}  // namespace statfeed

#endif  // STATFEED_FEED_H_
