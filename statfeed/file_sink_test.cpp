/*
 * Checks FileSink against real files: that a stopped and restarted run leaves the same output as
 * an uninterrupted one, when the state is saved, and which existing files are accepted at opening.
 * SinkRun joins a checkpoint, a sink set and one file sink, and feeds them frames whose content
 * depends on the frame number alone. Destroying a SinkRun without closing its sinks plays the part
 * of a kill. The state file is also read or written directly, to compare its recorded length with
 * the output.
 */
#include "statfeed/file_sink.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "statfeed/csv_format.h"
#include "statfeed/line_format.h"
#include "statfeed/sink_set.h"
#include "statfeed/test_support.h"

namespace statfeed {
namespace {

using testing::AppendFile;
using testing::KeptReports;
using testing::MakeChannel;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Seconds; Bulletin gets them times 1000000000. The remainder by 86400 is 32820, which is 9 * 3600
// + 7 * 60.
constexpr int64_t k0907 = 1483607220;
// The same in every SinkRun, so that a second run over one state presents the capture under the
// identity the first one gave.
const SourceIdentity kCapture{2049, 7, "capture's first bytes"};

enum class Format { kLine, kCsv };

std::unique_ptr<PointFormatter> Make(Format format) {
  if (format == Format::kCsv) return std::make_unique<CsvFormatter>(',');
  return std::make_unique<LineFormatter>("ST");
}

// A run of statfeed's sinks over frames 1 to `frames` of one capture, each frame 100 bytes,
// with two readings and, every third frame, a bulletin.
class SinkRun {
 public:
  SinkRun(const std::string& state, const std::string& output, Format format,
          std::chrono::milliseconds save_pace = std::chrono::milliseconds(0)) {
    std::string error;
    // EXPECT and not ASSERT, which returns from the function and cannot be used in a constructor;
    // hence the explicit return below when there is no sink.
    EXPECT_EQ(checkpoint.Open({state, save_pace}, &error), 0) << error;
    source = checkpoint.AddSource("/c/A.KSS", kCapture);
    auto sink =
        FileSink::Open("out:" + output, output, Make(format), &checkpoint, &reports, &error);
    EXPECT_NE(sink, nullptr) << error;
    if (sink == nullptr) return;
    // Read before the move, which leaves sink null.
    const int id = sink->checkpoint_sink();
    sinks.Add(std::move(sink), id);
    sinks.TablesChanged(channels, 2);
  }

  // The frames after the offset the checkpoint starts at, up to `last`; Flush after `flush_at`.
  void Feed(int last, int flush_at = 0) {
    for (int frame = 1; frame <= last; ++frame) {
      const SourcePosition at{source, frame * 100};
      // Leaves out what the state already covers. With a start offset of 400, frames 1 to 4 are
      // passed over and frame 5, at 500, is the first one fed.
      if (at.offset <= checkpoint.StartOffset(source)) continue;
      // Made from the frame number, so a frame fed again after a restart gives the same points.
      // The raw value 200 + frame fits its byte up to frame 55.
      const Reading readings[] = {
          {&channels[0], static_cast<uint8_t>(frame), LimitState::kNormal, frame * 0.5f},
          {&channels[1], static_cast<uint8_t>(200 + frame), LimitState::kAbove, 60.0f + frame}};
      ASSERT_EQ(sinks.Telemetry(k0907 + frame, readings, 2, at), 0);
      if (frame % 3 == 0) {
        // Carries the same position as the telemetry above: one frame can be several calls, and it
        // is complete only after the last of them.
        ASSERT_EQ(sinks.Bulletin(TextLine::kUpper, "SAFE MODE", (k0907 + frame) * 1000000000, at),
                  0);
      }
      if (frame == flush_at) {
        ASSERT_EQ(sinks.Flush(), 0);
      }
    }
  }

