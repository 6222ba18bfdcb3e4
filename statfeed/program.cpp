#include "statfeed/program.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

#include "core/texts.h"
#include "platform/stop_signals.h"
#include "platform/tty.h"
#include "statfeed/exit_status.h"
#include "statfeed/feed.h"
#include "statfeed/limit_watch.h"
#include "statfeed/link_health.h"
#include "statfeed/link_news.h"
#include "statfeed/reception_end.h"
#include "statfeed/run_sinks.h"
#include "statfeed/tnc_reception.h"
#include "statfeed/unsent_captures.h"
#include "statfeed/utc_text.h"
#include "statfeed/web/web_view.h"

namespace statfeed {

namespace {

// Standard error: the reports, each on a line of its own, and the progress line, redrawn in
// place while standard error is a terminal. Reports come from the outbox's thread too.
class StandardError : public Reporter, public ProgressShow {
 public:
  // A run with no terminal, for months: every line starts with the time it was written.
  void StampLines() { stamped_ = true; }
  void Report(std::string_view line) override {
    std::lock_guard lock(mutex_);
    ClearProgress();
    Stamp();
    std::fprintf(stderr, "statfeed: %.*s\n", static_cast<int>(line.size()), line.data());
  }
  void Show(const std::string& line) override {
    std::lock_guard lock(mutex_);
    std::fprintf(stderr, "\r%s\033[K", line.c_str());
    std::fflush(stderr);
    progress_shown_ = true;
  }
  void Summary(const std::string& line) {
    std::lock_guard lock(mutex_);
    ClearProgress();
    Stamp();
    std::fprintf(stderr, "%s\n", line.c_str());
  }

 private:
  void Stamp() {
    if (!stamped_) return;
    char time[kUtcTextSize];
    Rfc3339Time(std::time(nullptr), 0, time);
    std::fprintf(stderr, "%s ", time);
  }
  void ClearProgress() {
    if (progress_shown_) std::fputs("\r\033[K", stderr);
    progress_shown_ = false;
  }
  std::mutex mutex_;
  bool progress_shown_ = false;
  bool stamped_ = false;
};

const char* Environment(const char* name) { return std::getenv(name); }

constexpr std::chrono::seconds kStopGrace{5};

// While it lives, a stop signal not done with within kStopGrace interrupts the databases.
class GiveUpOnStop {
 public:
  GiveUpOnStop(platform::StopSignals* stops, const std::vector<InfluxSink*>& databases,
               Reporter* reporter)
      : stops_(stops) {
    if (databases.empty()) return;
    stops->SetGiveUp(kStopGrace, [databases, reporter] {
      reporter->Report(
          "stopping: the database did not take the last points in time; the "
          "next run sends them");
      for (InfluxSink* database : databases) database->Interrupt();
    });
  }
  ~GiveUpOnStop() { stops_->SetGiveUp({}, nullptr); }
  GiveUpOnStop(const GiveUpOnStop&) = delete;
  GiveUpOnStop& operator=(const GiveUpOnStop&) = delete;

