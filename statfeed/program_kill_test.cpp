// statfeed following a capture that grows, into a real influxd, while the test (a) kills
// influxd with SIGKILL and starts it again, (b) kills statfeed with SIGKILL and starts it again
// on the same state file, (c) makes the database refuse every write for a while, (d) stops
// statfeed while the database hangs and starts it again. After each
// the database holds exactly one point per channel and time stamp of the capture, with the
// values of the tables (raw / 2 - 10 V), and the line protocol file equals a clean run's byte
// for byte.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>

#include "statfeed/capture_fixture.h"
#include "statfeed/program_process.h"
#include "statfeed/test_station.h"
#include "statfeed/test_support.h"

namespace statfeed {
namespace {

using testing::InfluxdProcess;
using testing::ReadFile;
using testing::TempDir;

constexpr int kFrames = 600;

// The radio: frames 1 to kFrames appended to the capture one by one, a few milliseconds
// apart, the first `until` of them before Grow returns and the rest on a thread of its own.
class GrowingCapture {
 public:
  explicit GrowingCapture(std::string path) : path_(std::move(path)) {
    testing::WriteFile(path_, "");
  }
  ~GrowingCapture() { Finish(); }
  void Grow(int until) {
    for (; next_ <= until; ++next_) Append(next_);
    writer_ = std::thread([this] {
      for (; next_ <= kFrames; ++next_) Append(next_);
    });
  }
  void Finish() {
    if (writer_.joinable()) writer_.join();
  }
  int written() const { return next_ - 1; }

 private:
  void Append(int frame) {
    testing::AppendFile(path_, testing::StationCapture(frame, frame));
    std::this_thread::sleep_for(std::chrono::milliseconds(4));  // a fast radio
  }
  std::string path_;
  std::atomic<int> next_{1};
  std::thread writer_;
};

class ProgramKill : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_EQ(influxd_.Start(&error), 0) << error;
    influxd_.Query("CREATE DATABASE fed");
    testing::WriteStationTables(dir_.path());
  }

  std::unique_ptr<testing::ProgramProcess> StartFeeder(const std::string& name) {
    return std::make_unique<testing::ProgramProcess>(
        STATFEED_BINARY,
        std::vector<std::string>{"--follow", "--state", "FEED.STATE", "--out", "line=LIVE.LP",
                                 "--out", "csv=LIVE.CSV", "--influx", influxd_.url(), "--database",
                                 "fed", "LIVE.KSS"},
        dir_.path(), name);
  }

  // Points of frames the database has, so far.
  int64_t PointsIn() const {
    const nlohmann::json answer = nlohmann::json::parse(
        influxd_.Query("SELECT count(raw) FROM telemetry", "fed"), nullptr, false);
    if (!answer.contains("results") || !answer["results"][0].contains("series")) return 0;
    return answer["results"][0]["series"][0]["values"][0][1].get<int64_t>();
  }

  // The feeder started on the growing capture, and the first 50 frames in the database.
  std::unique_ptr<testing::ProgramProcess> StartOnGrowing(GrowingCapture& capture,
                                                          const std::string& name) {
    auto feeder = StartFeeder(name);
    capture.Grow(100);
    EXPECT_TRUE(WaitForPoints(50 * testing::kStationChannels)) << feeder->Err();
    return feeder;
  }

  bool WaitForPoints(int64_t points) {
    return testing::WaitUntil([&] { return PointsIn() >= points; });
  }

  // The end of every case: the whole capture in, SIGTERM, and the checks.
  void FinishAndCheck(GrowingCapture& capture, testing::ProgramProcess& feeder) {
    capture.Finish();
    ASSERT_TRUE(WaitForPoints(int64_t{kFrames} * testing::kStationChannels)) << feeder.Err();
    ASSERT_TRUE(testing::WaitUntil([&] {
      return static_cast<int64_t>(ReadFile(dir_.File("LIVE.LP")).size()) >= clean_size();
    }));
    feeder.Signal(SIGTERM);
    EXPECT_EQ(feeder.Wait(), 128 + SIGTERM) << feeder.Err();
    EXPECT_EQ(testing::CheckFrames(influxd_, "fed", 1, kFrames), "");
    EXPECT_EQ(ReadFile(dir_.File("LIVE.LP")), clean());
    EXPECT_EQ(ReadFile(dir_.File("LIVE.CSV")), ReadFile(dir_.File("CLEAN.CSV")));
  }

