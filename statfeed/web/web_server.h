// The web view's HTTP server (cpp-httplib) on threads of its own: the page and its scripts
// from memory, the live view and a channel's history as JSON, and the live stream as
// Server-Sent Events. Read-only: GET (and HEAD) only, no path that reaches the file system,
// a Host header that names the view's address (no DNS rebinding), and a Content-Security-Policy
// that allows the page's own scripts only.
//
// Bounded: at most max_connections served at once (more are answered 503), at most
// max_streams live streams (more are answered 503), timeouts on reading and writing, so a slow
// or flooding client holds a thread for seconds at most and the feed not at all.
#ifndef STATFEED_WEB_WEB_SERVER_H_
#define STATFEED_WEB_WEB_SERVER_H_

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>
#include <thread>

#include "statfeed/web/web_model.h"

namespace httplib {
class Server;
}

namespace statfeed {

struct WebServerSettings {
  std::string address = "127.0.0.1";  // an IPv4 address
  int port = 8080;                     // 0: a free port of the system's choosing
  int max_connections = 48;            // above max_streams, so that streams leave room
  int max_streams = 32;
  int refusers = 2;                    // threads that answer connections over the cap
  // Histories made at once: a day of a channel is some 20 ms of a core, and a flood of them
  // must not take every core from the feed. The rest wait their turn.
  int histories_at_once = 2;
  int read_timeout_seconds = 5;
  int write_timeout_seconds = 5;
  int keep_alive_seconds = 2;          // short, so that a stop is prompt
  std::chrono::milliseconds heartbeat{1000};  // a stream's tick when nothing changes
  std::chrono::milliseconds shortest_interval{10};  // between two messages of a stream
};

// The address and port of "ADDR:PORT", ":PORT" or "PORT"; ADDR defaults to 127.0.0.1 and may
// be an IPv4 address or localhost. 0, or -1 with *error.
int ParseListenAddress(std::string_view text, std::string* address, int* port,
                       std::string* error);

// The warning for a view open beyond this machine; empty for a loopback address.
std::string OpenNetworkWarning(const std::string& address, int port);

class WebServer {
 public:
  WebServer(const WebModel& model, WebServerSettings settings);
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // Binds and starts serving; started again after Stop, on the same port. 0, or -1 with
  // *error (the address cannot be bound).
  int Start(std::string* error);
  int port() const { return port_; }
  // Ends every stream and stops serving; returns when the server's threads have ended.
  void Stop();

 private:
  void Route();
  // The live view's JSON, made once per change for every stream; *sequence: its sequence.
  std::shared_ptr<const std::string> LiveMessage(uint64_t* sequence);

  const WebModel& model_;
  const WebServerSettings settings_;
  std::unique_ptr<httplib::Server> server_;
  std::thread listener_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> streams_{0};
  std::counting_semaphore<> history_turns_;
  std::mutex live_mutex_;
  uint64_t live_sequence_ = ~uint64_t{0};
  std::shared_ptr<const std::string> live_message_;
};

}  // namespace statfeed

#endif  // STATFEED_WEB_WEB_SERVER_H_
