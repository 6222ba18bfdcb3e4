/*
 * Checks the judging of write answers with tables of inputs and expected results, one loop per
 * table. No server or real clock is involved: answers are built in place and the time is a
 * constant. The label streamed into each expectation tells which row failed.
 */
#include "statfeed/influx_response.h"

#include <gtest/gtest.h>

namespace statfeed {
namespace {

// The date rows below are chosen around this moment, so their waits come out the same on every
// run.
constexpr int64_t kNow = 1483607220;  // Thu, 05 Jan 2017 09:07:00 GMT

// The rows cover each outcome, with JSON in both the "error" and the "message" form and one plain
// text body whose line end must go. The 500 row needs the x delimiter, as its text contains )" and
// would end a plain raw string early.
TEST(JudgeWrite, EachStatusEndsTheBatchAsItShould) {
  struct Case {
    long status;
    const char* body;
    WriteOutcome outcome;
    const char* message;
  } cases[] = {
      {204, "", WriteOutcome::kAccepted, ""},
      {400, R"({"error":"partial write: field type conflict dropped=3"})", WriteOutcome::kRefused,
       "partial write: field type conflict dropped=3"},
      {422, R"({"code":"unprocessable entity","message":"points beyond retention"})",
       WriteOutcome::kRefused, "points beyond retention"},
      {413, R"({"error":"Request Entity Too Large"})", WriteOutcome::kSplit,
       "Request Entity Too Large"},
      {0, "", WriteOutcome::kRetry, ""},
      {408, "", WriteOutcome::kRetry, ""},
      {429, R"({"code":"too many requests","message":"slow down"})", WriteOutcome::kRetry,
       "slow down"},
      {500, R"x({"error":"engine: cache-max-memory-size exceeded: (172/100)"})x",
       WriteOutcome::kRetry, "engine: cache-max-memory-size exceeded: (172/100)"},
      {503, "Service Unavailable\n", WriteOutcome::kRetry, "Service Unavailable"},
      {404, R"({"error":"database not found: \"nope\""})", WriteOutcome::kFatal,
       "database not found: \"nope\""},
      {401, R"({"code":"unauthorized","message":"unauthorized access"})", WriteOutcome::kFatal,
       "unauthorized access"},
      {403, R"({"error":"user is not authorized to write to database \"t\""})",
       WriteOutcome::kFatal, "user is not authorized to write to database \"t\""},
  };
  for (const Case& c : cases) {
    // The header and Retry-After are empty, so the message can come only from the body and the
    // wait must stay -1.
    const WriteVerdict verdict = JudgeWrite({c.status, c.body, "", ""}, kNow);
    EXPECT_EQ(verdict.outcome, c.outcome) << c.status;
    EXPECT_EQ(verdict.message, c.message) << c.status;
    EXPECT_EQ(verdict.retry_after_ms, -1) << c.status;
  }
}

TEST(JudgeWrite, TheErrorHeaderWhenTheBodySaysNothingAndNoControlBytes) {
  // An empty body is not JSON, so the header is used.
  EXPECT_EQ(JudgeWrite({500, "", "timeout", ""}, kNow).message, "timeout");
  // The escape byte becomes '?', while the closing "\r\n" is trimmed and leaves no '?' behind.
  EXPECT_EQ(JudgeWrite({502, "bad\x1b[2Jgateway\r\n", "", ""}, kNow).message, "bad?[2Jgateway");
}

// Against kNow, 09:07:30 is 30 seconds ahead and gives 30000, and 09:06:00 is a minute past and
// gives 0. "-1" is a whole number but negative, and "soon" is neither form. The long number fits
// in 64 bits, so it tests the cap and not a parse error.
TEST(RetryAfter, SecondsOrADate) {
  struct Case {
    const char* value;
    int64_t ms;
  } cases[] = {{"3", 3000},
               {" 120 ", 120000},
               {"0", 0},
               {"Thu, 05 Jan 2017 09:07:30 GMT", 30000},
               {"Thu, 05 Jan 2017 09:06:00 GMT", 0},  // already past
               {"-1", -1},
               {"soon", -1},
               {"1.5", -1},
               {"99999999999999999", (int64_t{1} << 32) * 1000}};  // far off, and no overflow
  for (const Case& c : cases) EXPECT_EQ(RetryAfterMillis(c.value, kNow), c.ms) << c.value;
  // The same parsing reached through JudgeWrite, to see that the wait arrives in the verdict.
  EXPECT_EQ(JudgeWrite({429, "", "", "2"}, kNow).retry_after_ms, 2000);
}

TEST(Backoff, DoublesUpToTheCap) {
  // The sixth wait would be 3200 and is the first one the cap cuts.
  const int64_t expected[] = {100, 200, 400, 800, 1600, 2000, 2000};
  for (int attempt = 1; attempt <= 7; ++attempt)
    EXPECT_EQ(BackoffMillis(attempt, 100, 2000), expected[attempt - 1]) << attempt;
  // 999 doublings would overflow; the loop has to stop after five.
  EXPECT_EQ(BackoffMillis(1000, 100, 2000), 2000);
}

// Line starts of this body: 0, 38, 76, 112, 147.
constexpr std::string_view kBody =
    "telemetry,ch=0 value=1,raw=1i,limit=\"\n"   // 0
    "telemetry,ch=1 value=2,raw=2i,limit=\"\n"   // 38
    "bulletin,line=upper text=\"value=\" 5\n"    // 76
    "calibration received=1i,local=1i 5\n"       // 112
    "telemetry,ch=2 value=3,raw=3i,limit=\"\n";  // 147

// The bulletin line carries "value=" inside its text, yet the type conflict must not pick it, as
// its measurement differs. The parse errors quote the later line first, and the offsets are still
// expected in ascending order. A dropped of 0 must stay distinct from -1, which means no count was
// given.
TEST(RefusedLines, TheLinesTheMessageNamesOrAllOfThem) {
  // The expected offsets below rest on these three, so a changed kBody stops the test here and not
  // in confusing mismatches later.
  ASSERT_EQ(kBody.find("bulletin"), 76u);
  ASSERT_EQ(kBody.find("calibration"), 112u);
  ASSERT_EQ(kBody.rfind("telemetry"), 147u);
  struct Case {
    const char* what;
    std::string message;
    std::vector<size_t> lines;
    bool named;
    int64_t dropped;
  } cases[] = {
      {"a field type conflict: every line of that measurement with that field",
       "partial write: field type conflict: input field \"value\" on measurement \"telemetry\" is "
       "type float, already exists as type integer dropped=3",
       {0, 38, 147},
       true,
       3},
      {"lines it could not parse, quoted",
       "partial write: unable to parse 'calibration received=1i,local=1i 5': bad timestamp\n"
       "unable to parse 'telemetry,ch=1 value=2,raw=2i,limit=\"': invalid field format dropped=0",
       {38, 112},
       true,
       0},
      {"refused whole: nothing stored", "field type conflict", {0, 38, 76, 112, 147}, true, -1},
      {"partial, but which it does not say",
       "partial write: points beyond retention policy dropped=2",
       {},
       false,
       2},
  };
  for (const Case& c : cases) {
    const Refusal refusal = RefusedLines(c.message, kBody);
    EXPECT_EQ(refusal.lines, c.lines) << c.what;
    EXPECT_EQ(refusal.named, c.named) << c.what;
    EXPECT_EQ(refusal.dropped, c.dropped) << c.what;
  }
}

}  // namespace
}  // namespace statfeed
