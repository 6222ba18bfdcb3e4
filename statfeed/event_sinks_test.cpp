/*
 * Sends the same event through AddEventSinks in two runs on one file and reads back what is there.
 */
#include "statfeed/event_sinks.h"

#include <gtest/gtest.h>

#include "statfeed/event_test_support.h"

namespace statfeed {
namespace {

// The events file of a run that keeps no state is added to, not replaced: it is a log.
TEST(EventSinksTest, TheEventsFileIsAppendedTo) {
  testing::TempDir dir;
  const std::string events = dir.File("events.log");
  testing::WriteFile(events, "an earlier line\n");
  const Channel panel = testing::MakeLimitedChannel(22, "PANEL TEMP", 'C', 0.1F, -5, 60);
  StationEvent event;
  event.stamp = 1800000000 - 1800000000 % 86400 + 8 * 3600;
  // The previous state and the edge keep their defaults, which the line shows as "was normal" and
  // "high limit".
  event.reading = {&panel, 0, LimitState::kAbove, 61.2F};
  // Each pass has a new Checkpoint and SinkSet, so only the file carries over from one run to the
  // next.
  for (int run = 0; run < 2; ++run) {
    testing::KeptReports reports;
    Checkpoint checkpoint;
    SinkSet sinks(&checkpoint);
    EventOptions options;
    options.events_path = events;
    std::string error;
    ASSERT_EQ(AddEventSinks(options, "", &checkpoint, &sinks, &reports, &error), 0) << error;
    ASSERT_EQ(sinks.Event(event, {0, 10}), 0);
    // Closed in each pass, before the next run opens the file and before it is read back.
    ASSERT_EQ(sinks.Close(), 0);
  }
  EXPECT_EQ(testing::ReadFile(events),
            "an earlier line\n"
            "2027-01-15T08:00:00Z  22 PANEL TEMP = 61.2 C  ABOVE high limit 60 (was normal)\n"
            "2027-01-15T08:00:00Z  22 PANEL TEMP = 61.2 C  ABOVE high limit 60 (was normal)\n");
}

}  // namespace
}  // namespace statfeed
