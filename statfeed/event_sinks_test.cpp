#include "statfeed/event_sinks.h"

#include <gtest/gtest.h>

#include "statfeed/event_test_support.h"

namespace statfeed {
namespace {

TEST(EventOptionsTest, NumbersWithinTheirRanges) {
  struct Case {
    const char* name;
    const char* value;
    int status;
    int EventOptions::*field;
    int expected;
  } cases[] = {
      {"persistence", "3", 0, &EventOptions::persistence, 3},
      {"persistence", "0", -1, &EventOptions::persistence, 1},
      {"persistence", "2x", -1, &EventOptions::persistence, 1},
      {"persistence", "", -1, &EventOptions::persistence, 1},
      {"persistence", "-1", -1, &EventOptions::persistence, 1},
      {"on-limit-every", "0", 0, &EventOptions::on_limit_every, 0},
      {"on-limit-every", "300", 0, &EventOptions::on_limit_every, 300},
      {"on-limit-timeout", "0", -1, &EventOptions::on_limit_timeout, 10},
      {"health-every", "1", 0, &EventOptions::health_every, 1},
      {"health-every", "99999999999", -1, &EventOptions::health_every, 10},
      {"stale", "600", 0, &EventOptions::stale, 600},
      {"stale", " 6", -1, &EventOptions::stale, 120},
  };
  for (const Case& c : cases) {
    EventOptions options;
    std::string error;
    EXPECT_EQ(ApplyEventOption(c.name, c.value, &options, &error), c.status)
        << c.name << " " << c.value;
    EXPECT_EQ(options.*c.field, c.expected) << c.name << " " << c.value;
    if (c.status != 0) {
      EXPECT_NE(error.find(std::string("--") + c.name), std::string::npos) << error;
    }
  }
  EventOptions options;
  std::string error;
  EXPECT_EQ(ApplyEventOption("persistence", "x", &options, &error), -1);
  EXPECT_EQ(error, "--persistence takes a whole number from 1 to 1000000: not 'x'");
  EXPECT_EQ(ApplyEventOption("follow", "x", &options, &error), 1);
  EXPECT_EQ(ApplyEventOption("events", "", &options, &error), -1);
  EXPECT_EQ(ApplyEventOption("on-limit", "/bin/alarm", &options, &error), 0);
  EXPECT_EQ(options.on_limit, "/bin/alarm");
}

// The events file of a run that keeps no state is added to, not replaced: it is a log.
TEST(EventSinksTest, TheEventsFileIsAppendedTo) {
  testing::TempDir dir;
  const std::string events = dir.File("events.log");
  testing::WriteFile(events, "an earlier line\n");
  const Channel panel = testing::MakeLimitedChannel(22, "PANEL TEMP", 'C', 0.1F, -5, 60);
  StationEvent event;
  event.stamp = 1800000000 - 1800000000 % 86400 + 8 * 3600;
  event.reading = {&panel, 0, LimitState::kAbove, 61.2F};
  for (int run = 0; run < 2; ++run) {
    testing::KeptReports reports;
    Checkpoint checkpoint;
    SinkSet sinks(&checkpoint);
    EventOptions options;
    options.events_path = events;
    std::string error;
    ASSERT_EQ(AddEventSinks(options, "", &checkpoint, &sinks, &reports, &error), 0) << error;
    ASSERT_EQ(sinks.Event(event, {0, 10}), 0);
    ASSERT_EQ(sinks.Close(), 0);
  }
  EXPECT_EQ(testing::ReadFile(events),
            "an earlier line\n"
            "2027-01-15T08:00:00Z  22 PANEL TEMP = 61.2 C  ABOVE high limit 60 (was normal)\n"
            "2027-01-15T08:00:00Z  22 PANEL TEMP = 61.2 C  ABOVE high limit 60 (was normal)\n");
}

}  // namespace
}  // namespace statfeed
