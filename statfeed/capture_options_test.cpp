// The command line of reception's captures: --rotate, and a --capture name that must not say
// the other kind of capture than the one written.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "core/texts.h"
#include "statfeed/options.h"
#include "statfeed/options_test_support.h"

namespace statfeed {
namespace {

using testing::Parse;
using testing::Parsed;

std::string Shown(std::initializer_list<const char*> args) {
  std::string shown;
  for (const char* arg : args) shown += std::string(" ") + arg;
  return shown;
}

class CaptureOptionsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { statmon::DescrambleTextBlock(); }
};

TEST_F(CaptureOptionsTest, AcceptedCapturesAndRotation) {
  struct Case {
    std::initializer_list<const char*> args;
    bool text_log, rotate_daily;
    std::string capture;
  };
  const Case cases[] = {
      {{"--tnc", "/dev/ttyS0", "--rotate", "daily"}, false, true, ""},
      {{"--tnc", "/dev/ttyS0", "--rotate=daily", "--text-log"}, true, true, ""},
      {{"--tnc", "/dev/ttyS0"}, false, false, ""},
      // Names of their own kind, in any case.
      {{"--tnc", "/dev/ttyS0", "--capture", "a.kss"}, false, false, "a.kss"},
      {{"--tnc", "/dev/ttyS0", "--capture", "A.log", "--text-log"}, true, false, "A.log"},
      // A name of neither kind: read by the mode that writes it.
      {{"--tnc", "/dev/ttyS0", "--capture", "today.cap", "--text-log"}, true, false, "today.cap"},
      {{"--tnc", "/dev/ttyS0", "--capture", "today.cap"}, false, false, "today.cap"},
      {{"--tnc", "/dev/ttyS0", "--capture", "KSS", "--text-log"}, true, false, "KSS"},
  };
  for (const Case& c : cases) {
    const Parsed parsed = Parse(c.args);
    ASSERT_EQ(parsed.status, 0) << Shown(c.args) << ": " << parsed.error;
    EXPECT_EQ(parsed.options.tnc.text_log, c.text_log) << Shown(c.args);
    EXPECT_EQ(parsed.options.tnc.rotate_daily, c.rotate_daily) << Shown(c.args);
    EXPECT_EQ(parsed.options.tnc.capture, c.capture) << Shown(c.args);
  }
}

TEST_F(CaptureOptionsTest, RefusedCapturesAndRotation) {
  struct Case {
    std::initializer_list<const char*> args;
    std::string error;
  };
  const Case cases[] = {
      {{"--tnc", "/dev/ttyS0", "--rotate", "weekly"}, "--rotate takes daily: not 'weekly'"},
      {{"--tnc", "/dev/ttyS0", "--rotate", "DAILY"}, "--rotate takes daily: not 'DAILY'"},
      {{"--tnc", "/dev/ttyS0", "--rotate", ""}, "--rotate takes daily: not ''"},
      {{"--tnc", "/dev/ttyS0", "--rotate"}, "missing value for --rotate"},
      // A name given is one file: it cannot be a new one each day.
      {{"--tnc", "/dev/ttyS0", "--rotate", "daily", "--capture", "A.KSS"},
       "--rotate daily names each capture from the time: not with --capture"},
      {{"--capture", "A.KSS", "--tnc", "/dev/ttyS0", "--rotate", "daily", "--text-log"},
       "--rotate daily names each capture from the time: not with --capture"},
      {{"--rotate", "daily", "A.KSS"},
       "--rate, --no-setup, --capture, --text-log and --rotate go with --tnc"},
      // The name says the other kind than the one written.
      {{"--tnc", "/dev/ttyS0", "--text-log", "--capture", "A.KSS"},
       "--text-log writes a text hex log, but --capture A.KSS names a binary capture"},
      {{"--tnc", "/dev/ttyS0", "--text-log", "--capture", "caps/day.kss"},
       "--text-log writes a text hex log, but --capture caps/day.kss names a binary capture"},
      {{"--tnc", "/dev/ttyS0", "--capture", "A.LOG"},
       "--capture A.LOG names a text hex log: add --text-log, or name a binary capture"},
      {{"--tnc", "/dev/ttyS0", "--capture", "day.log.kss"},
       "--capture day.log.kss names a text hex log: add --text-log, or name a binary capture"},
  };
  for (const Case& c : cases) {
    const Parsed parsed = Parse(c.args);
    EXPECT_EQ(parsed.status, -1) << Shown(c.args);
    EXPECT_EQ(parsed.error, c.error) << Shown(c.args);
  }
}

}  // namespace
}  // namespace statfeed
