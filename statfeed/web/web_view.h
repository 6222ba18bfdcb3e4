// The web view of a statfeed run: a WebModel among the run's sinks and a server of it, and the
// wait for a stop after the sources end.
#ifndef STATFEED_WEB_WEB_VIEW_H_
#define STATFEED_WEB_WEB_VIEW_H_

#include <memory>
#include <string>

#include "platform/stop_signals.h"
#include "statfeed/report.h"
#include "statfeed/sink_set.h"
#include "statfeed/web/web_server.h"

namespace statfeed {

// Adds a model to sinks (which own it, and must outlive the server) and serves it at
// address:port (0: a free port), telling reporter its address, and when it is open beyond
// this machine. The server,
// or nullptr with a message in *error when the address cannot be bound.
std::unique_ptr<WebServer> StartWebView(const std::string& address, int port,
                                        WebModelSettings settings, SinkSet* sinks,
                                        Reporter* reporter, std::string* error);

// Serves on until a stop signal comes.
void ServeUntilStopped(platform::StopSignals& stops, Reporter* reporter);

}  // namespace statfeed

#endif  // STATFEED_WEB_WEB_VIEW_H_
