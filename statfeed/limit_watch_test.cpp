#include "statfeed/limit_watch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "statfeed/event_test_support.h"
#include "core/calibration.h"
#include "statfeed/file_sink.h"
#include "statfeed/sink_set.h"

namespace statfeed {
namespace {

using testing::EventLines;
using testing::MakeLimitedChannel;

constexpr int64_t k0800 = 1800000000 - 1800000000 % 86400 + 8 * 3600;  // 2027-01-15T08:00:00Z
constexpr LimitState N = LimitState::kNormal, A = LimitState::kAbove, B = LimitState::kBelow,
                     FA = LimitState::kFarAbove, FB = LimitState::kFarBelow,
                     X = LimitState::kNone;

// Channel 22, PANEL TEMP in C, limits 10 and 60, a raw step of 0.5; channel 5, FLOW, without
// limits. Frame f is at k0800 + 60 f and ends at byte 100 (f + 1).
struct Station {
  Channel panel = MakeLimitedChannel(22, "PANEL TEMP", 'C', 0.5F, 10, 60);
  Channel flow = MakeLimitedChannel(5, "FLOW", 'L', 1, 0, 0);

  struct Step {
    float value;
    LimitState state;
  };
  // Frame f: the panel's reading, then the flow's (always "none").
  int Frame(PointSink& sink, int f, Step panel_step, uint32_t source = 0) const {
    const Reading readings[] = {
        {&panel, 0, panel_step.state, panel_step.value},
        {&flow, 9, X, 9},
    };
    return sink.Telemetry(k0800 + 60 * f, readings, 2, {source, 100 * (f + 1)});
  }
};

// Frame f's time: f minutes past eight.
std::string At(int frame) {
  char text[32];
  std::snprintf(text, sizeof text, "2027-01-15T08:%02d:00Z", frame);
  return text;
}

// The readings of the panel: (value, state as the screen's rule gives it).
const Station::Step kReadings[] = {
    {20, N},    // 0
    {61, A},    // 1
    {61.5, A},  // 2
    {80, FA},   // 3
    {59, N},    // 4
    {62, A},    // 5
    {58, N},    // 6
    {5, FB},    // 7
    {8, B},     // 8
    {9, B},     // 9
    {30, N},    // 10
    {61, A},    // 11
    {62, A},    // 12
    {63, A},    // 13
    {0, FB},    // 14
    {55, N},    // 15
};

struct Expected {
  int persistence;
  std::vector<std::string> lines;
};

// Worked out by hand from the readings above: with persistence n an event comes at the n-th
// reading in a row of a state other than the one counted, and tells that reading.
const Expected kExpected[] = {
    {1,
     {
         At(1) + "  22 PANEL TEMP = 61 C  ABOVE high limit 60 (was normal)",
         At(3) + "  22 PANEL TEMP = 80 C  FAR ABOVE high limit 60 (was above)",
         At(4) + "  22 PANEL TEMP = 59 C  NORMAL below high limit 60 (was far above)",
         At(5) + "  22 PANEL TEMP = 62 C  ABOVE high limit 60 (was normal)",
         At(6) + "  22 PANEL TEMP = 58 C  NORMAL below high limit 60 (was above)",
         At(7) + "  22 PANEL TEMP = 5 C  FAR BELOW low limit 10 (was normal)",
         At(8) + "  22 PANEL TEMP = 8 C  BELOW low limit 10 (was far below)",
         At(10) + "  22 PANEL TEMP = 30 C  NORMAL above low limit 10 (was below)",
         At(11) + "  22 PANEL TEMP = 61 C  ABOVE high limit 60 (was normal)",
         At(14) + "  22 PANEL TEMP = 0 C  FAR BELOW low limit 10 (was above)",
         At(15) + "  22 PANEL TEMP = 55 C  NORMAL above low limit 10 (was far below)",
     }},
    {2,
     {
         // 1, 2 above: counted. 3 far above, 4 normal alone; 5 above as counted; 6, 7, 8
         // alone; 8, 9 below: counted. 10 alone; 11, 12 above; 13 as counted; 14, 15 alone.
         At(2) + "  22 PANEL TEMP = 61.5 C  ABOVE high limit 60 (was normal)",
         At(9) + "  22 PANEL TEMP = 9 C  BELOW low limit 10 (was above)",
         At(12) + "  22 PANEL TEMP = 62 C  ABOVE high limit 60 (was below)",
     }},
    {3,
     {
         // Only 11, 12, 13 are three in a row of one state.
         At(13) + "  22 PANEL TEMP = 63 C  ABOVE high limit 60 (was normal)",
     }},
};

// A watch without a state file, into a sink that keeps the events.
struct Watched {
  explicit Watched(int persistence) : watch(&sink, persistence, &checkpoint) {
    std::string error;
    EXPECT_EQ(watch.Open(&error), 0) << error;
  }
  EventLines sink;
  Checkpoint checkpoint;
  LimitWatch watch;
};

TEST(LimitWatchTest, EventsAreTheChangesThatPersist) {
  const Station station;
  for (const Expected& expected : kExpected) {
    Watched w(expected.persistence);
    for (int f = 0; f < static_cast<int>(std::size(kReadings)); ++f)
      ASSERT_EQ(station.Frame(w.watch, f, kReadings[f]), 0);
    EXPECT_EQ(w.sink.frames, static_cast<int>(std::size(kReadings))) << "every frame goes on";
    EXPECT_EQ(w.sink.lines, expected.lines) << "persistence " << expected.persistence;
  }
}

// From a calibration record and raw bytes, through the telemetry screen's own rule: value =
// 0.5 raw - 20 C, limits 10 and 60, far beyond them by more than 10 raw steps (5 C).
TEST(LimitWatchTest, EventsFromATableAndRawReadings) {
  statmon::ChannelCal cal{"PANEL TEMP", -20, 0.5F, 0, 60, 10, 'C'};
  const float margin = 10;
  Channel panel = MakeLimitedChannel(22, "PANEL TEMP", 'C', 0.5F, 10, 60);
  const uint8_t raws[] = {80, 163, 172, 170, 160, 58, 48, 50, 60};
  Watched w(1);
  for (int f = 0; f < static_cast<int>(std::size(raws)); ++f) {
    const float value = statmon::CalibratedValue(cal, raws[f]);
    const auto state = static_cast<LimitState>(statmon::LimitStateOf(cal, value, margin));
    const Reading reading{&panel, raws[f], state, value};
    w.watch.Telemetry(k0800 + 60 * f, &reading, 1, {0, 100 * (f + 1)});
  }
  EXPECT_EQ(w.sink.lines,
            (std::vector<std::string>{
                At(1) + "  22 PANEL TEMP = 61.5 C  ABOVE high limit 60 (was normal)",
                At(2) + "  22 PANEL TEMP = 66 C  FAR ABOVE high limit 60 (was above)",
                // 5 C beyond is not more than 5 C; on the limit is not beyond it.
                At(3) + "  22 PANEL TEMP = 65 C  ABOVE high limit 60 (was far above)",
                At(4) + "  22 PANEL TEMP = 60 C  NORMAL below high limit 60 (was above)",
                At(5) + "  22 PANEL TEMP = 9 C  BELOW low limit 10 (was normal)",
                At(6) + "  22 PANEL TEMP = 4 C  FAR BELOW low limit 10 (was below)",
                At(7) + "  22 PANEL TEMP = 5 C  BELOW low limit 10 (was far below)",
                At(8) + "  22 PANEL TEMP = 10 C  NORMAL above low limit 10 (was below)",
            }));
}

TEST(LimitWatchTest, AnEventComesAtItsFramesPosition) {
  const Station station;
  Watched w(1);
  station.Frame(w.watch, 0, {20, N}, 4);
  station.Frame(w.watch, 1, {70, FA}, 4);
  ASSERT_EQ(w.sink.positions.size(), 1u);
  EXPECT_EQ(w.sink.positions[0], (SourcePosition{4, 200}));
  EXPECT_EQ(w.watch.last_position(), (SourcePosition{4, 200}));
}

TEST(LimitWatchTest, RecordedDataAndChannelsWithoutLimitsMakeNoEvents) {
  const Station station;
  Watched w(1);
  LimitWatch& watch = w.watch;
  const Reading old[] = {{&station.panel, 0, FA, 90}};
  watch.Recorded(k0800, 3, old, 1, {0, 50});
  // The panel's limits go (none), come back, and it is still where it was: no event; then
  // above, none, above: the state kept through the time without limits.
  station.Frame(watch, 0, {90, X});
  station.Frame(watch, 1, {20, N});
  station.Frame(watch, 2, {61, A});
  station.Frame(watch, 3, {61, X});
  station.Frame(watch, 4, {61, A});
  ASSERT_EQ(w.sink.lines.size(), 1u);
  EXPECT_EQ(w.sink.lines[0], At(2) + "  22 PANEL TEMP = 61 C  ABOVE high limit 60 (was normal)");
}

// The sinks of a run against the state file in dir: the events file, and a sink that has only
// what the test acknowledges for it (a database that is slow to answer).
struct FeedRun {
  FeedRun(const testing::TempDir& dir, int persistence, std::chrono::milliseconds interval)
      : watch(&sinks, persistence, &checkpoint) {
    std::string error;
    EXPECT_EQ(checkpoint.Open({dir.File("state"), interval}, &error), 0) << error;
    source = checkpoint.AddSource("capture", {1, 2, "x"});
    const std::string events = dir.File("events.log");
    auto file = FileSink::OpenLog("events:" + events, events, std::make_unique<EventsFormatter>(),
                                  &checkpoint, &reports, &error);
    EXPECT_NE(file, nullptr) << error;
    const int file_sink = file->checkpoint_sink();
    sinks.Add(std::move(file), file_sink);
    slow_sink = checkpoint.AddSink("slow", true, nullptr);
    sinks.Add(std::make_unique<EventLines>(), slow_sink);
    EXPECT_EQ(watch.Open(&error), 0) << error;
  }
  void SlowHas(int frame) { checkpoint.Acknowledged(slow_sink, {{source, 100 * (frame + 1)}}, 0, ""); }