 private:
  platform::StopSignals* stops_;
};

int Refuse(StandardError& out, const std::string& message, int status) {
  out.Report(message);
  return status;
}

// With a TNC, reception runs beside the feed, which follows its capture; whatever ends the
// feed ends reception, and the capture is closed before the state is written.
Feed::End RunFeed(Feed& feed, SourceList& sources, bool follow, TncReception* tnc) {
  if (tnc == nullptr) return feed.Run(sources, follow);
  std::thread reception([tnc] { tnc->Run(); });
  const Feed::End end = feed.Run(sources, follow);
  tnc->Stop();
  reception.join();
  tnc->Close();
  return end;
}

// A run that goes on from an earlier one on the device starts inside a frame.
int GoOnFromLastEnd(ReceptionEnd& reception_end, TncReception& tnc, std::string* error) {
  if (reception_end.Open(error) != 0) return -1;
  if (reception_end.goes_on()) tnc.StartInsideFrame(reception_end.last_run_inside_frame());
  return 0;
}

// What earlier runs of reception wrote and the sinks do not have yet goes first: the capture
// is the queue, and a restart into a new one must not leave the old one's rest behind.
void TakeUpEarlierCaptures(Checkpoint& checkpoint, TncReception& tnc, SourceList& sources,
                           Reporter* reporter) {
  if (!checkpoint.keeps_state()) return;
  std::vector<std::string> receiving;
  for (const Capture& capture : sources.captures())
    if (capture.received) receiving.push_back(capture.path);
  sources.ReadFirst(UnsentCaptures(&checkpoint, receiving, tnc.captures()->kind(), reporter));
}

int StatusOf(Feed::End end, int stop_signal) {
  // A stop may end the feed as a failed sink: the database's waiting given up.
  if (stop_signal != 0) return kExitSignalBase + stop_signal;
  switch (end) {
    case Feed::End::kDone:
      return kExitDone;
    case Feed::End::kStopped:
      return kExitSignalBase + stop_signal;
    case Feed::End::kSinkFailed:
      return kExitSinkFailed;
    case Feed::End::kSourceUnreadable:
      return kExitSourceUnreadable;
  }
  return kExitSinkFailed;
}

}  // namespace

int RunProgram(int argc, char** argv, platform::Clock* clock) {
  StandardError out;
  std::string error;
  // Before any thread starts, so that every thread leaves the stop signals to the feed.
  platform::StopSignals stops;
  if (stops.Open(&error) != 0) return Refuse(out, error, kExitSinkFailed);
  statmon::DescrambleTextBlock();

  Options options;
  if (ParseOptions(argc, argv, &options, &error) != 0) {
    out.Report(error);
    std::fputs("Try 'statfeed --help'.\n", stderr);
    return kExitUsage;
  }
  if (options.action == Options::Action::kHelp) {
    std::fputs(HelpText(), stdout);
    return kExitDone;
  }
  if (options.action == Options::Action::kVersion) {
    std::printf("statfeed %s\n", STATMON_VERSION);
    return kExitDone;
  }

  const std::unique_ptr<FrameDecoderMaker> decoders = LoadTables(options, &error);
  if (decoders == nullptr) return Refuse(out, error, kExitTablesUnreadable);
  // Reception comes before the sources: its captures, and the earlier ones the state says are
  // not sent yet, are the only ones.
  std::unique_ptr<TncReception> tnc;
  LinkNews news;
  if (!options.tnc.device.empty()) {
    out.StampLines();
    tnc = std::make_unique<TncReception>(options.tnc, &out, stops.fd(), stops.repeat_fd(), &news,
                                         clock);
    if (tnc->Open(&error) != 0) return Refuse(out, error, kExitDeviceUnavailable);
  }
  SourceList sources;
  if (sources.Start(options.sources, &error) != 0) return Refuse(out, error, kExitSourceUnreadable);
  if (tnc != nullptr) sources.Receive(tnc->captures());
  Checkpoint checkpoint;
  if (checkpoint.Open({options.state_path}, &error) != 0)
    return Refuse(out, error, kExitStateUnusable);
  ReceptionEnd reception_end(&checkpoint, options.tnc.device);
  if (tnc != nullptr && GoOnFromLastEnd(reception_end, *tnc, &error) != 0)
    return Refuse(out, error, kExitStateUnusable);
  std::vector<InfluxSink*> databases;
  std::unique_ptr<SinkSet> sinks =
      MakeRunSinks(options, &checkpoint, &out, Environment, &error, &databases);
  if (sinks == nullptr) return Refuse(out, error, kExitSinkFailed);
  if (tnc != nullptr) TakeUpEarlierCaptures(checkpoint, *tnc, sources, &out);
  // A stop does not wait long for a database that does not take what waits: the state keeps
  // what it acknowledged, and the next run sends the rest.
  const GiveUpOnStop give_up(&stops, databases, &out);
  std::unique_ptr<WebServer> web;  // after the sinks, which hold its model: it stops first
  if (options.http_port >= 0) {
    WebModelSettings shown;
    shown.stale_seconds = options.events.stale;  // dimmed from when a STALE event would come
    web = StartWebView(options.http_address, options.http_port, shown, sinks.get(), &out, &error);
    if (web == nullptr) return Refuse(out, error, kExitSinkFailed);
  }

  // The limit events come from the readings on their way to the sinks.
  LimitWatch limits(sinks.get(), options.events.persistence, &checkpoint);
  if (limits.Open(&error) != 0) return Refuse(out, error, kExitStateUnusable);

  Feed::Parts parts{&checkpoint, &limits, decoders.get(), &out, &stops};
  if (platform::IsTerminal(2)) parts.progress = &out;
  // With a TNC, the link's health: its events and counts go the way the limit events go.
  std::unique_ptr<LinkHealth> health;
  std::unique_ptr<LinkFeed> link;
  if (tnc != nullptr) {
    LinkHealth::Settings settings;
    settings.every = std::chrono::seconds(options.events.health_every);
    settings.stale = std::chrono::seconds(options.events.stale);
    settings.device = options.tnc.device;
    health = std::make_unique<LinkHealth>(settings, &limits,
                                          [&limits] { return limits.last_position(); });
    link = std::make_unique<LinkFeed>(health.get(), &news);
    parts.link = link.get();
  }
  Feed feed(parts);
  const Feed::End end = RunFeed(feed, sources, options.follow, tnc.get());
  if (tnc != nullptr) reception_end.Ended(tnc->ended_inside_frame());
  // Whatever ended the run, what was decoded goes out and is acknowledged.
  // Every capture was fed: the view stays on until a stop signal.
  if (web != nullptr && end == Feed::End::kDone) {
    sinks->Flush();
    ServeUntilStopped(stops, &out);
  }
  int status = StatusOf(end, stops.Caught());
  if (sinks->Close() != 0 && status == kExitDone) status = kExitSinkFailed;
  if (checkpoint.Save(true, &error) != 0) {
    out.Report(error);
    if (status == kExitDone) status = kExitStateUnusable;
  }
  out.Summary(SummaryLine(feed.counts()));
  return status;
}

}  // namespace statfeed