  // The order of the members matters. They are destroyed from the last to the first, so the sinks
  // go while the checkpoint, the reports and the channels they point to still exist.
  Channel channels[2] = {MakeChannel(0, "BATT", 'V'), MakeChannel(22, "TEMP", 'C')};
  Checkpoint checkpoint;
  KeptReports reports;
  uint32_t source = 0;
  SinkSet sinks{&checkpoint};
};

// The expected text: frames 1 to 10 in one go, in a file of its own beside the tested one.
std::string CleanRun(const TempDir& dir, Format format) {
  const std::string output = dir.File("clean.out");
  SinkRun run("", output, format);
  run.Feed(10);
  EXPECT_EQ(run.sinks.Close(), 0);
  return ReadFile(output);
}

TEST(FileSinkRestart, AKilledRunThenARestartWriteWhatOneCleanRunWrites) {
  for (const Format format : {Format::kLine, Format::kCsv}) {
    TempDir dir;
    const std::string output = dir.File("feed.out");
    const std::string state = dir.File("feed.state");
    {
      // The scope ends without Close. Frames 5 to 7 are far less than a block, so they are still
      // in the buffer, and the sink's destructor does not write it.
      SinkRun killed(state, output, format);
      killed.Feed(7, 4);  // acknowledged up to frame 4; frames 5 to 7 never written
    }
    AppendFile(output, "telemetry,ch=0,chan");  // and half a line that a kill left behind
    // Opening cuts the file back to the length recorded at the flush, which removes the half line
    // as well.
    SinkRun again(state, output, format);
    // Four frames of 100 bytes were acknowledged.
    EXPECT_EQ(again.checkpoint.StartOffset(again.source), 400);
    again.Feed(10);
    ASSERT_EQ(again.sinks.Close(), 0);
    EXPECT_EQ(ReadFile(output), CleanRun(dir, format)) << (format == Format::kCsv ? "csv" : "line");
  }
}

TEST(FileSinkRestart, AFinishedRunRestartedWritesNothingMore) {
  TempDir dir;
  const std::string output = dir.File("feed.out");
  const std::string state = dir.File("feed.state");
  {
    SinkRun first(state, output, Format::kLine);
    first.Feed(10);
    ASSERT_EQ(first.sinks.Close(), 0);
  }
  SinkRun again(state, output, Format::kLine);
  // Close acknowledged frame 10, at 1000, so the Feed below passes over all ten frames and the
  // file must stay as it was.
  EXPECT_EQ(again.checkpoint.StartOffset(again.source), 1000);
  again.Feed(10);
  ASSERT_EQ(again.sinks.Close(), 0);
  EXPECT_EQ(ReadFile(output), CleanRun(dir, Format::kLine));
}

// The output's length as the state counts it.
int64_t CountedLength(const std::string& state) {
  // A SinkRun registers one sink, so the first entry is the one wanted.
  return nlohmann::json::parse(ReadFile(state))["sinks"][0]["length"].get<int64_t>();
}

TEST(FileSinkPace, WhatNoRestartMakesAgainIsKeptAtOnceTheRestAtThePace) {
  enum class Call { kLiveEvent, kLinkCounts, kLimitEvent };
  const struct {
    const char* what;
    Call call;
    bool at_once;
  } cases[] = {
      {"a live event", Call::kLiveEvent, true},
      {"the link's counts", Call::kLinkCounts, true},
      {"a limit event, which the capture makes again", Call::kLimitEvent, false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string output = dir.File("feed.out");
    const std::string state = dir.File("feed.state");
    // With a pace of an hour no save falls due by time during the test: if the recorded length
    // moves after the first save, a save was forced.
    SinkRun run(state, output, Format::kLine, std::chrono::hours(1));
    run.Feed(2, 1);  // the flush after frame 1 is the run's first save: at once
    ASSERT_EQ(run.sinks.Flush(), 0);  // frame 2 waits for the hour
    const int64_t first_save = CountedLength(state);
    // The file holds frames 1 and 2 while the state counts frame 1. Without this gap the check at
    // the end could not tell a forced save from none.
    ASSERT_LT(first_save, static_cast<int64_t>(ReadFile(output).size())) << c.what;
    // Frame 2's own position, as for something that happens after the last frame read.
    const SourcePosition last_frame{run.source, 200};
    StationEvent event;
    event.stamp = k0907 + 3;
    if (c.call == Call::kLimitEvent) {
      event.reading = {&run.channels[1], 250, LimitState::kAbove, 110.0f};
    } else {
      event.kind = EventKind::kDeviceLost;
      // This flag is what sets the device event apart from the limit event, which leaves it at its
      // default.
      event.live = true;
      event.device = "tcp:127.0.0.1:8001";
    }
    LinkCounts counts;
    counts.stamp = k0907 + 3;
    ASSERT_EQ(c.call == Call::kLinkCounts ? run.sinks.Link(counts, last_frame)
                                          : run.sinks.Event(event, last_frame),
              0);
    ASSERT_EQ(run.sinks.Flush(), 0);
    const int64_t whole = static_cast<int64_t>(ReadFile(output).size());
    // A forced save brings the count up to the whole file; otherwise it stays where the first save
    // left it.
    EXPECT_EQ(CountedLength(state), c.at_once ? whole : first_save) << c.what;
  }
}

TEST(FileSinkOpen, AFileTheStateDoesNotAccountForIsRefused) {
  // With 20 recorded, the ten bytes of the third file are too few and opening fails. With 4
  // recorded, "four and more" becomes "four".
  struct Case {
    const char* what;
    std::string recorded_length;  // in the state; empty: the state does not know the file
    std::string file;
    bool opens;
  } cases[] = {
      {"unknown to the state, holding lines", "", "old lines\n", false},
      {"unknown to the state, empty", "", "", true},
      {"shorter than the state counts", "20", "only ten.\n", false},
      {"longer than the state counts: cut back", "4", "four and more", true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string output = dir.File("out.lp");
    WriteFile(output, c.file);
    const std::string sinks = c.recorded_length.empty()
                                  ? ""
                                  : R"({"key": "out", "length": )" + c.recorded_length +
                                        R"(, "format_state": "", "offsets": []})";
    // Written by hand, so that the recorded length can disagree with the file in ways a run would
    // not produce.
    WriteFile(dir.File("state"),
              R"({"statfeed_state": 1, "sources": [], "sinks": [)" + sinks + "]}");
    Checkpoint checkpoint;
    KeptReports reports;
    std::string error;
    ASSERT_EQ(checkpoint.Open({dir.File("state")}, &error), 0) << error;
    auto sink = FileSink::Open("out", output, Make(Format::kLine), &checkpoint, &reports, &error);
    EXPECT_EQ(sink != nullptr, c.opens) << c.what << ": " << error;
    if (!c.opens) {
      // The message has to name the file that was refused.
      EXPECT_NE(error.find(output), std::string::npos) << error;
    }
    if (sink != nullptr && !c.recorded_length.empty()) {
      // Nothing has been written yet, so this is the effect of opening alone.
      EXPECT_EQ(ReadFile(output), "four");
    }
  }
}

TEST(FileSinkOpen, WithoutAStateTheFileIsReplaced) {
  TempDir dir;
  const std::string output = dir.File("out.lp");
  WriteFile(output, "an earlier export\n");
  Checkpoint checkpoint;
  KeptReports reports;
  std::string error;
  ASSERT_EQ(checkpoint.Open({""}, &error), 0);
  auto sink = FileSink::Open("out", output, Make(Format::kLine), &checkpoint, &reports, &error);
  ASSERT_NE(sink, nullptr) << error;
  // No point was sent, so the earlier text can only have gone when the file was opened.
  ASSERT_EQ(sink->Close(), 0);
  EXPECT_EQ(ReadFile(output), "");
}

}  // namespace
}  // namespace statfeed
