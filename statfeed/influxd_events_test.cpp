// Limit events, link events and the link's counts in a real influxd: they land as points that
// InfluxQL finds, with the values they were made from.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "statfeed/event_test_support.h"
#include "statfeed/influx_sink.h"
#include "statfeed/influxd_process.h"
#include "statfeed/limit_watch.h"
#include "statfeed/link_health.h"
#include "statfeed/sink_set.h"

namespace statfeed {
namespace {

using nlohmann::json;
constexpr int64_t k0800 = 1800000000 - 1800000000 % 86400 + 8 * 3600;  // 2027-01-15T08:00:00Z
constexpr int64_t kNanos = 1000000000;

TEST(InfluxdEventsTest, EventsAndLinkPointsAreQueryable) {
  testing::InfluxdProcess influxd;
  std::string error;
  ASSERT_EQ(influxd.Start(&error), 0) << error;
  influxd.Query("CREATE DATABASE station");

  testing::KeptReports reports;
  Checkpoint checkpoint;
  ASSERT_EQ(checkpoint.Open({"", std::chrono::milliseconds(0)}, &error), 0);
  const uint32_t source = checkpoint.AddSource("/c/A.KSS", {1, 1, "first bytes"});
  InfluxTarget target;
  target.url = influxd.url();
  target.database = "station";
  auto influx = InfluxSink::Open(target, BatchLimits{}, OutboxSettings{}, "HOME", &checkpoint,
                                 &reports, &error);
  ASSERT_NE(influx, nullptr) << error;
  SinkSet sinks(&checkpoint);
  const int id = influx->checkpoint_sink();
  sinks.Add(std::move(influx), id);
  LimitWatch watch(&sinks, 1, &checkpoint);
  ASSERT_EQ(watch.Open(&error), 0) << error;
  int64_t seconds = 0;
  LinkHealth health({std::chrono::seconds(10), std::chrono::seconds(30), "tcp:tnc:8001"}, &watch,
                    [&watch] { return watch.last_position(); },
                    [&seconds] {
                      return LinkTime{k0800 + seconds,
                                      std::chrono::steady_clock::time_point(
                                          std::chrono::seconds(seconds))};
                    });
  health.DeviceBack();

  const Channel panel = testing::MakeLimitedChannel(22, "PANEL TEMP", 'C', 0.5F, 10, 60);
  ASSERT_EQ(watch.TablesChanged(&panel, 1), 0);
  const struct {
    float value;
    LimitState state;
  } readings[] = {{20, LimitState::kNormal},
                  {61.5F, LimitState::kAbove},
                  {90, LimitState::kFarAbove},
                  {30, LimitState::kNormal}};
  for (int f = 0; f < 4; ++f) {
    seconds = f;
    health.BytesReceived(12);
    health.FrameTaken(true);
    const Reading reading{&panel, static_cast<uint8_t>(f), readings[f].state, readings[f].value};
    ASSERT_EQ(watch.Telemetry(k0800 + f, &reading, 1, {source, 12 * (f + 1)}), 0);
  }
  seconds = 10;
  ASSERT_EQ(health.Tick(), 0);  // the counts
  seconds = 33;
  ASSERT_EQ(health.Tick(), 0);  // STALE: 30 s since the telemetry at 3; the counts due at 20
  ASSERT_EQ(watch.Close(), 0) << reports.All();
  EXPECT_EQ(reports.All(), "");

  const auto rows = [&](const std::string& statement) {
    const json answer = json::parse(influxd.Query(statement, "station"), nullptr, false);
    const json& result = answer["results"][0];
    return result.contains("series") ? result["series"][0]["values"] : json::array();
  };
  EXPECT_EQ(rows("SELECT state, was, crossed, \"limit\", value, raw FROM limit_event "
                 "WHERE ch = '22' AND channel = 'PANEL TEMP' AND unit = 'C' AND station = 'HOME'"),
            json::parse("[[" + std::to_string((k0800 + 1) * kNanos) +
                        R"(, "above", "normal", "high", 60, 61.5, 1],)" "[" +
                        std::to_string((k0800 + 2) * kNanos) +
                        R"(, "far_above", "above", "high", 60, 90, 2],)" "[" +
                        std::to_string((k0800 + 3) * kNanos) +
                        R"(, "normal", "far_above", "high", 60, 30, 3]])"));
  EXPECT_EQ(rows("SELECT bytes, frames, telemetry, since_telemetry, device, reconnects FROM link "
                 "WHERE station = 'HOME'"),
            json::parse("[[" + std::to_string((k0800 + 10) * kNanos) +
                        R"(, 48, 4, 4, 7, "up", 0], [)" + std::to_string((k0800 + 33) * kNanos) +
                        R"(, 48, 4, 4, 30, "up", 0]])"));
  EXPECT_EQ(rows("SELECT quiet FROM link_event WHERE event = 'STALE'"),
            json::parse("[[" + std::to_string((k0800 + 33) * kNanos) + ", 30]]"));
}

}  // namespace
}  // namespace statfeed
