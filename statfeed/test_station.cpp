/*
 * Compares the telemetry in a database with what the test station must have sent, recomputing each
 * raw byte and value from the frame and channel. Findings are collected as lines of text, so one
 * run shows them all.
 */
#include "statfeed/test_station.h"

#include <nlohmann/json.hpp>
#include <set>

namespace statfeed::testing {

std::string CheckFrames(const InfluxdProcess& influxd, const std::string& db, int first, int last) {
  const nlohmann::json answer = nlohmann::json::parse(
      influxd.Query("SELECT raw, value, ch FROM telemetry", db), nullptr, false);
  // Stays empty when the answer is no JSON or has no series; the count at the end then reports the
  // missing points.
  nlohmann::json rows = nlohmann::json::array();
  if (answer.contains("results") && answer["results"][0].contains("series"))
    rows = answer["results"][0]["series"][0]["values"];
  std::set<std::pair<int, int>> seen;
  std::string wrong;
  for (const nlohmann::json& row : rows) {
    // InfluxDB puts the time first in a row, here in nanoseconds: 1483607225000000000 is frame 5.
    const int frame = static_cast<int>(row[0].get<int64_t>() / 1000000000 - k0907);
    const int channel = std::stoi(row[3].get<std::string>());
    const int raw = row[1].get<int>();
    const std::string where =
        "frame " + std::to_string(frame) + ", channel " + std::to_string(channel);
    if (raw != Station::Raw(frame, channel)) wrong += where + ": raw " + std::to_string(raw) + "\n";
    // Exact comparison works because the values are small multiples of one half, which a float
    // holds exactly.
    if (row[2].get<double>() != Station::Value(raw)) wrong += where + ": value\n";
    if (frame < first || frame > last) wrong += where + ": not of the capture\n";
    seen.emplace(frame, channel);
  }
  const size_t expected = static_cast<size_t>(last - first + 1) * kStationChannels;
  // seen holds each frame and channel once, so more rows than pairs means a repeat.
  if (rows.size() != seen.size()) wrong += "rows twice\n";
  if (seen.size() != expected)
    wrong += std::to_string(seen.size()) + " points, not " + std::to_string(expected) + "\n";
  return wrong;
}

}  // namespace statfeed::testing