  testing::KeptReports reports;
  Checkpoint checkpoint;
  uint32_t source = 0;
  SinkSet sinks{&checkpoint};
  int slow_sink = -1;
  LimitWatch watch;
};

// A run killed after frame `killed_after` (the events file written and saved up to there, the
// slow sink acknowledged up to `slow_had`), and a second run that reads on from the lowest
// acknowledged frame: the events file holds each event once, as one run writes it.
TEST(LimitWatchTest, ARestartNeitherRepeatsNorMissesAnEvent) {
  const Station station;
  const int frames = static_cast<int>(std::size(kReadings));
  for (const Expected& expected : kExpected) {
    std::string one_run;
    for (const std::string& line : expected.lines) one_run += line + "\n";
    for (int slow_had = 0; slow_had < frames; slow_had += 3) {
      for (int killed_after = slow_had; killed_after < frames; killed_after += 4) {
        testing::TempDir dir;
        {
          FeedRun first(dir, expected.persistence, std::chrono::hours(1));
          int f = 0;
          for (; f <= slow_had; ++f) station.Frame(first.watch, f, kReadings[f]);
          first.SlowHas(slow_had);
          for (; f <= killed_after; ++f) station.Frame(first.watch, f, kReadings[f]);
          ASSERT_EQ(first.watch.Flush(), 0);  // written and saved; then killed
        }
        FeedRun second(dir, expected.persistence, std::chrono::milliseconds(0));
        const int64_t start = second.checkpoint.StartOffset(second.source);
        EXPECT_EQ(start, 100 * (slow_had + 1));
        for (int f = 0; f < frames; ++f)
          if (100 * (f + 1) > start) station.Frame(second.watch, f, kReadings[f]);
        ASSERT_EQ(second.watch.Close(), 0);
        EXPECT_EQ(testing::ReadFile(dir.File("events.log")), one_run)
            << "persistence " << expected.persistence << ", the slow sink had " << slow_had
            << ", killed after " << killed_after;
        EXPECT_EQ(second.reports.All(), "");
      }
    }
  }
}

TEST(LimitWatchTest, TheStatesKeepTheirOwnSectionOfTheStateFile) {
  const Station station;
  testing::TempDir dir;
  const std::string state = dir.File("state");
  // A section of another part of the program, which this run does not keep, stays as it was.
  testing::WriteFile(state,
                     R"({"statfeed_state": 1, "sources": [], "sinks": [], "other": {"n": [1, 2]},
                         "limit_states": {"channels": [[22, "above", "normal", 1]]}})");
  std::string error;
  {
    Checkpoint checkpoint;
    ASSERT_EQ(checkpoint.Open({state, std::chrono::milliseconds(0)}, &error), 0) << error;
    EventLines sink;
    const int ours = checkpoint.AddSink("events:x", true, nullptr);
    LimitWatch watch(&sink, 2, &checkpoint);
    ASSERT_EQ(watch.Open(&error), 0) << error;
    // Counted above, one normal seen: the second normal settles it.
    station.Frame(watch, 0, {30, N});
    ASSERT_EQ(sink.lines.size(), 1u);
    EXPECT_EQ(sink.lines[0], At(0) + "  22 PANEL TEMP = 30 C  NORMAL below high limit 60 (was above)");
    station.Frame(watch, 1, {8, B});
    checkpoint.Acknowledged(ours, {{0, 200}}, 0, "");
    ASSERT_EQ(checkpoint.Save(true, &error), 0) << error;
  }
  const nlohmann::json saved = nlohmann::json::parse(testing::ReadFile(state));
  EXPECT_EQ(saved["other"], nlohmann::json::parse(R"({"n": [1, 2]})"));
  EXPECT_EQ(saved["limit_states"],
            nlohmann::json::parse(R"({"channels": [[22, "normal", "below", 1]]})"));
}

TEST(LimitWatchTest, AStateFileWithOtherLimitStatesIsRefused) {
  const char* sections[] = {
      R"({"channels": [[60, "above", "normal", 1]]})",
      R"({"channels": [[3, "hot", "normal", 1]]})",
      R"({"channels": [[3, "above", "normal", -1]]})",
      R"({"channels": [[3, "above"]]})",
      R"({"lines": []})",
  };
  for (const char* section : sections) {
    testing::TempDir dir;
    testing::WriteFile(dir.File("state"),
                       std::string(R"({"statfeed_state": 1, "sources": [], "sinks": [], )") +
                           R"("limit_states": )" + section + "}");
    Checkpoint checkpoint;
    std::string error;
    ASSERT_EQ(checkpoint.Open({dir.File("state"), std::chrono::milliseconds(0)}, &error), 0);
    EventLines sink;
    LimitWatch watch(&sink, 1, &checkpoint);
    EXPECT_EQ(watch.Open(&error), -1) << section;
    EXPECT_NE(error.find("limit states"), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace statfeed
