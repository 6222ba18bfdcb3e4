// The InfluxDB sink against a real influxd: points land once, whatever the database does
// meanwhile (killed, refusing writes, too small a body limit), and faults it cannot mend stop
// the sink with the server's own words.
#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "statfeed/influx_sink.h"
#include "statfeed/influxd_process.h"
#include "statfeed/sink_set.h"
#include "statfeed/test_station.h"
#include "statfeed/test_support.h"

namespace statfeed {
namespace {

using nlohmann::json;
using testing::InfluxdProcess;
using testing::KeptReports;
using testing::MakeChannel;

using testing::CheckFrames;
using testing::k0907;
using testing::kFrameBytes;
using testing::Station;
using testing::WaitUntil;
constexpr int kChannels = testing::kStationChannels;

// One run of the sink: a checkpoint (on state, if given) and the InfluxDB sink in a sink set.
struct Feed {
  // Checks with EXPECT, since gtest's ASSERT macros return from the function and cannot be used in
  // a constructor. With state left empty, a Feed takes up nothing from an earlier one.
  Feed(const std::string& url, const std::string& db, const std::string& state = "",
       BatchLimits limits = {100, size_t{4} << 20, std::chrono::milliseconds(200)},
       std::chrono::milliseconds save_interval = std::chrono::milliseconds(0)) {
    std::string error;
    EXPECT_EQ(checkpoint.Open({state, save_interval}, &error), 0) << error;
    // Path and identity are the same in every Feed, so a second one opened on the same state finds
    // the offset the first one stored for this source.
    source = checkpoint.AddSource("/c/A.KSS", {1, 1, "the capture's first bytes"});
    InfluxTarget target;
    target.url = url;
    target.database = db;
    OutboxSettings settings;
    settings.connections = 2;
    // Short backoffs, 20 to 300 ms, let a test see several retries without a long wait.
    settings.first_backoff_ms = 20;
    settings.max_backoff_ms = 300;
    auto made = InfluxSink::Open(target, limits, settings, "", &checkpoint, &reports, &error);
    EXPECT_NE(made, nullptr) << error;
    sink = made.get();
    // Read into a local first: as an argument beside std::move(made) it could be evaluated after
    // made was emptied.
    const int id = made->checkpoint_sink();
    sinks.Add(std::move(made), id);
    sinks.TablesChanged(station.channels, kChannels);
  }
  // Feeds first to last, both included. A failed ASSERT leaves only this function, so the calling
  // test goes on to its own checks.
  void Frames(int first, int last) {
    for (int frame = first; frame <= last; ++frame)
      ASSERT_EQ(station.Frame(sinks, source, frame), 0) << frame << "\n" << reports.All();
  }
  Outbox::Counts counts() const { return sink->outbox().counts(); }

  Station station;
  Checkpoint checkpoint;
  KeptReports reports;
  uint32_t source = 0;
  // Declared after checkpoint and reports, which the sink was given pointers to, so that it is
  // destroyed before them.
  SinkSet sinks{&checkpoint};
  InfluxSink* sink = nullptr;
};

// Feeds frames on a thread of its own (it waits in the sink while the outbox is full); should
// the test end early, the sink is abandoned first, so that the thread ends.
class Feeder {
 public:
  Feeder(Feed& feed, int first, int last)
      : feed_(feed), thread_([this, first, last] {
          feed_.Frames(first, last);
          EXPECT_EQ(feed_.sinks.Flush(), 0);
        }) {}
  // After Join there is nothing left to do. Otherwise the thread must be joined here, since
  // destroying a joinable std::thread terminates the whole test process.
  ~Feeder() {
    if (!thread_.joinable()) return;
    feed_.sink->Abandon();
    thread_.join();
  }
  void Join() { thread_.join(); }

 private:
  Feed& feed_;
  // Declared after feed_, because members are initialised in this order and the thread uses feed_
  // as soon as it starts.
  std::thread thread_;
};

class InfluxdSinkTest : public ::testing::Test {
 protected:
  // gtest makes a new fixture for each test, so each gets its own influxd and an empty database.
  void SetUp() override {
    std::string error;
    ASSERT_EQ(influxd.Start(&error), 0) << error;
    influxd.Query("CREATE DATABASE station");
  }

