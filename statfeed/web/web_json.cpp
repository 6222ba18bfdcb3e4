/*
 * Turns the model's views into compact JSON text. LiveJson and HistoryJson each build a json tree,
 * with small helpers for channels, numbers and limit words, and dump it without line breaks. A
 * value that has not come yet is written as null, so that a default cannot pass for a reading.
 * Nothing is kept between calls.
 */
#include "statfeed/web/web_json.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace statfeed {
namespace {

using nlohmann::json;

std::string Word(LimitState state) { return std::string(LimitStateName(state)); }

bool Far(LimitState state) {
  return state == LimitState::kFarAbove || state == LimitState::kFarBelow;
}

// JSON has no NaN or infinity, so either goes out as null.
json Number(float value) { return std::isfinite(value) ? json(value) : json(nullptr); }

json ChannelJson(const ChannelView& channel) {
  json out = {{"ch", channel.number},          {"name", channel.name},
              {"unit", channel.unit},          {"low", Number(channel.low_limit)},
              {"high", Number(channel.high_limit)}};
  if (channel.has_reading) {
    out["value"] = channel.value_text;
    out["limit"] = Word(channel.limit);
    out["far"] = Far(channel.limit);
    out["stamp"] = channel.stamp;
    out["arrived"] = channel.arrived;
  } else {
    // Without a reading the limit, far, stamp and arrived keys are left out altogether, so a
    // reader must test value first.
    out["value"] = nullptr;
  }
  return out;
}

}  // namespace

std::string LiveJson(const LiveView& live) {
  json out = {{"seq", live.sequence}, {"now", live.now}, {"stale", live.stale_seconds},
              {"device_up", live.device_up}};
  out["stamp"] = live.has_frame ? json(live.stamp) : json(nullptr);
  out["arrived"] = live.has_frame ? json(live.arrived) : json(nullptr);
  // A negative received version means no pair has come yet; 0 counts as a version.
  out["versions"] = live.received_version < 0 ? json(nullptr)
                                               : json{{"received", live.received_version},
                                                      {"local", live.local_version}};
  out["upper"] = live.upper_line;
  out["lower"] = live.lower_line;
  // The reference stays good while later keys are added, because json keeps an object's members in
  // a std::map.
  json& channels = out["channels"] = json::array();
  for (const ChannelView& channel : live.channels) channels.push_back(ChannelJson(channel));
  json& events = out["events"] = json::array();
  for (const EventView& event : live.events)
    events.push_back({{"stamp", event.stamp},
                      {"kind", std::string(EventKindName(event.kind))},
                      {"ch", event.channel < 0 ? json(nullptr) : json(event.channel)},
                      {"text", event.text}});
  json& bulletins = out["bulletins"] = json::array();
  for (const BulletinView& bulletin : live.bulletins)
    bulletins.push_back({{"stamp_ns", bulletin.stamp_ns},
                         {"line", bulletin.line == TextLine::kUpper ? "upper" : "lower"},
                         {"text", bulletin.text}});
  // Replacement characters rather than an exception, whatever a text holds.
  return out.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string HistoryJson(const ChannelHistory& history) {
  const ChannelView& channel = history.channel;
  json out = {{"ch", channel.number},          {"name", channel.name},
              {"unit", channel.unit},          {"low", Number(channel.low_limit)},
              {"high", Number(channel.high_limit)}};
  // Three arrays of equal length: t[i], v[i] and limit[i] describe one point, so a value that is
  // not finite must still take its place as null.
  json t = json::array(), v = json::array(), limit = json::array();
  for (const HistoryPoint& point : history.points) {
    t.push_back(point.stamp);
    v.push_back(Number(point.value));
    limit.push_back(Word(point.limit));
  }
  out["t"] = std::move(t);
  out["v"] = std::move(v);
  out["limit"] = std::move(limit);
  // The default handler would throw on a name that is not valid UTF-8.
  return out.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace statfeed
