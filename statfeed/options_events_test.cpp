// The event options on statfeed's command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "statfeed/options.h"

namespace statfeed {
namespace {

// Puts the program's name before the words and a capture after them, as ParseOptions gets them
// from main. The pointers in argv refer to the strings in words, so argv is filled after both
// insertions: a later one could move the strings. The closing null is not counted in argc.
int Parse(std::vector<std::string> words, Options* options, std::string* error) {
  words.insert(words.begin(), "statfeed");
  words.push_back("A.KSS");
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return ParseOptions(static_cast<int>(words.size()), argv.data(), options, error);
}

TEST(OptionsEventsTest, TheEventOptionsReachTheRun) {
  Options options;
  std::string error;
  ASSERT_EQ(Parse({"--events", "EV.LOG", "--persistence", "3", "--on-limit", "/usr/bin/alarm",
                   "--on-limit-every=120", "--on-limit-timeout", "5", "--health-every", "30",
                   "--stale=600"},
                  &options, &error),
            0)
      << error;
  EXPECT_EQ(options.events.events_path, "EV.LOG");
  EXPECT_EQ(options.events.persistence, 3);
  EXPECT_EQ(options.events.on_limit, "/usr/bin/alarm");
  EXPECT_EQ(options.events.on_limit_every, 120);
  EXPECT_EQ(options.events.on_limit_timeout, 5);
  EXPECT_EQ(options.events.health_every, 30);
  EXPECT_EQ(options.events.stale, 600);
  EXPECT_EQ(options.sources, (std::vector<std::string>{"A.KSS"}));

  // The same Options object goes in again, still holding EV.LOG and the other values from above.
  // The defaults expected here hold only if ParseOptions starts from a fresh Options instead of
  // adding to what it is given.
  ASSERT_EQ(Parse({}, &options, &error), 0);
  EXPECT_EQ(options.events.events_path, "");
  EXPECT_EQ(options.events.persistence, 1);
  EXPECT_EQ(options.events.on_limit_every, 60);
  EXPECT_EQ(options.events.on_limit_timeout, 10);
  EXPECT_EQ(options.events.health_every, 10);
  EXPECT_EQ(options.events.stale, 120);
}

// The whole message is compared, bounds and quoted value included. The lower bounds differ:
// --on-limit-every takes 0, the other ranges here begin at 1. '1m' must be refused whole, not read
// as 1.
TEST(OptionsEventsTest, WrongValuesAreRefused) {
  struct Case {
    std::vector<std::string> words;
    const char* error;
  } cases[] = {
      {{"--persistence", "0"}, "--persistence takes a whole number from 1 to 1000000: not '0'"},
      {{"--on-limit-every", "1m"},
       "--on-limit-every takes a whole number from 0 to 31536000: not '1m'"},
      {{"--on-limit", ""}, "--on-limit names nothing"},
      {{"--health-every", "0"}, "--health-every takes a whole number from 1 to 86400: not '0'"},
      {{"--stale", "-5"}, "--stale takes a whole number from 1 to 31536000: not '-5'"},
  };
  for (const Case& c : cases) {
    Options options;
    std::string error;
    EXPECT_EQ(Parse(c.words, &options, &error), -1) << c.words[0];
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
}  // namespace statfeed
