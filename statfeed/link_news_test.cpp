/*
 * Checks the way from reception's thread to the link's health: LinkNews collects, LinkFeed passes
 * it on with the next frame or Tick, and the lines told show the order and the counts.
 */
#include "statfeed/link_news.h"

#include <gtest/gtest.h>

#include <thread>

#include "statfeed/event_test_support.h"

namespace statfeed {
namespace {

using testing::FakeClock;

// The members are built in this order, and health and feed keep pointers to the ones before them;
// the clock's lambda keeps this. A Watched must therefore stay where it was made.
struct Watched {
  FakeClock clock;
  testing::EventAndLinkLines told;
  LinkHealth health{{std::chrono::seconds(10), std::chrono::seconds(30), "tcp:tnc:8001"},
                    &told,
                    [] {
                      return SourcePosition{1, 20};
                    },
                    [this] { return clock(); }};
  LinkNews news;
  LinkFeed feed{&health, &news};
};

TEST(LinkNewsTest, WhatReceptionSawComesBeforeTheFrameAfterIt) {
  Watched watched;
  watched.news.DeviceBack();  // the first opening
  std::thread reception([&news = watched.news] {
    news.BytesReceived(40);
    news.DeviceLost();
    news.DeviceBack();
    news.BytesReceived(12);
  });
  // Joining first makes the outcome certain: all the news is waiting before the feed looks.
  reception.join();
  watched.clock.seconds = 5;
  // The values are headed, telemetry and rejected. Both device events carry second 5, when the
  // feed passed them on, and the bytes arrive as one sum, 40 + 12 = 52.
  EXPECT_EQ(watched.feed.Frame({true, true, false}), 0);
  watched.clock.seconds = 10;
  EXPECT_EQ(watched.feed.Tick(), 0);
  EXPECT_EQ(watched.told.lines,
            (std::vector<std::string>{
                "2027-01-15T08:00:05Z  DEVICE LOST  tcp:tnc:8001",
                "2027-01-15T08:00:05Z  DEVICE BACK  tcp:tnc:8001",
                "link bytes=52i,frames=1i,bad_header=0i,unknown_type=0i,telemetry=1i,"
                "since_frame=5i,since_telemetry=5i,reconnects=1i,device=\"up\" "
                "1800000010000000000\n",
            }));
}

TEST(LinkNewsTest, EachFrameIsCountedByWhatTheFeedSawOfIt) {
  struct Case {
    LinkObserver::Seen seen;
    int64_t frames, telemetry, bad_header, unknown_type;
  } cases[] = {
      {{true, true, false}, 1, 1, 0, 0},   // telemetry
      {{true, false, false}, 1, 0, 0, 0},  // a bulletin line, say
      {{false, false, true}, 0, 0, 1, 0},  // no header
      {{true, false, true}, 0, 0, 0, 1},   // a type the station does not send
      {{true, true, true}, 0, 0, 0, 1},    // telemetry cut short
  };
  for (const Case& c : cases) {
    // Each case starts from zero counts with its own Watched.
    Watched watched;
    EXPECT_EQ(watched.feed.Frame(c.seen), 0);
    const LinkCounts counts = watched.health.Counts();
    EXPECT_EQ(counts.frames, c.frames);
    EXPECT_EQ(counts.telemetry, c.telemetry);
    EXPECT_EQ(counts.bad_header, c.bad_header);
    EXPECT_EQ(counts.unknown_type, c.unknown_type);
  }
}

}  // namespace
}  // namespace statfeed
