/*
 * Checks the JSON by parsing it back and comparing fields, so the tests depend on neither key
 * order nor spacing, and text that is not valid JSON fails in the parser. The views are filled by
 * hand, with no model behind them. Between them the cases cover the null fields, texts with
 * special characters, and the columns of a history.
 */
#include "statfeed/web/web_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

namespace statfeed {
namespace {

using nlohmann::json;

TEST(LiveJson, BeforeAnyFrameTheStampAndVersionsAreNull) {
  // A default LiveView has no frame and a negative received_version, the two conditions LiveJson
  // turns into null.
  const json live = json::parse(LiveJson(LiveView{}));
  EXPECT_TRUE(live["stamp"].is_null());
  EXPECT_TRUE(live["arrived"].is_null());
  EXPECT_TRUE(live["versions"].is_null());
  EXPECT_EQ(live["channels"], json::array());
  EXPECT_EQ(live["device_up"], true);
}

TEST(LiveJson, ChannelsEventsAndBulletinsAsTexts) {
  LiveView view;
  view.sequence = 9;
  view.now = 12.5;
  view.stale_seconds = 120;
  view.has_frame = true;
  view.stamp = 1483607220;
  view.arrived = 12;
  view.received_version = 12;
  view.local_version = 13;
  // Markup, quotes and backslashes must come back from the parser unchanged: JSON escaping is
  // undone there, and no HTML escaping is added.
  view.upper_line = "<img src=x onerror=alert(1)>";
  ChannelView far;
  far.number = 2;
  far.name = "BUS \"V\"";
  far.unit = "V";
  far.low_limit = 10;
  far.high_limit = 20;
  far.has_reading = true;
  far.value_text = "22.5";
  far.limit = LimitState::kFarAbove;
  far.stamp = 1483607220;
  // has_reading stays false, so the channel is listed but its value must be null.
  ChannelView unread;
  unread.number = 3;
  view.channels = {far, unread};
  // Channel -1 stands for an event of no channel and must come out as null.
  view.events = {{1483607220, EventKind::kLimit, 2, "<b>line</b>"},
                 {1483607221, EventKind::kStale, -1, "stale"}};
  view.bulletins = {{7, TextLine::kLower, "a\\b"}};
  const json live = json::parse(LiveJson(view));
  EXPECT_EQ(live["seq"], 9);
  EXPECT_EQ(live["stamp"], 1483607220);
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(live["versions"], (json{{"received", 12}, {"local", 13}}));
  EXPECT_EQ(live["upper"], "<img src=x onerror=alert(1)>");
  const json& channel = live["channels"][0];
  EXPECT_EQ(channel["ch"], 2);
  EXPECT_EQ(channel["name"], "BUS \"V\"");
  EXPECT_EQ(channel["value"], "22.5");
  EXPECT_EQ(channel["limit"], "far_above");
  EXPECT_EQ(channel["far"], true);
  EXPECT_EQ(channel["low"], 10.0);
  EXPECT_EQ(channel["high"], 20.0);
  EXPECT_TRUE(live["channels"][1]["value"].is_null());
  EXPECT_EQ(live["events"][0]["kind"], "LIMIT");
  EXPECT_EQ(live["events"][0]["ch"], 2);
  EXPECT_EQ(live["events"][0]["text"], "<b>line</b>");
  EXPECT_EQ(live["events"][1]["kind"], "STALE");
  EXPECT_TRUE(live["events"][1]["ch"].is_null());
  EXPECT_EQ(live["bulletins"][0]["line"], "lower");
  EXPECT_EQ(live["bulletins"][0]["text"], "a\\b");
}

TEST(HistoryJson, ColumnsOfStampsValuesAndStates) {
  ChannelHistory history;
  history.found = true;
  history.channel.number = 1;
  history.channel.name = "TEMP";
  history.channel.low_limit = 0;
  history.channel.high_limit = 0;
  history.points = {{100, 1.5f, LimitState::kNone},
                    {101, std::nanf(""), LimitState::kNone},
                    {102, -3, LimitState::kBelow}};
  const json out = json::parse(HistoryJson(history));
  EXPECT_EQ(out["ch"], 1);
  EXPECT_EQ(out["t"], (json{100, 101, 102}));
  EXPECT_EQ(out["v"], (json{1.5, nullptr, -3.0}));
  EXPECT_EQ(out["limit"], (json{"none", "none", "below"}));
}

}  // namespace
}  // namespace statfeed
