/*
 * Runs whole command lines through ParseOptions and compares what comes back: the status, the
 * message and the filled Options. Most tests keep their command lines in a table and loop over it,
 * so a new case is usually one more row. Accepted lines are checked for status first, since the
 * fields mean little after a refusal; refused ones are matched by a part of the message, which
 * leaves the rest of the wording free. Tests of TNC devices also set and clear environment
 * variables, because the parser looks up a port's device there.
 */
#include "statfeed/options.h"
#include "statfeed/options_test_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace statfeed {
namespace {

using testing::Parse;
using testing::Parsed;

// Options starts with an empty outputs list, so the one entry expected here is added by the parser
// when neither --out nor another output is given. The two table names must stay unset, which
// differs from set and empty.
TEST(OptionsTest, WithoutOutputsTheLineProtocolGoesToStandardOutput) {
  const Parsed parsed = Parse({"A.KSS", "logs"});
  ASSERT_EQ(parsed.status, 0) << parsed.error;
  ASSERT_EQ(parsed.options.outputs.size(), 1u);
  EXPECT_EQ(parsed.options.outputs[0].format, OutputFormat::kLine);
  EXPECT_EQ(parsed.options.outputs[0].path, "-");
  EXPECT_EQ(parsed.options.sources, (std::vector<std::string>{"A.KSS", "logs"}));
  EXPECT_FALSE(parsed.options.influx);
  EXPECT_FALSE(parsed.options.follow);
  EXPECT_EQ(parsed.options.tables_dir, ".");
  EXPECT_FALSE(parsed.options.equations_name.has_value());
  EXPECT_FALSE(parsed.options.limits_name.has_value());
  EXPECT_EQ(parsed.options.separator, ',');
}

TEST(OptionsTest, OutputsInTheOrderGiven) {
  // Both spellings of a long option are mixed, and a format without '=' and a path means standard
  // output. Just one of the three goes there, as two would be refused.
  const Parsed parsed = Parse({"--out", "csv=a.csv", "--out=jsonl", "--out", "line=b.lp", "X"});
  ASSERT_EQ(parsed.status, 0) << parsed.error;
  ASSERT_EQ(parsed.options.outputs.size(), 3u);
  EXPECT_EQ(parsed.options.outputs[0].format, OutputFormat::kCsv);
  EXPECT_EQ(parsed.options.outputs[0].path, "a.csv");
  EXPECT_EQ(parsed.options.outputs[1].format, OutputFormat::kJsonl);
  EXPECT_EQ(parsed.options.outputs[1].path, "-");
  EXPECT_EQ(parsed.options.outputs[2].format, OutputFormat::kLine);
  EXPECT_EQ(parsed.options.outputs[2].path, "b.lp");
}

TEST(OptionsTest, TheMonitorsLettersForTablesAndSeparator) {
  struct Case {
    std::initializer_list<const char*> args;
    std::optional<std::string> equations, limits;
    char separator;
  };
  // -E and -B take their value from the same word only: in {"-B", "X"} the limits name becomes
  // empty and X stays a source. -S does take the next word, as the tab shows. Unset and empty
  // names are told apart, so std::nullopt and "" are not interchangeable in these rows.
  const Case cases[] = {
      {{"-EMY.DAT", "X"}, "MY.DAT", std::nullopt, ','},
      {{"-B", "X"}, std::nullopt, "", ','},  // -B alone: no limits file
      {{"-Blim.dat", "-E", "X"}, "", "lim.dat", ','},
      {{"-S;", "X"}, std::nullopt, std::nullopt, ';'},
      {{"-S", "\t", "X"}, std::nullopt, std::nullopt, '\t'},
      {{"-EA", "-EB", "X"}, "B", std::nullopt, ','},  // the later one holds
  };
  for (const Case& c : cases) {
    const Parsed parsed = Parse(c.args);
    ASSERT_EQ(parsed.status, 0) << parsed.error;
    EXPECT_EQ(parsed.options.equations_name, c.equations);
    EXPECT_EQ(parsed.options.limits_name, c.limits);
    EXPECT_EQ(parsed.options.separator, c.separator);
    EXPECT_EQ(parsed.options.sources, (std::vector<std::string>{"X"}));
  }
}

TEST(OptionsTest, InfluxTargetsOfBothVersions) {
  // The API version is not given as such: --database leads to 1, --org with --bucket to 2. The
  // second command line also names a file, which is kept beside the database.
  Parsed v1 = Parse(
      {"--influx", "http://127.0.0.1:8086", "--database", "tm", "--retention-policy", "week", "X"});
  ASSERT_EQ(v1.status, 0) << v1.error;
  EXPECT_TRUE(v1.options.influx);
  EXPECT_EQ(v1.options.target.api, 1);
  EXPECT_EQ(v1.options.target.database, "tm");
  EXPECT_EQ(v1.options.target.retention_policy, "week");
  EXPECT_TRUE(v1.options.outputs.empty());  // the database is the output

  Parsed v2 = Parse({"--influx=https://db.example:8086", "--org", "club", "--bucket", "sat",
                     "--credentials", "/etc/statfeed.cred", "--out", "csv=x.csv", "X"});
  ASSERT_EQ(v2.status, 0) << v2.error;
  EXPECT_EQ(v2.options.target.api, 2);
  EXPECT_EQ(v2.options.target.org, "club");
  EXPECT_EQ(v2.options.target.bucket, "sat");
  EXPECT_EQ(v2.options.credentials_file, "/etc/statfeed.cred");
  EXPECT_EQ(v2.options.outputs.size(), 1u);
}

// None of these lines names a capture, which a run would be refused for, so the parser must settle
// on the action before it checks the sources.
TEST(OptionsTest, HelpAndVersionNeedNothingElse) {
  EXPECT_EQ(Parse({"--help"}).options.action, Options::Action::kHelp);
  EXPECT_EQ(Parse({"-h"}).options.action, Options::Action::kHelp);
  const Parsed version = Parse({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.options.action, Options::Action::kVersion);
}

TEST(OptionsTest, RefusedCommandLines) {
  struct Case {
    std::initializer_list<const char*> args;
    const char* says;  // a part of the message
  };
  // Some rows differ from an accepted line by very little. "csv" alone means standard output, but
  // "csv=" names an empty file. Two outputs may not share a target, be it standard output or one
  // file, even in different formats. "\xC3" is the first byte of a two-byte UTF-8 character with
  // the second missing. --tables comes last so that no word is left for its value.
  const Case cases[] = {
      {{}, "no capture"},
      {{"--out", "xml", "X"}, "line, jsonl or csv"},
      {{"--out", "csv=", "X"}, "names no file"},
      {{"--out", "line", "--out", "jsonl", "X"}, "standard output"},
      {{"--out", "line=a", "--out", "csv=a", "X"}, "two --out write to a"},
      {{"--database", "tm", "X"}, "go with --influx"},
      {{"--influx", "http://h:8086", "--database", "d", "--org", "o", "X"}, "not both"},
      {{"--influx", "http://h:8086", "X"}, "database"},
      {{"--influx", "ftp://h", "--database", "d", "X"}, "http"},
      {{"-S;;", "X"}, "exactly one character"},
      {{"--station", "A\nB", "X"}, "printable"},
      {{"--station", "\xC3", "X"}, "printable"},
      {{"--bogus", "X"}, "unknown option --bogus"},
      {{"-Q", "X"}, "unknown option -Q"},
      {{"X", "--tables"}, "missing value"},
  };
  for (const Case& c : cases) {
    const Parsed parsed = Parse(c.args);
    EXPECT_EQ(parsed.status, -1) << c.says;
    EXPECT_NE(parsed.error.find(c.says), std::string::npos) << parsed.error;
  }
}

TEST(OptionsTest, AStationInUtf8IsTaken) {
  // The literal is broken after \xB8 because a hex escape runs on for as long as hex digits
  // follow, and the 'b' and 'e' of the next part are such digits.
  const Parsed parsed = Parse({"--station",
                               "K\xC3\xB8"
                               "benhavn",
                               "X"});
  ASSERT_EQ(parsed.status, 0) << parsed.error;
  EXPECT_EQ(parsed.options.station,
            "K\xC3\xB8"
            "benhavn");
}

// A bare port listens on the loopback address; reaching the view from other machines takes an
// explicit address such as 0.0.0.0.
TEST(OptionsTest, TheWebViewListensOnThisMachineUnlessAnAddressIsNamed) {
  const struct {
    const char* value;
    const char* address;
    int port;
  } cases[] = {{"8080", "127.0.0.1", 8080},
               {"127.0.0.1:8080", "127.0.0.1", 8080},
               {"0.0.0.0:80", "0.0.0.0", 80}};
  for (const auto& c : cases) {
    const Parsed parsed = Parse({"--http", c.value, "logs"});
    ASSERT_EQ(parsed.status, 0) << c.value << parsed.error;
    EXPECT_EQ(parsed.options.http_address, c.address) << c.value;
    EXPECT_EQ(parsed.options.http_port, c.port) << c.value;
    // The view is an output of its own: no line protocol on standard output beside it.
    EXPECT_TRUE(parsed.options.outputs.empty()) << c.value;
  }
  EXPECT_EQ(Parse({"logs"}).options.http_port, -1);
  // The port is valid here, so it is the host name that is refused: the option takes a numeric
  // address.
  const Parsed bad = Parse({"--http", "station.example:80", "logs"});
  EXPECT_EQ(bad.status, -1);
  EXPECT_NE(bad.error.find("--http"), std::string::npos) << bad.error;
}

TEST(OptionsTest, TncDevicesRatesAndCapturesAsTheMonitorNamesThem) {
  ::setenv("STATMON_COM3", "tcp:tnc:8001", 1);
  ::unsetenv("STATMON_COM2");
  struct Case {
    std::initializer_list<const char*> args;
    std::string device;
    int port, rate;
    bool setup, text_log;
    std::string capture;
  };
  // A port number is looked up in its variable: 3 gives tcp:tnc:8001. Without the variable, port 2
  // falls back to /dev/ttyS1, one lower than its number. 5 lies outside 1 to 4, so it is taken as
  // a device name and the port stays 1. The rates include both ends of the range, 300 and 115200,
  // and -R is tried with its value attached and apart.
  const Case cases[] = {
      {{"--tnc", "/dev/ttyUSB0"}, "/dev/ttyUSB0", 1, 4800, true, false, ""},
      {{"--tnc", "tcp:localhost:8001", "-R", "9600"}, "tcp:localhost:8001", 1, 9600, true, false,
       ""},
      {{"--tnc=3", "--rate", "7200", "-K"}, "tcp:tnc:8001", 3, 7200, false, false, ""},
      {{"--tnc", "COM2", "-R115200", "--no-setup"}, "/dev/ttyS1", 2, 115200, false, false, ""},
      {{"--tnc", "5", "--capture", "A.LOG", "--text-log"}, "5", 1, 4800, true, true, "A.LOG"},
      {{"--tnc", "/dev/pts/4", "--rate", "300"}, "/dev/pts/4", 1, 300, true, false, ""},
  };
  for (const Case& c : cases) {
    const Parsed parsed = Parse(c.args);
    // Names the case in a failure by its first two words, so every row needs at least two.
    const std::string shown = *c.args.begin() + std::string(" ") + c.args.begin()[1];
    ASSERT_EQ(parsed.status, 0) << shown << ": " << parsed.error;
    const TncOptions& tnc = parsed.options.tnc;
    EXPECT_EQ(tnc.device, c.device) << shown;
    EXPECT_EQ(tnc.port, c.port) << shown;
    EXPECT_EQ(tnc.rate, c.rate) << shown;
    EXPECT_EQ(tnc.setup, c.setup) << shown;
    EXPECT_EQ(tnc.text_log, c.text_log) << shown;
    EXPECT_EQ(tnc.capture, c.capture) << shown;
    // The capture it writes is what the feed reads, and follows.
    EXPECT_TRUE(parsed.options.sources.empty()) << shown;
    // No row gives --follow; --tnc switches it on.
    EXPECT_TRUE(parsed.options.follow) << shown;
  }
  ::unsetenv("STATMON_COM3");
}

TEST(OptionsTest, RefusedTncCommandLines) {
  struct Case {
    std::initializer_list<const char*> args;
    const char* says;
  };
  // 299 and 115201 lie just outside the accepted rates, and '96OO' ends in letters, not zeros. The
  // rows without --tnc do name a capture, so that they are refused for the stray TNC option and
  // not for having nothing to read.
  const Case cases[] = {
      {{"--tnc", "/dev/ttyS0", "A.KSS"}, "no capture or directory besides"},
      {{"--tnc", ""}, "names no device"},
      {{"--tnc", "/dev/ttyS0", "-R", "299"}, "300 to 115200"},
      {{"--tnc", "/dev/ttyS0", "-R", "115201"}, "300 to 115200"},
      {{"--tnc", "/dev/ttyS0", "--rate", "96OO"}, "not '96OO'"},
      {{"--tnc", "/dev/ttyS0", "--rate", ""}, "300 to 115200"},
      {{"--text-log", "A.KSS"}, "go with --tnc"},
      {{"--capture", "B.KSS", "A.KSS"}, "go with --tnc"},
      {{"-K", "A.KSS"}, "go with --tnc"},
      {{"-R", "9600", "A.KSS"}, "go with --tnc"},
  };
  for (const Case& c : cases) {
    const Parsed parsed = Parse(c.args);
    const std::string shown = *c.args.begin() + std::string(" ") + c.args.begin()[1];
    EXPECT_EQ(parsed.status, -1) << shown;
    EXPECT_NE(parsed.error.find(c.says), std::string::npos) << shown << ": " << parsed.error;
  }
}

}  // namespace
}  // namespace statfeed
