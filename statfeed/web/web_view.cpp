/*
 * Sets up the model and its server together, hands the model to the run's sinks, and later blocks
 * the caller so that the server can go on answering.
 */
#include "statfeed/web/web_view.h"

#include "platform/file_watch.h"

namespace statfeed {

std::unique_ptr<WebServer> StartWebView(const std::string& address, int port,
                                        WebModelSettings settings, SinkSet* sinks,
                                        Reporter* reporter, std::string* error) {
  auto model = std::make_unique<WebModel>(settings);
  WebServerSettings served;
  served.address = address;
  served.port = port;
  auto server = std::make_unique<WebServer>(*model, served);
  // The move changes the model's owner, not its address, so the server built on *model above still
  // refers to a live object.
  sinks->Add(std::move(model), SinkSet::kNoCheckpoint);
  if (server->Start(error) != 0) return nullptr;
  // Asked of the server after Start, because a requested port of 0 is not the one bound.
  reporter->Report("the web view is at http://" + address + ":" + std::to_string(server->port()) +
                   "/");
  const std::string warning = OpenNetworkWarning(address, server->port());
  if (!warning.empty()) reporter->Report(warning);
  return server;
}

void ServeUntilStopped(platform::StopSignals& stops, Reporter* reporter) {
  reporter->Report("the captures are read; the web view is served until stopped");
  platform::FileWatch watch;  // nothing watched: it waits for the stop alone
  std::string error;
  if (watch.Open(&error) != 0) {
    reporter->Report(error);
    return;
  }
  // A wake without a caught stop waits again; a failed wait returns rather than spin.
  while (stops.Caught() == 0)
    if (watch.Wait(stops.fd(), -1) == platform::FileWatch::Event::kFailed) return;
}

}  // namespace statfeed
