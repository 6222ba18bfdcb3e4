// Events and the link's counters as points of the line protocol and JSON Lines sinks.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "statfeed/event_test_support.h"
#include "statfeed/jsonl_format.h"
#include "statfeed/line_format.h"

namespace statfeed {
namespace {

using testing::MakeLimitedChannel;

// The remainder is 28800, which is 8 hours, so cutting back to midnight and adding 8 * 3600 gives
// 1800000000 again, the stamp in the expected texts.
constexpr int64_t k0800 = 1800000000 - 1800000000 % 86400 + 8 * 3600;  // 2027-01-15T08:00:00Z

// One sample of each kind of point, shared by the tests. above.reading points at the panel of the
// same object, so a copy of an Events would still refer to the channel of the one it was copied
// from.
struct Events {
  Channel panel = MakeLimitedChannel(22, "PANEL TEMP", 'C', 0.1F, -5, 60);
  StationEvent above, stale, lost;
  LinkCounts counts;
  Events() {
    above.stamp = k0800;
    above.reading = {&panel, 200, LimitState::kFarAbove, 61.25F};
    above.was = LimitState::kNormal;
    // The edge selects the limit that is written: kHigh gives crossed "high" with the channel's
    // high limit, 60.
    above.edge = LimitEdge::kHigh;
    stale.kind = EventKind::kStale;
    stale.stamp = k0800 + 1;
    stale.live = true;
    stale.quiet_seconds = 120;
    lost.kind = EventKind::kDeviceLost;
    lost.stamp = k0800 + 2;
    lost.device = "tcp:127.0.0.1:8001";
    // The -1 is the time since telemetry and means there is none: the line protocol leaves the
    // field out, JSON writes null.
    counts = {k0800 + 10, 4096, 30, 2, 1, 27, 3, -1, true, 1};
  }
};

// Stamps go out in nanoseconds, so 1800000001 becomes 1800000001000000000. Integer fields end in
// i, while value and limit are written as floats without it.
TEST(EventPointsTest, LineProtocol) {
  const Events e;
  LineFormatter format("HOME");
  TextBuffer out;
  EXPECT_EQ(format.Event(e.above, &out), 1);
  EXPECT_EQ(format.Event(e.stale, &out), 1);
  EXPECT_EQ(format.Event(e.lost, &out), 1);
  EXPECT_EQ(format.Link(e.counts, &out), 1);
  EXPECT_EQ(testing::Text(out),
            "limit_event,ch=22,channel=PANEL\\ TEMP,station=HOME,unit=C value=61.25,raw=200i,"
            "state=\"far_above\",was=\"normal\",crossed=\"high\",limit=60 1800000000000000000\n"
            "link_event,event=STALE,station=HOME quiet=120i 1800000001000000000\n"
            "link_event,event=DEVICE_LOST,station=HOME device=\"tcp:127.0.0.1:8001\" "
            "1800000002000000000\n"
            "link,station=HOME bytes=4096i,frames=30i,bad_header=2i,unknown_type=1i,"
            "telemetry=27i,since_frame=3i,reconnects=1i,device=\"up\" 1800000010000000000\n");
}

// The empty station name leaves the station key out of each object, and the time appears both as
// UTC text and as whole seconds.
TEST(EventPointsTest, JsonLines) {
  const Events e;
  JsonLinesFormatter format("");
  TextBuffer out;
  format.Event(e.above, &out);
  format.Event(e.stale, &out);
  format.Event(e.lost, &out);
  format.Link(e.counts, &out);
  EXPECT_EQ(testing::Text(out),
            R"({"measurement":"limit_event","time":"2027-01-15T08:00:00Z","stamp":1800000000,)"
            R"("ch":22,"channel":"PANEL TEMP","unit":"C","value":61.25,"raw":200,)"
            R"("state":"far_above","was":"normal","crossed":"high","limit":60})"
            "\n"
            R"({"measurement":"link_event","time":"2027-01-15T08:00:01Z","stamp":1800000001,)"
            R"("event":"STALE","quiet":120})"
            "\n"
            R"({"measurement":"link_event","time":"2027-01-15T08:00:02Z","stamp":1800000002,)"
            R"("event":"DEVICE_LOST","device":"tcp:127.0.0.1:8001"})"
            "\n"
            R"({"measurement":"link","time":"2027-01-15T08:00:10Z","stamp":1800000010,)"
            R"("bytes":4096,"frames":30,"bad_header":2,"unknown_type":1,"telemetry":27,)"
            R"("since_frame":3,"since_telemetry":null,"reconnects":1,"device":"up"})"
            "\n");
}

TEST(EventPointsTest, AHostileNameStaysInsideItsPoint) {
  Events e;
  // The event's reading points at e.panel, so this assignment changes the channel it reports, and
  // the limit written becomes 5. In a tag, comma, equals sign and space are escaped; a backslash
  // at the end would escape the comma before the unit, and comes out as the full-width U+FF3C.
  e.panel = MakeLimitedChannel(22, "A\"B,C=D \\", '"', 1, 0, 5);
  LineFormatter line("");
  JsonLinesFormatter json("");
  TextBuffer lines, objects;
  line.Event(e.above, &lines);
  json.Event(e.above, &objects);
  EXPECT_EQ(testing::Text(lines),
            "limit_event,ch=22,channel=A\"B\\,C\\=D\\ \uff3c,unit=\" value=61.25,raw=200i,"
            "state=\"far_above\",was=\"normal\",crossed=\"high\",limit=5 1800000000000000000\n");
  // Parsing it back accepts any valid JSON escaping, as long as the name and unit return
  // unchanged.
  const nlohmann::json parsed = nlohmann::json::parse(testing::Text(objects));
  EXPECT_EQ(parsed["channel"], "A\"B,C=D \\");
  EXPECT_EQ(parsed["unit"], "\"");
}

}  // namespace
}  // namespace statfeed
