/*
 * Checks the option parser and the usage text through their public functions alone. Two tables
 * drive ParseOptions: one of accepted command lines with the whole Options they should give, one
 * of refused lines with the exact message. The other tests pin the default values and the content
 * and width of the usage text.
 */
#include "tools/tnc_options.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tncsim {
namespace {

TEST(ParseOptions, TakesEachOptionWithItsValue) {
  struct Case {
    std::vector<std::string> arguments;
    Options expected;
  };
  // Starts from the defaults and changes only what set touches, so each row states its difference
  // and expects everything else untouched.
  auto with = [](auto set) {
    Options options;
    set(options);
    return options;
  };
  // The rows cover both ways of giving a value, both ends of the bit rate's range, and a repeated
  // option, where 2400 replaces 1200.
  const Case cases[] = {
      {{}, Options{}},
      {{"-b", "9600"}, with([](Options& o) { o.bit_rate = 9600; })},
      {{"-b19200"}, with([](Options& o) { o.bit_rate = 19200; })},
      {{"-b", "50"}, with([](Options& o) { o.bit_rate = 50; })},
      {{"-b", "10000000"}, with([](Options& o) { o.bit_rate = 10000000; })},
      {{"-i", "0"}, with([](Options& o) { o.interval_ms = 0; })},
      {{"-i250"}, with([](Options& o) { o.interval_ms = 250; })},
      {{"-t", "60"}, with([](Options& o) { o.run_seconds = 60; })},
      {{"-p", "0"}, with([](Options& o) { o.tcp_port = 0; })},
      {{"-p", "8001"}, with([](Options& o) { o.tcp_port = 8001; })},
      {{"-f", "DEMO.KSS"}, with([](Options& o) { o.capture = "DEMO.KSS"; })},
      {{"-o/tmp/sent"}, with([](Options& o) { o.record = "/tmp/sent"; })},
      {{"-k", "-v"}, with([](Options& o) { o.start_in_kiss = o.verbose = true; })},
      {{"-h"}, with([](Options& o) { o.help = true; })},
      {{"-b", "1200", "-b", "2400"}, with([](Options& o) { o.bit_rate = 2400; })},
  };
  for (const Case& c : cases) {
    Options options;
    std::string error;
    std::ostringstream what;
    for (const std::string& argument : c.arguments) what << argument << ' ';
    // ASSERT rather than EXPECT: after a failed parse the field comparisons would only add noise.
    ASSERT_EQ(ParseOptions(c.arguments, &options, &error), 0) << what.str() << error;
    // Each field is compared in every case, so a value stored in the wrong member shows up. A new
    // field in Options needs its own line here.
    EXPECT_EQ(options.bit_rate, c.expected.bit_rate) << what.str();
    EXPECT_EQ(options.interval_ms, c.expected.interval_ms) << what.str();
    EXPECT_EQ(options.run_seconds, c.expected.run_seconds) << what.str();
    EXPECT_EQ(options.tcp_port, c.expected.tcp_port) << what.str();
    EXPECT_EQ(options.capture, c.expected.capture) << what.str();
    EXPECT_EQ(options.record, c.expected.record) << what.str();
    EXPECT_EQ(options.start_in_kiss, c.expected.start_in_kiss) << what.str();
    EXPECT_EQ(options.verbose, c.expected.verbose) << what.str();
    EXPECT_EQ(options.help, c.expected.help) << what.str();
  }
}

// The expected numbers are written out here and the usage text is not read, so a changed default
// has to be changed in its help string as well.
TEST(ParseOptions, TheDefaultsAreThoseOfTheUsageText) {
  const Options options;
  EXPECT_EQ(options.bit_rate, 4800);
  EXPECT_EQ(options.interval_ms, 2000);
  EXPECT_EQ(options.run_seconds, 0);
  EXPECT_EQ(options.tcp_port, -1);
}

TEST(ParseOptions, RefusesWhatItCannotTake) {
  struct Case {
    std::vector<std::string> arguments;
    const char* error;
  };
  // 49 and 10000001 lie just outside the range of -b. The twenty nines do not fit in 64 bits and
  // so test the overflow path, not the range comparison. The empty -f value is a separate
  // argument, so it gets past "needs a value" and fails as a file name.
  const Case cases[] = {
      {{"-b"}, "-b needs a value"},
      {{"-b", "fast"}, "-b takes a whole number from 50 to 10000000, not \"fast\""},
      {{"-b", "49"}, "-b takes a whole number from 50 to 10000000, not \"49\""},
      {{"-b", "10000001"}, "-b takes a whole number from 50 to 10000000, not \"10000001\""},
      {{"-b", "-4800"}, "-b takes a whole number from 50 to 10000000, not \"-4800\""},
      {{"-b", "+4800"}, "-b takes a whole number from 50 to 10000000, not \"+4800\""},
      {{"-b", "4800x"}, "-b takes a whole number from 50 to 10000000, not \"4800x\""},
      {{"-b", "99999999999999999999"},
       "-b takes a whole number from 50 to 10000000, not \"99999999999999999999\""},
      {{"-p", "65536"}, "-p takes a whole number from 0 to 65535, not \"65536\""},
      {{"-i", "86400001"}, "-i takes a whole number from 0 to 86400000, not \"86400001\""},
      {{"-f", ""}, "-f needs a file name"},
      {{"-kv"}, "-k takes no value"},
      {{"-x"}, "unknown argument \"-x\""},
      {{"-"}, "unknown argument \"-\""},
      {{"CAPTURE.KSS"}, "unknown argument \"CAPTURE.KSS\""},
  };
  for (const Case& c : cases) {
    Options options;
    std::string error;
    EXPECT_EQ(ParseOptions(c.arguments, &options, &error), -1) << c.error;
    EXPECT_EQ(error, c.error);
  }
}

TEST(UsageText, NamesEveryOptionAndCommandWithinEightyColumns) {
  const std::string usage = UsageText();
  // The blank after each name shows that the help column starts clear of it.
  for (const char* option :
       {"-b RATE", "-i MS", "-t SECONDS", "-p PORT", "-f CAPTURE", "-o FILE", "-k", "-v", "-h"})
    EXPECT_NE(usage.find(std::string("  ") + option + " "), std::string::npos) << option;
  // This fixes the order of the commands, and it matches only while wrapping leaves the whole list
  // on one line.
  EXPECT_NE(usage.find("KISS ON, KISS OFF, KISS, RESTART, RESET"), std::string::npos);
  std::istringstream lines(usage);
  // getline drops the LF, so 79 counts the visible characters alone.
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
}

}  // namespace
}  // namespace tncsim
