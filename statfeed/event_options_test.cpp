/*
 * Passes names and values to ApplyEventOption and checks the status, the field and the message.
 * Each row of the table starts from default options, so the expected value of a refused row is the
 * field's default. The calls after the table share one set of options and check the exact message
 * and the text options.
 */
#include "statfeed/event_options.h"

#include <gtest/gtest.h>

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
    // A refused value has to be reported under its option's name, dashes included.
    if (c.status != 0) {
      EXPECT_NE(error.find(std::string("--") + c.name), std::string::npos) << error;
    }
  }
  EventOptions options;
  std::string error;
  EXPECT_EQ(ApplyEventOption("persistence", "x", &options, &error), -1);
  EXPECT_EQ(error, "--persistence takes a whole number from 1 to 1000000: not 'x'");
  // This name is neither a text option nor in the number table, so the status is 1 and error keeps
  // the message of the call before.
  EXPECT_EQ(ApplyEventOption("follow", "x", &options, &error), 1);
  EXPECT_EQ(ApplyEventOption("events", "", &options, &error), -1);
  EXPECT_EQ(ApplyEventOption("on-limit", "/bin/alarm", &options, &error), 0);
  EXPECT_EQ(options.on_limit, "/bin/alarm");
}

}  // namespace
}  // namespace statfeed
