/*
 * Checks TimeText and TimeTextCache against texts written out in full. Each test first makes the
 * text block plain, since the names and the format come from it, and then sets the time zone, a
 * setting that outlasts the call. The tests that use another zone therefore set UTC again
 * afterwards.
 */
#include "core/time_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/texts.h"
#include "platform/clock.h"

namespace statmon {
namespace {

// The buffer has eight bytes beyond kTimeTextSize, all filled with '#', so a write past the
// terminating zero at index 24 shows as a changed byte at index 25.
std::string TimeTextOf(int64_t seconds) {
  char text[kTimeTextSize + 8];
  std::memset(text, '#', sizeof text);
  TimeText(seconds, text);
  EXPECT_EQ(text[kTimeTextLength], '\0');
  EXPECT_EQ(text[kTimeTextSize], '#') << "written past the time text";
  return text;
}

TEST(TimeText, TwentyFourCharactersOfDayMonthDateTimeAndYear) {
  DescrambleTextBlock();
  ASSERT_EQ(platform::SetTimeZone("TZ=UTC0"), 0);
  struct Case {
    int64_t seconds;
    const char* text;
  };
  const Case cases[] = {
      {0, "Thu Jan 01 00:00:00 1970"},
      {1483607220, "Thu Jan 05 09:07:00 2017"},
      {1456790399, "Mon Feb 29 23:59:59 2016"},  // leap day, last second
      {978264000, "Sun Dec 31 12:00:00 2000"},
      {1700000000, "Tue Nov 14 22:13:20 2023"},
      // The ends of a signed 32-bit time stamp.
      {-1, "Wed Dec 31 23:59:59 1969"},
      {2147483647, "Tue Jan 19 03:14:07 2038"},
      {-2147483648LL, "Fri Dec 13 20:45:52 1901"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TimeTextOf(c.seconds), c.text) << c.seconds;
    // Checks the table itself: an expected text must have the full fixed length.
    EXPECT_EQ(std::strlen(c.text), static_cast<size_t>(kTimeTextLength));
  }
}

TEST(TimeText, IsLocalTimeInTheZoneLastSet) {
  DescrambleTextBlock();
  // EST5 is five hours behind UTC, so second 0 falls at 19:00 on the day before.
  ASSERT_EQ(platform::SetTimeZone("TZ=EST5"), 0);
  const std::string eastern = TimeTextOf(0);
  ASSERT_EQ(platform::SetTimeZone("TZ=UTC0"), 0);
  EXPECT_EQ(eastern, "Wed Dec 31 19:00:00 1969");
}

TEST(TimeText, FarYearsAreCutNotOverflowed) {
  DescrambleTextBlock();
  ASSERT_EQ(platform::SetTimeZone("TZ=UTC0"), 0);
  // The whole text would end in 10000; the cut after 24 characters takes the last zero, so the
  // year reads 1000.
  EXPECT_EQ(TimeTextOf(253402300800LL), "Sat Jan 01 00:00:00 1000");  // year 10000, cut
}

// A run of time stamps, in and across minutes, forward and back: each text as TimeText makes it.
TEST(TimeTextCache, EachSecondAsTimeTextHasIt) {
  DescrambleTextBlock();
  struct Case {
    const char* zone;
    std::vector<std::pair<int64_t, const char*>> texts;
  };
  const Case cases[] = {
      {"TZ=UTC0",
       {{0, "Thu Jan 01 00:00:00 1970"},
        {0, "Thu Jan 01 00:00:00 1970"},
        {9, "Thu Jan 01 00:00:09 1970"},
        {59, "Thu Jan 01 00:00:59 1970"},
        {60, "Thu Jan 01 00:01:00 1970"},
        {1483607279, "Thu Jan 05 09:07:59 2017"},
        {1483607220, "Thu Jan 05 09:07:00 2017"},
        {-1, "Wed Dec 31 23:59:59 1969"},
        {-60, "Wed Dec 31 23:59:00 1969"},
        {-61, "Wed Dec 31 23:58:59 1969"}}},
      // An offset of no whole number of minutes: local minutes do not start at :00 UTC.
      {"TZ=XYZ-0:00:30",
       {{0, "Thu Jan 01 00:00:30 1970"},
        {29, "Thu Jan 01 00:00:59 1970"},
        {30, "Thu Jan 01 00:01:00 1970"},
        {59, "Thu Jan 01 00:01:29 1970"}}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(platform::SetTimeZone(c.zone), 0);
    // A fresh cache for each zone: the cache does not record the zone its text and digit positions
    // were made in.
    TimeTextCache cache;
    for (const auto& [seconds, text] : c.texts)
      EXPECT_STREQ(cache.Of(seconds), text) << c.zone << " " << seconds;
  }
  ASSERT_EQ(platform::SetTimeZone("TZ=UTC0"), 0);
}

}  // namespace
}  // namespace statmon