  // Returns the rows of the first series of the first result, or an empty array when there is no
  // such series or the answer is not JSON: parse is told not to throw, and contains is false on
  // what it then returns. In a SELECT's row column 0 is the time, so [0][1] is the first selected
  // value. Indexing past the end of the returned array yields null, so a missing row fails the
  // comparison.
  json Rows(const std::string& statement) const {
    const json answer = json::parse(influxd.Query(statement, "station"), nullptr, false);
    if (!answer.contains("results")) return json::array();
    const json& result = answer["results"][0];
    if (!result.contains("series")) return json::array();
    return result["series"][0]["values"];
  }

  void ExpectExactlyFrames(int first, int last) const {
    EXPECT_EQ(CheckFrames(influxd, "station", first, last), "");
  }

  InfluxdProcess influxd;
};

// Neither run has a state file, so the second sends all 300 frames again. InfluxDB replaces a
// point with the same measurement, tags and time stamp, so the count of recorded points stays at
// 120; added twice they would be 240.
TEST_F(InfluxdSinkTest, BatchesLandAndASecondExportOverwritesInsteadOfAdding) {
  for (int run = 0; run < 2; ++run) {
    Feed feed(influxd.url(), "station");
    feed.Frames(1, 300);
    ASSERT_EQ(feed.sinks.Close(), 0) << feed.reports.All();
    EXPECT_GE(feed.counts().accepted_batches, 60u);  // 6000 points and more, 100 a batch
    EXPECT_EQ(feed.reports.All(), "");
  }
  ExpectExactlyFrames(1, 300);
  EXPECT_EQ(Rows("SELECT count(value) FROM recorded")[0][1], 60 * 2);
  // 1483607520 is 09:12:00 UTC, 300 seconds after 09:07:00, the time expected for the bulletin of
  // frame 300.
  EXPECT_EQ(Rows("SELECT text FROM bulletin WHERE time = 1483607520000000000")[0][1], "FRAME 300");
}

// Some batches are accepted before the kill, so the restarted database must still have those as
// well as take the rest. Frames go in on a second thread, as a full outbox would otherwise block
// the one that has to restart influxd.
TEST_F(InfluxdSinkTest, AKilledDatabaseIsWaitedForAndEveryPointLandsOnce) {
  Feed feed(influxd.url(), "station");
  feed.Frames(1, 50);
  ASSERT_EQ(feed.sinks.Flush(), 0);
  ASSERT_TRUE(WaitUntil([&] { return feed.counts().accepted_batches >= 3; }));
  influxd.Stop(SIGKILL);
  Feeder feeder(feed, 51, 300);
  // Without this wait influxd could be back before a single send had failed, and the test would
  // prove nothing.
  ASSERT_TRUE(WaitUntil([&] { return feed.counts().retries >= 3; }));
  std::string error;
  ASSERT_EQ(influxd.Start(&error), 0) << error;
  // The feeding thread must be done with the sink set before this one closes it.
  feeder.Join();
  ASSERT_EQ(feed.sinks.Close(), 0) << feed.reports.All();
  ExpectExactlyFrames(1, 300);
  EXPECT_NE(feed.reports.All().find(": no answer ("), std::string::npos) << feed.reports.All();
  EXPECT_NE(feed.reports.All().find("takes the writes again"), std::string::npos);
}

TEST_F(InfluxdSinkTest, ADatabaseThatRefusesWritesForAWhileGetsThemAfterwards) {
  Feed feed(influxd.url(), "station");
  feed.Frames(1, 20);
  ASSERT_EQ(feed.sinks.Flush(), 0);
  ASSERT_TRUE(WaitUntil([&] { return feed.counts().accepted_batches >= 1; }));
  influxd.Stop(SIGTERM);
  std::string error;
  InfluxdProcess::Config refusing;
  refusing.cache_max_memory_size = 1000;  // every write exceeds it: 500
  ASSERT_EQ(influxd.Start(refusing, &error), 0) << error;
  Feeder feeder(feed, 21, 200);
  // The refusals as the server logs them: the sink reports an outage by its first cause, which
  // may be the connection to the database that was stopped rather than a refusal.
  ASSERT_TRUE(WaitUntil([&] {
    return influxd.Log().find("cache-max-memory-size exceeded") != std::string::npos;
  })) << influxd.Log();
  EXPECT_TRUE(WaitUntil([&] {
    return feed.reports.All().find("; the points wait and go again") != std::string::npos;
  })) << feed.reports.All();
  influxd.Stop(SIGTERM);
  ASSERT_EQ(influxd.Start(&error), 0) << error;
  feeder.Join();
  ASSERT_EQ(feed.sinks.Close(), 0) << feed.reports.All();
  ExpectExactlyFrames(1, 200);
}

TEST_F(InfluxdSinkTest, ARestartWithTheSameStateSendsWhatWasNotAcknowledged) {
  testing::TempDir dir;
  const std::string state = dir.File("feed.state");
  int64_t acknowledged = 0;
  {
    // The inner block destroys this run before the next one opens the same state file.
    Feed first(influxd.url(), "station", state);
    first.Frames(1, 100);
    ASSERT_EQ(first.sinks.Flush(), 0);
    ASSERT_TRUE(WaitUntil([&] { return first.counts().accepted_batches >= 5; }));
    first.sink->Abandon();  // as a killed feeder: what is in flight is not acknowledged
    // Read after Abandon, to be compared with the offset the next run loads from the file.
    acknowledged = first.checkpoint.StartOffset(first.source);
  }
  {
    // Saves held back by a long interval: the end saves all the same.
    Feed again(influxd.url(), "station", state,
               {100, size_t{4} << 20, std::chrono::milliseconds(200)}, std::chrono::hours(1));
    EXPECT_EQ(again.checkpoint.StartOffset(again.source), acknowledged);
    EXPECT_GE(acknowledged, 5 * 5 * kFrameBytes);  // five batches of five frames at least
    again.Frames(1, 200);                          // the sink set passes over what the database has
    ASSERT_EQ(again.sinks.Close(), 0) << again.reports.All();
  }
  ExpectExactlyFrames(1, 200);
  // Reads the file a third time, with only the target's key registered and no sink running. The
  // hour between saves cannot have passed, so finding all 200 frames shows that Close saved.
  Checkpoint after;
  std::string error;
  ASSERT_EQ(after.Open({state}, &error), 0) << error;
  const uint32_t source = after.AddSource("/c/A.KSS", {1, 1, "the capture's first bytes"});
  InfluxTarget target;
  target.url = influxd.url();
  target.database = "station";
  after.AddSink(TargetKey(target), true, nullptr);
  EXPECT_EQ(after.StartOffset(source), 200 * kFrameBytes);
}

TEST_F(InfluxdSinkTest, NoSuchDatabaseStopsTheSinkWithTheServersMessage) {
  Feed feed(influxd.url(), "nope");
  // Feed::Frames would fail the test at the first refused frame, so this loop feeds by hand. It
  // ends when Frame reports the stopped sink or after 20 frames, whichever comes first; Close must
  // return -1 either way.
  for (int frame = 1; frame <= 20 && feed.station.Frame(feed.sinks, feed.source, frame) == 0;)
    ++frame;
  EXPECT_EQ(feed.sinks.Close(), -1);
  EXPECT_NE(feed.reports.All().find("refused the writes (404): database not found: \"nope\""),
            std::string::npos)
      << feed.reports.All();
  EXPECT_EQ(feed.counts().retries, 0u);
}

// InfluxDB fixes a field's type per shard, so the string written first has to lie close in time to
// the frames: its stamp is 220 seconds before 09:07:00.
TEST_F(InfluxdSinkTest, RefusedPointsAreReportedWithTheirOffsetsAndNotSentAgain) {
  // The records' value is a string in the database already: every record point conflicts.
  ASSERT_EQ(influxd.Write("station", "recorded,ch=0 value=\"text\" 1483607000000000000"), 204);
  // A limit of 1000 points leaves room for all 20 frames in one batch, so that a single report can
  // name all 8 refused points; 100 a batch would spread them out.
  Feed feed(influxd.url(), "station", "", {1000, size_t{4} << 20, std::chrono::milliseconds(200)});
  feed.Frames(1, 20);
  ASSERT_EQ(feed.sinks.Close(), 0) << feed.reports.All();
  ExpectExactlyFrames(1, 20);  // the good points of the same batches are stored
  EXPECT_EQ(Rows("SELECT count(value) FROM recorded")[0][1], 1);  // the one written above
  const std::string reports = feed.reports.All();
  EXPECT_NE(reports.find("InfluxDB refused 8 points of the frames of /c/A.KSS at offset "
                         "500, 1000, 1500, 2000, passed over: partial write: field type "
                         "conflict: input field \"value\" on measurement \"recorded\""),
            std::string::npos)
      << reports;
  EXPECT_EQ(feed.counts().retries, 0u);
  EXPECT_EQ(feed.counts().refused_points, 8u);
  // The offset moves past refused points too; otherwise a restart would send them again, only to
  // be refused again.
  EXPECT_EQ(feed.checkpoint.StartOffset(feed.source), 20 * kFrameBytes);
}

TEST_F(InfluxdSinkTest, TooLargeABatchIsSplitUntilTheServerTakesIt) {
  influxd.Stop(SIGTERM);
  InfluxdProcess::Config small;
  small.max_body_size = 4000;  // some 70 lines of these
  std::string error;
  ASSERT_EQ(influxd.Start(small, &error), 0) << error;
  // At some 57 bytes a line (4000 / 70), a full batch of 400 points is about 23000 bytes. Halves
  // and quarters of it are still over the limit, so splitting once is not enough.
  Feed feed(influxd.url(), "station", "", {400, size_t{4} << 20, std::chrono::milliseconds(200)});
  feed.Frames(1, 100);
  ASSERT_EQ(feed.sinks.Close(), 0) << feed.reports.All();
  EXPECT_GE(feed.counts().splits, 5u);
  ExpectExactlyFrames(1, 100);
}

TEST_F(InfluxdSinkTest, NamesAndTextsTheProtocolEscapesReadBackWhole) {
  Feed feed(influxd.url(), "station");
  // Comma, equals sign and space separate the parts of a line in line protocol, so each must be
  // escaped inside a tag value. These channels replace the table Feed set up, and the readings
  // point into this array, which must outlive the calls.
  const Channel odd[] = {MakeChannel(0, "A,B=C D\\", 'V'), MakeChannel(1, "\"Q\" x\\y", '%')};
  feed.sinks.TablesChanged(odd, 2);
  const Reading readings[] = {{&odd[0], 1, LimitState::kAbove, 1.5f},
                              {&odd[1], 2, LimitState::kFarBelow, -2.5f}};
  ASSERT_EQ(feed.sinks.Telemetry(k0907, readings, 2, {feed.source, 100}), 0);
  ASSERT_EQ(feed.sinks.Bulletin(TextLine::kLower, "say \"hi\" \\ \r\nnext=1,2", k0907 * 1000000000,
                                {feed.source, 200}),
            0);
  ASSERT_EQ(feed.sinks.Close(), 0) << feed.reports.All();
  const json names = Rows("SHOW TAG VALUES FROM telemetry WITH KEY = \"channel\"");
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0][1], "\"Q\" x\\y");
  // A backslash at the end of a tag value would escape the separator after it, so it comes back as
  // the full-width U+FF3C; the one inside the other name stays as it was.
  EXPECT_EQ(names[1][1], "A,B=C D\uFF3C");
  // CR and LF come back as their code page 437 pictures, so the text holds no line break.
  EXPECT_EQ(Rows("SELECT text FROM bulletin")[0][1], "say \"hi\" \\ \u266A\u25D9next=1,2");
  // LIMIT is an InfluxQL keyword, hence the quotes; ch is a tag, and tags compare as strings.
  EXPECT_EQ(Rows("SELECT \"limit\" FROM telemetry WHERE ch = '1'")[0][1], "far_below");
}

}  // namespace
}  // namespace statfeed
