/*
 * Feeds a WebModel by hand through its sink methods and checks the copies that Live and History
 * hand back. Most tests define channels with TablesChanged first, because readings and histories
 * are looked up by channel, then send frames, events or bulletins and compare the copy. Small caps
 * stand in for long runs, so that dropping and thinning show after a few calls. Only the last test
 * uses a second thread, to show that a change ends a wait.
 */
#include "statfeed/web/web_model.h"

#include <gtest/gtest.h>

#include <thread>

#include "statfeed/test_support.h"

namespace statfeed {
namespace {

using testing::MakeChannel;

// The unit is the character the station sends, and 0 stands for no unit: the first test expects
// "V" for one channel and an empty text for the other. Both limits at 0 go with readings marked
// kNone.
Channel Limited(uint8_t number, std::string_view name, uint8_t unit, float low, float high) {
  Channel channel = MakeChannel(number, name, unit);
  channel.step = 0.5f;  // one decimal on the screen
  channel.low_limit = low;
  channel.high_limit = high;
  return channel;
}

// Readings point into this array instead of holding a copy of the channel, so a Station must
// outlive each call that is given one of its readings.
struct Station {
  Channel channels[2] = {Limited(0, "BATT A VOLTS   ", 'V', 10, 20), Limited(1, "RX AGC", 0, 0, 0)};
};

// A clock the test moves by hand.
struct HandClock {
  // The function made by Clock reads this field through a pointer to the HandClock. Setting now
  // therefore moves the model's time at once, and the HandClock must stay in place for as long as
  // the model may ask for the time.
  double now = 100;
  WebClock Clock() {
    return [this] { return now; };
  }
};

TEST(WebModel, KeepsTheLatestReadingOfEachChannel) {
  Station station;
  HandClock clock;
  WebModel model({}, clock.Clock());
  model.TablesChanged(station.channels, 2);
  const Reading first[] = {{&station.channels[0], 42, LimitState::kAbove, 21},
                           {&station.channels[1], 5, LimitState::kNone, 2.5f}};
  model.Telemetry(1000, first, 2, {});
  // Three seconds pass between the frames. A reading taken from the second frame must carry
  // arrival 103, one left over from the first must keep 100.
  clock.now = 103;
  // Leaves out channel 1 on purpose, so that the checks below can tell a kept reading from a
  // refreshed one.
  const Reading second[] = {{&station.channels[0], 45, LimitState::kFarAbove, 22.5f}};
  model.Telemetry(1001, second, 1, {});
  const LiveView live = model.Live();
  ASSERT_EQ(live.channels.size(), 2u);
  const ChannelView& batt = live.channels[0];
  EXPECT_EQ(batt.name, "BATT A VOLTS");  // trailing blanks gone
  EXPECT_EQ(batt.unit, "V");
  EXPECT_EQ(batt.value_text, "22.5");
  EXPECT_EQ(batt.raw, 45);
  EXPECT_EQ(batt.limit, LimitState::kFarAbove);
  EXPECT_EQ(batt.stamp, 1001);
  EXPECT_EQ(batt.arrived, 103);
  EXPECT_EQ(batt.low_limit, 10);
  EXPECT_EQ(batt.high_limit, 20);
  // A channel the frame did not carry keeps its last value, as on the monitor's screen.
  const ChannelView& agc = live.channels[1];
  EXPECT_EQ(agc.unit, "");
  EXPECT_EQ(agc.value_text, "2.5");
  EXPECT_EQ(agc.stamp, 1000);
  EXPECT_EQ(agc.arrived, 100);
  EXPECT_EQ(live.stamp, 1001);
  EXPECT_EQ(live.arrived, 103);
  // Now is taken when the copy is made, so a reader can work out an age from it: 103 - 100 = 3
  // seconds for channel 1.
  EXPECT_EQ(live.now, 103);
}

TEST(WebModel, KeepsTheStationsEventsAsTheEventsFileWritesThem) {
  Station station;
  WebModelSettings settings;
  // Four events go in below, so the cap of three pushes out the first of them, the limit event.
  settings.event_cap = 3;
  WebModel model(settings);
  model.TablesChanged(station.channels, 2);
  StationEvent above;
  above.kind = EventKind::kLimit;
  above.stamp = 1483607220;  // 5 January 2017, 09:07:00 UTC
  above.reading = {&station.channels[0], 42, LimitState::kAbove, 21};
  above.was = LimitState::kNormal;
  above.edge = LimitEdge::kHigh;
  StationEvent stale;
  stale.kind = EventKind::kStale;
  // 130 seconds after the limit event's stamp, hence 09:09:10 in the expected line. The text takes
  // its "130 s" from quiet_seconds, which is set apart from the stamp.
  stale.stamp = 1483607350;
  stale.quiet_seconds = 130;
  StationEvent lost;
  lost.kind = EventKind::kDeviceLost;
  lost.stamp = 1483607351;
  lost.device = "/dev/ttyUSB0";
  // Copied from the loss, so the device name comes along and only the kind and the stamp need
  // changing.
  StationEvent back = lost;
  back.kind = EventKind::kDeviceBack;
  back.stamp = 1483607360;

  model.Event(above, {});
  model.Event(stale, {});
  model.Event(lost, {});
  // Checked between the two device events, since the return that follows sets the flag up again.
  EXPECT_FALSE(model.Live().device_up);
  model.Event(back, {});
  const LiveView live = model.Live();
  EXPECT_TRUE(live.device_up);
  ASSERT_EQ(live.events.size(), 3u);  // the cap: the oldest went
  EXPECT_EQ(live.events[0].kind, EventKind::kStale);
  EXPECT_EQ(live.events[0].channel, -1);
  EXPECT_EQ(live.events[0].text, "2017-01-05T09:09:10Z  STALE  no telemetry for 130 s");
  EXPECT_EQ(live.events[1].text, "2017-01-05T09:09:11Z  DEVICE LOST  /dev/ttyUSB0");
  EXPECT_EQ(live.events[2].stamp, 1483607360);

  // A second model with the default cap, because the first has already dropped the limit event
  // whose channel and text are checked here.
  WebModel other;
  other.TablesChanged(station.channels, 2);
  other.Event(above, {});
  ASSERT_EQ(other.Live().events.size(), 1u);
  EXPECT_EQ(other.Live().events[0].channel, 0);
  EXPECT_EQ(other.Live().events[0].text,
            "2017-01-05T09:07:00Z  0 BATT A VOLTS = 21 V  ABOVE high limit 20 (was normal)");
  // The link's counts say whether the device is up, too.
  LinkCounts down;
  down.device_up = false;
  other.Link(down, {});
  EXPECT_FALSE(other.Live().device_up);
}

TEST(WebModel, AFullHistoryThinsItsOlderHalf) {
  Station station;
  WebModelSettings settings;
  // The stamps expected below fit stretches of two points: 1 2 and 3 4 are the two oldest, and
  // taking every second point of the four leaves 1 3.
  settings.history_cap = 8;
  WebModel model(settings);
  model.TablesChanged(station.channels, 1);
  for (int stamp = 1; stamp <= 9; ++stamp) {
    const Reading reading{&station.channels[0], 0, LimitState::kNormal, stamp * 10.0f};
    model.Telemetry(stamp, &reading, 1, {});
  }
  // Eight points fill it; the ninth thins 1 2 3 4 to 1 3 and keeps 5 to 8 whole.
  std::vector<int64_t> stamps;
  for (const HistoryPoint& point : model.History(0).points) stamps.push_back(point.stamp);
  EXPECT_EQ(stamps, (std::vector<int64_t>{1, 3, 5, 6, 7, 8, 9}));
  // However long the run, the history stays within the cap.
  for (int stamp = 10; stamp < 1000; ++stamp) {
    const Reading reading{&station.channels[0], 0, LimitState::kNormal, 1};
    model.Telemetry(stamp, &reading, 1, {});
  }
  // By now 999 points have gone in. Each merge keeps the first point of the pair it joins, which
  // is why stamp 1 is still there however often the oldest part was halved.
  const ChannelHistory history = model.History(0);
  EXPECT_LE(history.points.size(), 8u);
  EXPECT_EQ(history.points.front().stamp, 1);  // the start of the run stays on view
  EXPECT_EQ(history.points.back().stamp, 999);
}

TEST(WebModel, TheRecentPartOfAFullHistoryStaysWhole) {
  Station station;
  WebModelSettings settings;
  settings.history_cap = 400;  // stretches of 100 points
  WebModel model(settings);
  model.TablesChanged(station.channels, 1);
  // Five times the cap, so merges happen many times over and older stretches are halved again and
  // again.
  for (int stamp = 1; stamp <= 2000; ++stamp) {
    const Reading reading{&station.channels[0], 0, LimitState::kNormal, 1};
    model.Telemetry(stamp, &reading, 1, {});
  }
  const std::vector<HistoryPoint> points = model.History(0).points;
  ASSERT_LE(points.size(), 400u);
  ASSERT_GE(points.size(), 300u);  // a merge frees one stretch: never more is lost
  EXPECT_EQ(points.front().stamp, 1);
  // Strictly rising stamps show that joining the stretches neither repeats a point nor puts one
  // out of order.
  for (size_t i = 1; i < points.size(); ++i) ASSERT_LT(points[i - 1].stamp, points[i].stamp);
  // The newest stretch, at least, at full resolution.
  for (int back = 0; back < 100; ++back)
    EXPECT_EQ(points[points.size() - 1 - back].stamp, 2000 - back);
}

TEST(WebModel, HistoryComesInStampOrderAndKnowsItsChannel) {
  Station station;
  WebModel model;
  model.TablesChanged(station.channels, 2);
  // The last point is stamped before the one that came ahead of it. History must return the three
  // by stamp, not by arrival, each still with its own value: 60 belongs to stamp 60.
  for (int64_t stamp : {50, 70, 60}) {  // a station clock set back
    const Reading reading{&station.channels[0], 0, LimitState::kNormal, float(stamp)};
    model.Telemetry(stamp, &reading, 1, {});
  }
  const ChannelHistory history = model.History(0);
  ASSERT_TRUE(history.found);
  ASSERT_EQ(history.points.size(), 3u);
  EXPECT_EQ(history.points[0].stamp, 50);
  EXPECT_EQ(history.points[1].stamp, 60);
  EXPECT_EQ(history.points[1].value, 60);
  EXPECT_EQ(history.points[2].stamp, 70);
  // Channel 7 is not in the tables, which found reports. An empty list of points would not tell
  // that apart from a channel without readings.
  EXPECT_FALSE(model.History(7).found);
}

TEST(WebModel, NewTablesKeepTheHistoryOfChannelsThatStay) {
  Station station;
  WebModel model;
  model.TablesChanged(station.channels, 2);
  const Reading readings[] = {{&station.channels[0], 1, LimitState::kNormal, 11},
                              {&station.channels[1], 2, LimitState::kNone, 12}};
  model.Telemetry(10, readings, 2, {});
  // The download renames channel 0 and drops channel 1.
  Channel renamed = Limited(0, "MAIN BUS", 'V', 11, 14);
  // A channel is matched by its number, not its name: number 0 takes the new name and limits and
  // keeps its reading and history, while number 1 goes with all it had.
  model.TablesChanged(&renamed, 1);
  const LiveView live = model.Live();
  ASSERT_EQ(live.channels.size(), 1u);
  EXPECT_EQ(live.channels[0].name, "MAIN BUS");
  EXPECT_EQ(live.channels[0].low_limit, 11);
  EXPECT_EQ(live.channels[0].value_text, "11");
  EXPECT_EQ(model.History(0).points.size(), 1u);
  EXPECT_FALSE(model.History(1).found);
}

TEST(WebModel, BulletinsAndVersionsAsTheStationSentThem) {
  WebModelSettings settings;
  settings.bulletin_cap = 2;
  WebModel model(settings);
  // The hex escape ends at M, which is not a hex digit, so the text holds one CR between the
  // words. In the pound sign's line below, the blank ends the escape in the same way; "\x9c5"
  // would be read as a single number.
  model.Bulletin(TextLine::kUpper, "SAFE\x0dMODE", 5, {});  // CR is shown as a note
  model.Bulletin(TextLine::kLower, "<b>hi</b>", 6, {});
  model.Bulletin(TextLine::kUpper, "\x9c 5", 7, {});  // CP437 0x9C is the pound sign
  model.Calibration(150, 12, 0, {});
  const LiveView live = model.Live();
  EXPECT_EQ(live.upper_line, "\u00a3 5");
  // The model keeps markup as plain characters, so whoever displays the line has to treat it as
  // text.
  EXPECT_EQ(live.lower_line, "<b>hi</b>");
  ASSERT_EQ(live.bulletins.size(), 2u);  // the oldest went
  EXPECT_EQ(live.bulletins[0].text, "<b>hi</b>");
  EXPECT_EQ(live.bulletins[0].line, TextLine::kLower);
  EXPECT_EQ(live.bulletins[1].stamp_ns, 7);
  EXPECT_EQ(live.received_version, 150);
  EXPECT_EQ(live.local_version, 12);
  // Bulletins and versions do not count as telemetry: the view has no frame until a reading frame
  // comes.
  EXPECT_FALSE(live.has_frame);
  // In the first model the third bulletin replaced this line and the cap dropped it from the list,
  // so the note sign needs a model of its own.
  WebModel other;
  other.Bulletin(TextLine::kUpper, "SAFE\x0dMODE", 5, {});
  EXPECT_EQ(other.Live().upper_line, "SAFE\u266aMODE");
}

TEST(WebModel, AWaiterWakesOnAChange) {
  Station station;
  WebModel model;
  model.TablesChanged(station.channels, 2);
  // Read before the feeder starts. If the feeder changes the model before the wait begins, the
  // sequence already differs from seen and the wait returns at once, so the change cannot be
  // missed.
  const uint64_t seen = model.Sequence();
  std::thread feeder([&] {
    const Reading reading{&station.channels[0], 0, LimitState::kNormal, 1};
    model.Telemetry(1, &reading, 1, {});
  });
  const uint64_t now = model.WaitForChange(seen, std::chrono::seconds(60), [] { return false; });
  // The thread uses the model and the station by reference, so it must end before they go out of
  // scope.
  feeder.join();
  EXPECT_NE(now, seen);
  // And a waiter told to stop goes at once, change or not.
  EXPECT_EQ(model.WaitForChange(now, std::chrono::seconds(60), [] { return true; }), now);
}

}  // namespace
}  // namespace statfeed