  // One run, to the end, over the whole capture.
  std::string clean() {
    if (clean_.empty()) {
      testing::WriteFile(dir_.File("CLEAN.KSS"), testing::StationCapture(1, kFrames));
      EXPECT_EQ(testing::RunToEnd(STATFEED_BINARY,
                                  {"--out", "line=CLEAN.LP", "--out", "csv=CLEAN.CSV", "CLEAN.KSS"},
                                  dir_.path(), "clean"),
                0);
      clean_ = ReadFile(dir_.File("CLEAN.LP"));
    }
    return clean_;
  }
  int64_t clean_size() { return static_cast<int64_t>(clean().size()); }

  TempDir dir_;
  InfluxdProcess influxd_;
  std::string clean_;
};

TEST_F(ProgramKill, InfluxdKilledAndStartedAgain) {
  GrowingCapture capture(dir_.File("LIVE.KSS"));
  auto feeder = StartOnGrowing(capture, "feeder");
  influxd_.Stop(SIGKILL);
  EXPECT_LT(capture.written(), kFrames);  // while the capture grows
  std::string error;
  ASSERT_EQ(influxd_.Start(&error), 0) << error;
  FinishAndCheck(capture, *feeder);
}

TEST_F(ProgramKill, StatfeedKilledAndStartedAgainOnItsState) {
  GrowingCapture capture(dir_.File("LIVE.KSS"));
  auto feeder = StartOnGrowing(capture, "first");
  feeder->Signal(SIGKILL);
  EXPECT_EQ(feeder->Wait(), 128 + SIGKILL);
  EXPECT_LT(capture.written(), kFrames);  // while the capture grows
  feeder = StartFeeder("second");
  FinishAndCheck(capture, *feeder);
}

TEST_F(ProgramKill, TheDatabaseRefusingWritesForAWhile) {
  GrowingCapture capture(dir_.File("LIVE.KSS"));
  auto feeder = StartOnGrowing(capture, "feeder");
  // A cache too small for any write: influxd answers each with 500.
  influxd_.Stop(SIGTERM);
  InfluxdProcess::Config refusing;
  refusing.cache_max_memory_size = 1000;
  std::string error;
  ASSERT_EQ(influxd_.Start(refusing, &error), 0) << error;
  const int64_t before = PointsIn();
  EXPECT_LT(capture.written(), 300);  // the refusal begins while the capture grows
  ASSERT_TRUE(testing::WaitUntil([&] { return capture.written() >= 300; }));
  EXPECT_EQ(PointsIn(), before);  // nothing got in meanwhile
  influxd_.Stop(SIGTERM);
  ASSERT_EQ(influxd_.Start(&error), 0) << error;
  FinishAndCheck(capture, *feeder);
}

// A stop while the database hangs (SIGSTOP: connections open, no answer) does not wait for it
// for ever: statfeed gives the waiting points up, keeping its state, and the next run sends
// them.
TEST_F(ProgramKill, StoppedWhileTheDatabaseHangs) {
  GrowingCapture capture(dir_.File("LIVE.KSS"));
  auto feeder = StartOnGrowing(capture, "first");
  kill(influxd_.pid(), SIGSTOP);
  ASSERT_TRUE(testing::WaitUntil([&] { return capture.written() >= 300; }));
  feeder->Signal(SIGTERM);
  EXPECT_TRUE(testing::WaitUntil([&] { return feeder->Ended(); }));
  EXPECT_EQ(feeder->Wait(), 128 + SIGTERM);
  EXPECT_NE(feeder->Err().find("the next run sends them"), std::string::npos) << feeder->Err();
  kill(influxd_.pid(), SIGCONT);
  feeder = StartFeeder("second");
  FinishAndCheck(capture, *feeder);
}

}  // namespace
}  // namespace statfeed
