// The web view's JSON: the live view (one message of the live stream, and /api/live) and a
// channel's history (/api/history), written with nlohmann-json.
//
// Live: {"seq", "now", "stale", "device_up", "stamp" (null before the first frame), "arrived",
//   "versions": {"received", "local"} (null before the first pair), "upper", "lower",
//   "channels": [{"ch", "name", "unit", "low", "high", "value" (text, null before a reading),
//                 "limit" (a LimitStateName word), "far", "stamp", "arrived"}],
//   "events": [{"stamp", "kind" (LIMIT, STALE, ...), "ch" (a limit event's, else null),
//               "text" (the events file's line)}],
//   "bulletins": [{"stamp_ns", "line" (upper or lower), "text"}]}
// History: {"ch", "name", "unit", "low", "high", "t": [stamps], "v": [values, null when not
//   finite], "limit": [one LimitStateName word per point]}.
// Every text is a JSON string: the page puts it in as text, never as markup.
#ifndef STATFEED_WEB_WEB_JSON_H_
#define STATFEED_WEB_WEB_JSON_H_

#include <string>

#include "statfeed/web/web_model.h"

namespace statfeed {

std::string LiveJson(const LiveView& live);
std::string HistoryJson(const ChannelHistory& history);

}  // namespace statfeed

#endif  // STATFEED_WEB_WEB_JSON_H_
