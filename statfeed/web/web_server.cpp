/*
 * Serves a WebModel over HTTP through cpp-httplib. Start sets up a fresh library server, adds the
 * routes, binds and runs the accept loop on a thread of its own; Stop undoes this and leaves the
 * port number for the next Start. Each request first passes one gate that checks load, Host and
 * method, and only then reaches a handler. Handlers work on copies taken from the model, and the
 * live JSON is shared between the streams and the single request for it. A stream alternates
 * between waiting for the model's sequence to move and writing one message, so stopping means
 * waking those waits.
 */
#include "statfeed/web/web_server.h"

#include <httplib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "platform/listen_socket.h"
#include "statfeed/web/bounded_pool.h"
#include "statfeed/web/host_check.h"
#include "statfeed/web/web_assets.h"
#include "statfeed/web/web_json.h"

namespace statfeed {
namespace {

// The page's own files only: no inline script or style, no other origin, no frames.
constexpr const char* kContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
    "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// Refusals ask the client to close, so that a client turned away does not expect to send its next
// request on the same connection.
void Refuse(httplib::Response& res, int status, const char* text) {
  res.status = status;
  res.set_header("Connection", "close");
  res.set_content(text, "text/plain");
}

// Takes the whole text or nothing: an empty text, "80x" with its leftover x, "-1" and a number too
// large for an int all fail and leave *port as it was. The history route uses it for channel
// numbers too, where the range is only a coarse bound and the model decides whether the channel
// exists.
bool ParsePort(std::string_view text, int* port) {
  int value = -1;
  const auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (fault != std::errc() || end != text.data() + text.size() || value < 0 || value > 65535)
    return false;
  *port = value;
  return true;
}

}  // namespace

int ParseListenAddress(std::string_view text, std::string* address, int* port,
                       std::string* error) {
  const size_t colon = text.rfind(':');
  std::string_view host = colon == std::string_view::npos ? "" : text.substr(0, colon);
  const std::string_view port_text = colon == std::string_view::npos ? text : text.substr(colon + 1);
  if (!ParsePort(port_text, port)) {
    *error = "not a port: '" + std::string(port_text) + "' (give ADDR:PORT or PORT)";
    return -1;
  }
  if (host.empty() || host == "localhost") host = "127.0.0.1";
  if (!IsIpv4Literal(host)) {
    *error = "not an IPv4 address: '" + std::string(host) + "'";
    return -1;
  }
  *address = std::string(host);
  return 0;
}

std::string OpenNetworkWarning(const std::string& address, int port) {
  if (address.compare(0, 4, "127.") == 0) return "";
  return "the web view at http://" + address + ":" + std::to_string(port) +
         "/ is open to every machine that reaches " +
         (address == "0.0.0.0" ? std::string("this one") : address) +
         " (read-only; bind 127.0.0.1 to keep it to this machine)";
}

// Keeps a reference to the model, which must outlive the server. At least one turn is granted, as
// a semaphore starting at zero would refuse each history. The turns are read from settings_, since
// the argument has been moved from by then, so settings_ must stay declared before history_turns_.
WebServer::WebServer(const WebModel& model, WebServerSettings settings)
    : model_(model),
      settings_(std::move(settings)),
      history_turns_(std::max(settings_.histories_at_once, 1)) {}

// Destroying a std::thread that is still joinable ends the program, so the listener has to be
// joined first.
WebServer::~WebServer() { Stop(); }

int WebServer::Start(std::string* error) {
  server_ = std::make_unique<httplib::Server>();
  // Each live stream holds a thread for its life: the pool is sized above the stream cap.
  const int cap = std::max(settings_.max_connections, settings_.max_streams + 4);
  // Copied into the lambda together with cap; the library calls it when its loop starts, after
  // this function's locals may be gone, and owns the pool it gets.
  const int refusers = settings_.refusers;
  server_->new_task_queue = [cap, refusers] { return new BoundedPool(cap, refusers); };
  server_->set_read_timeout(settings_.read_timeout_seconds, 0);
  server_->set_write_timeout(settings_.write_timeout_seconds, 0);
  server_->set_keep_alive_timeout(settings_.keep_alive_seconds);
  server_->set_payload_max_length(0);  // a GET has no body
  // A port in use is an error, never a port shared with whoever holds it.
  server_->set_socket_options([](socket_t fd) { platform::SetListenSocketOptions(fd); });
  server_->set_default_headers({{"Content-Security-Policy", kContentSecurityPolicy},
                                {"X-Content-Type-Options", "nosniff"},
                                {"Referrer-Policy", "no-referrer"},
                                {"Cross-Origin-Resource-Policy", "same-origin"}});
  // The routes must be in place before the loop runs, since requests are matched against them on
  // other threads.
  Route();
  // Started again after a stop, it takes the port it had.
  const int wanted = port_ > 0 ? port_ : settings_.port;
  // port_ is final before the listener starts, because the Host check reads it on the server's
  // threads. Port 0 lets the system choose, and the number it chose is what port_ then holds.
  port_ = wanted == 0 ? server_->bind_to_any_port(settings_.address)
                      : (server_->bind_to_port(settings_.address, wanted) ? wanted : -1);
  if (port_ < 0) {
    *error = "cannot listen on " + settings_.address + ":" + std::to_string(wanted) + ": " +
             std::strerror(errno);
    // Zero means that no port is held, so the next Start goes back to the port in the settings.
    port_ = 0;
    server_.reset();
    return -1;
  }
  // Cleared before the listener exists: a stream that found it still set from the last Stop would
  // end at its first call.
  stopping_ = false;
  // Lets the wait below finish even if the loop returns without ever being seen running. Both
  // threads share its ownership, so the listener can set it after Start has returned.
  auto ended = std::make_shared<std::atomic<bool>>(false);
  listener_ = std::thread([this, ended] {
    server_->listen_after_bind();
    *ended = true;
  });
  // The library's stop does nothing before its loop runs: a stop that came sooner would
  // leave the loop running for good.
  while (!server_->is_running() && !*ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return 0;
}

// The order matters. The flag is set before the wake, so that a woken stream sees it and ends; the
// listener is joined before the server is destroyed, because its loop runs inside that object. A
// second call finds no server and does nothing.
void WebServer::Stop() {
  if (server_ == nullptr) return;
  stopping_ = true;
  model_.WakeAll();
  server_->stop();
  if (listener_.joinable()) listener_.join();
  server_.reset();
}

// The lock is held while the JSON is made, so streams that wake together wait for one of them to
// build it and then share the result. The sequence stored is the copy's own, since the model may
// have moved on after the comparison. A stream still writing an older message keeps it alive
// through its shared pointer.
std::shared_ptr<const std::string> WebServer::LiveMessage(uint64_t* sequence) {
  std::lock_guard<std::mutex> lock(live_mutex_);
  if (live_message_ == nullptr || model_.Sequence() != live_sequence_) {
    LiveView live = model_.Live();
    live_sequence_ = live.sequence;
    live_message_ = std::make_shared<const std::string>(LiveJson(live));
  }
  *sequence = live_sequence_;
  return live_message_;
}

void WebServer::Route() {
  server_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    // Comes first, so a connection over the cap gets its 503 whatever it asked for, without
    // reaching a handler.
    if (BoundedPool::Refusing()) {
      Refuse(res, 503, "too many connections\n");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (!HostAllowed(req.get_header_value("Host"), port_)) {
      Refuse(res, 403, "this view answers to its address only\n");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (req.method != "GET" && req.method != "HEAD") {
      res.set_header("Allow", "GET, HEAD");
      Refuse(res, 405, "read-only: GET only\n");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  server_->Get("/api/live", [this](const httplib::Request&, httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    uint64_t sequence;
    res.set_content(*LiveMessage(&sequence), "application/json");
  });

  server_->Get("/api/history", [this](const httplib::Request& req, httplib::Response& res) {
    int channel = -1;
    // A request without ch fails here as well, since an empty text is no number.
    if (!ParsePort(req.get_param_value("ch"), &channel)) {
      res.status = 400;
      res.set_content("ch: a channel number\n", "text/plain");
      return;
    }
    // Waits for a turn for as long as a write may take, 5 seconds by default, and then gives up,
    // so a queue of histories cannot hold its threads for good.
    if (!history_turns_.try_acquire_for(std::chrono::seconds(settings_.write_timeout_seconds))) {
      Refuse(res, 503, "too many histories asked for at once\n");
      return;
    }
    const ChannelHistory history = model_.History(channel);
    std::string text = history.found ? HistoryJson(history) : "";
    // The turn covers copying and formatting, the work on the processor. It is given back before
    // the answer goes out, so a slow reader does not keep others waiting.
    history_turns_.release();
    if (!history.found) {
      res.status = 404;
      res.set_content("no such channel\n", "text/plain");
      return;
    }
    res.set_header("Cache-Control", "no-store");
    // With the charset named, the library sends it as it is: compressing a day of points
    // (2 MB) costs the browser's favourite, brotli, near half a second, far more than sending.
    res.set_content(std::move(text), "application/json; charset=utf-8");
  });

  server_->Get("/api/stream", [this](const httplib::Request&, httplib::Response& res) {
    // Counts first and looks at the old value, so two requests cannot both take the last place.
    // With a cap of 2, the third sees 2, takes its count back and is refused. An accepted stream
    // gives its place back in the release callback at the end of this route.
    if (streams_.fetch_add(1) >= settings_.max_streams) {
      streams_.fetch_sub(1);
      Refuse(res, 503, "too many live streams\n");
      return;
    }
    res.set_header("Cache-Control", "no-store");
    // All ones means that nothing has been sent yet: the first call skips the wait and sends the
    // view at once. Both values are shared pointers because the provider runs again and again
    // after this handler has returned.
    auto seen = std::make_shared<uint64_t>(~uint64_t{0});
    auto sent = std::make_shared<std::chrono::steady_clock::time_point>();
    // Exactly this type: with a charset added, the library compresses the stream and the
    // browser receives nothing.
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, seen, sent](size_t, httplib::DataSink& sink) {
          if (stopping_) return false;
          if (*seen != ~uint64_t{0}) {
            // Ends on a change, on a stop or after the heartbeat. The sleep that follows gathers
            // quick changes into one message.
            model_.WaitForChange(*seen, settings_.heartbeat, [this] { return stopping_.load(); });
            // A replay changes the model a million times a second: a stream sends the latest
            // view at most every shortest_interval, which live reception never comes near.
            std::this_thread::sleep_until(*sent + settings_.shortest_interval);
          }
          // Looked at again, as the stop may have come during the wait or the sleep. Returning
          // false ends the stream.
          if (stopping_) return false;
          *sent = std::chrono::steady_clock::now();
          std::string message;
          // Still the same sequence after the wait means the heartbeat ran out, so a tick goes out
          // with the model's time only. Otherwise LiveMessage also sets seen to the sequence of
          // the view being sent.
          if (model_.Sequence() != *seen) {
            message = "event: live\ndata: " + *LiveMessage(seen.get()) + "\n\n";
          } else {
            message = "event: tick\ndata: {\"now\":" + std::to_string(model_.Now()) + "}\n\n";
          }
          return sink.write(message.data(), message.size());
        },
        [this](bool) { streams_.fetch_sub(1); });
  });

  // Matches one path segment without a further slash, or "/" alone. The path is only looked up
  // among the built-in assets, so a name that matches the pattern but is not one of them, such as
  // /index.html, gets 404.
  server_->Get(R"(/[A-Za-z0-9._-]*)", [](const httplib::Request& req, httplib::Response& res) {
    const WebAsset* asset = FindWebAsset(req.path);
    if (asset == nullptr) {
      res.status = 404;
      res.set_content("not found\n", "text/plain");
      return;
    }
    res.set_content(asset->body.data(), asset->body.size(), std::string(asset->content_type).c_str());
  });
}

}  // namespace statfeed
