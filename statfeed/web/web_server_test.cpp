/*
 * Runs a real WebServer on a loopback port and talks to it over raw sockets, so that unfinished
 * requests, wrong Host headers and open streams can be tested. Served ties a model with one
 * channel to a started server, and Connection sends bytes and gathers what comes back. Most tests
 * send one request and look at the status line or headers; the stream tests keep a connection open
 * while they change the model. Where a test depends on a stream or connection being in place, it
 * first waits for bytes that prove it or relies on the order of connecting.
 */
#include "statfeed/web/web_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "statfeed/test_station.h"
#include "statfeed/test_support.h"

namespace statfeed {
namespace {

// A plain TCP connection of the test's own, so that it can send what no library would.
class Connection {
 public:
  // The result of connect is kept, not asserted, because some tests expect it to fail.
  Connection(const char* address, int port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address, &to.sin_addr);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
  }
  ~Connection() { close(fd_); }
  bool connected() const { return connected_; }
  // Returns void because gtest's ASSERT macros leave the function with a plain return. They end
  // only this call, not the test that made it.
  void Send(const std::string& text) {
    ASSERT_EQ(write(fd_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  // Reads until what came holds want or the peer closes (a minute at most); what came.
  std::string ReadUntil(const std::string& want) {
    // Text gathers in received_ over all calls, and each search covers the whole of it. A want
    // that arrives split over two reads is therefore found, and one that came during an earlier
    // call is found without reading again.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (received_.find(want) == std::string::npos &&
           std::chrono::steady_clock::now() < limit) {
      pollfd p{fd_, POLLIN, 0};
      // Waits in steps of 100 ms, so that the time limit is checked even when the peer sends
      // nothing.
      if (poll(&p, 1, 100) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      // Zero is the peer's orderly close, and a negative result, such as a reset, counts as closed
      // too. Running out of time does not set the flag, so closed() tells a cut connection from
      // one that merely stayed silent.
      if (n <= 0) {
        closed_ = true;
        break;
      }
      received_.append(buffer, static_cast<size_t>(n));
    }
    return received_;
  }
  bool closed() const { return closed_; }

 private:
  int fd_ = -1;
  bool connected_ = false;
  bool closed_ = false;
  std::string received_;
};

// Unless a test names another host, the Host header carries the loopback address and the server's
// port, which the server's Host check accepts.
std::string Get(const std::string& path, int port, const std::string& host = "") {
  return "GET " + path + " HTTP/1.1\r\nHost: " +
         (host.empty() ? "127.0.0.1:" + std::to_string(port) : host) + "\r\n\r\n";
}

// In "HTTP/1.1 200 OK" the status starts at offset 9, after the version and a blank, and atoi
// stops at the next blank. An answer too short to hold one gives -1, which matches no expected
// status.
int StatusOf(const std::string& response) {
  return response.size() > 12 ? std::atoi(response.c_str() + 9) : -1;
}

// A model with one channel and a server already running on it. A failed start is reported as a
// test failure with the server's own message.
struct Served {
  explicit Served(WebServerSettings settings = {}) : server(model, Settings(settings)) {
    Channel channel = testing::MakeChannel(0, "BATT", 'V');
    channel.step = 0.01f;  // two decimals on the screen
    channels.push_back(channel);
    model.TablesChanged(channels.data(), 1);
    std::string error;
    EXPECT_EQ(server.Start(&error), 0) << error;
  }
  static WebServerSettings Settings(WebServerSettings settings) {
    // Whatever port a test's settings name, the system picks a free one, so that tests do not
    // collide with each other or with a running view. Tests ask port() for the number.
    settings.port = 0;
    return settings;
  }
  int port() const { return server.port(); }
  // Uses a new connection for each request and returns once the headers are complete, so the body
  // may be missing or cut short in the result.
  std::string Answer(const std::string& request) {
    Connection connection("127.0.0.1", port());
    connection.Send(request);
    return connection.ReadUntil("\r\n\r\n");
  }

  // The server refers to the model, so the model must be declared first: members are destroyed in
  // reverse order, and the server then stops while the model still exists.
  WebModel model;
  // Readings in the tests point into this vector, so it must not grow after the constructor has
  // filled it.
  std::vector<Channel> channels;
  WebServer server;
};

TEST(ListenAddress, LoopbackUnlessAnotherIsNamed) {
  const struct {
    const char* text;
    const char* address;
    int port;
  } good[] = {{"8080", "127.0.0.1", 8080},
              {":8080", "127.0.0.1", 8080},
              {"localhost:81", "127.0.0.1", 81},
              {"0.0.0.0:8080", "0.0.0.0", 8080},
              {"192.168.1.20:80", "192.168.1.20", 80}};
  for (const auto& c : good) {
    std::string address, error;
    int port = -1;
    ASSERT_EQ(ParseListenAddress(c.text, &address, &port, &error), 0) << c.text << error;
    EXPECT_EQ(address, c.address) << c.text;
    EXPECT_EQ(port, c.port) << c.text;
  }
  // Each entry breaks in its own way, among them a bare address that is read as a port, a colon
  // with no port after it, a port one above the largest, an address of three parts, a host name
  // and a port with a letter behind it.
  for (const char* bad : {"", "web", "127.0.0.1", "127.0.0.1:", "127.0.0.1:65536",
                          "1.2.3:80", "station.example:80", "127.0.0.1:80x"}) {
    std::string address, error;
    int port = -1;
    EXPECT_EQ(ParseListenAddress(bad, &address, &port, &error), -1) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
  EXPECT_EQ(WebServerSettings{}.address, "127.0.0.1");
  EXPECT_EQ(OpenNetworkWarning("127.0.0.1", 8080), "");
  EXPECT_NE(OpenNetworkWarning("0.0.0.0", 8080).find("http://0.0.0.0:8080/"), std::string::npos);
  EXPECT_NE(OpenNetworkWarning("192.168.1.20", 80), "");
}

TEST(WebServer, ByDefaultOnlyThisMachineReachesIt) {
  Served served;
  // All of 127/8 is this machine, but a server bound to 127.0.0.1 takes no other of them.
  EXPECT_TRUE(Connection("127.0.0.1", served.port()).connected());
  EXPECT_FALSE(Connection("127.0.0.2", served.port()).connected());
  WebServerSettings everywhere;
  everywhere.address = "0.0.0.0";
  Served open(everywhere);
  Connection other("127.0.0.2", open.port());
  ASSERT_TRUE(other.connected());
  // The Host header names the address this connection really used, since the server checks it on
  // an open bind as well.
  other.Send(Get("/", open.port(), "127.0.0.2:" + std::to_string(open.port())));
  EXPECT_EQ(StatusOf(other.ReadUntil("\r\n\r\n")), 200);
}

TEST(WebServer, APortInUseIsRefusedNotShared) {
  Served first;
  WebModel model;
  WebServerSettings settings;
  // Set on plain settings, because Served would replace the port with a free one.
  settings.port = first.port();
  WebServer second(model, settings);
  std::string error;
  EXPECT_EQ(second.Start(&error), -1);
  EXPECT_NE(error.find("cannot listen on 127.0.0.1:" + std::to_string(first.port())),
            std::string::npos)
      << error;
}

// The right name with a wrong port is refused just like a foreign name, so both halves of the
// header count.
TEST(WebServer, AnswersOnlyAHostThatNamesItsAddress) {
  Served served;
  const std::string port = std::to_string(served.port());
  const struct {
    std::string host;
    int status;
  } cases[] = {{"127.0.0.1:" + port, 200},
               {"localhost:" + port, 200},
               {"evil.example:" + port, 403},  // a rebound name
               {"127.0.0.1:1", 403}};
  for (const auto& c : cases)
    EXPECT_EQ(StatusOf(served.Answer(Get("/api/live", served.port(), c.host))), c.status)
        << c.host;
  // No Host at all.
  EXPECT_EQ(StatusOf(served.Answer("GET / HTTP/1.1\r\n\r\n")), 403);
}

TEST(WebServer, ReadOnlyGetOnly) {
  Served served;
  const std::string host = "Host: 127.0.0.1:" + std::to_string(served.port()) + "\r\n";
  for (const char* method : {"POST", "PUT", "DELETE", "PATCH", "OPTIONS"}) {
    // The path is one that GET serves, so a 405 can only be due to the method. The empty body
    // keeps the zero payload limit out of the test.
    const std::string answer = served.Answer(std::string(method) + " /api/live HTTP/1.1\r\n" +
                                             host + "Content-Length: 0\r\n\r\n");
    EXPECT_EQ(StatusOf(answer), 405) << method;
    EXPECT_NE(answer.find("Allow: GET, HEAD"), std::string::npos) << method;
  }
  EXPECT_EQ(StatusOf(served.Answer("HEAD / HTTP/1.1\r\n" + host + "\r\n")), 200);
}

// Separates the ways to fail: ch=9 is a valid number without a channel and gets 404, ch=x is no
// number and gets 400. The page answers at "/" only, so even /index.html is unknown, and the paths
// that climb out, plain or percent-encoded, end in the same 404.
TEST(WebServer, ThePageAndItsFilesFromMemoryAndNothingElse) {
  Served served;
  const struct {
    const char* path;
    int status;
    const char* type;
  } cases[] = {{"/", 200, "text/html"},
               {"/app.js", 200, "text/javascript"},
               {"/app.css", 200, "text/css"},
               {"/uplot.js", 200, "text/javascript"},
               {"/uplot.css", 200, "text/css"},
               {"/api/live", 200, "application/json"},
               {"/api/history?ch=0", 200, "application/json"},
               {"/api/history?ch=9", 404, ""},
               {"/api/history?ch=x", 400, ""},
               {"/index.html", 404, ""},
               {"/../../etc/passwd", 404, ""},
               {"/%2e%2e/%2e%2e/etc/passwd", 404, ""},
               {"/etc/passwd", 404, ""}};
  for (const auto& c : cases) {
    const std::string answer = served.Answer(Get(c.path, served.port()));
    EXPECT_EQ(StatusOf(answer), c.status) << c.path;
    if (c.status == 200) {
      EXPECT_NE(answer.find(std::string("Content-Type: ") + c.type), std::string::npos)
          << c.path << answer;
    }
    // Every answer forbids inline script and other origins.
    EXPECT_NE(answer.find("Content-Security-Policy: default-src 'none'; script-src 'self';"),
              std::string::npos)
        << c.path;
    EXPECT_EQ(answer.find("unsafe-inline"), std::string::npos) << c.path;
  }
}

TEST(WebServer, TheStreamSendsEachChange) {
  Served served;
  Connection stream("127.0.0.1", served.port());
  stream.Send(Get("/api/stream", served.port()));
  // The first view comes without any change to the model. Waiting for it makes sure that the
  // stream is open before the reading below is sent. The line end right after the type, checked
  // next, shows that no charset was added.
  const std::string first = stream.ReadUntil("event: live\ndata: ");
  EXPECT_NE(first.find("Content-Type: text/event-stream\r\n"), std::string::npos) << first;
  const Reading reading{&served.channels[0], 42, LimitState::kAbove, 21.25f};
  served.model.Telemetry(1483607220, &reading, 1, {});
  // 21.25 keeps both decimals because the channel's step is 0.01. The value was not in the first
  // message, so finding it proves that the change was pushed.
  EXPECT_NE(stream.ReadUntil("\"value\":\"21.25\"").find("\"value\":\"21.25\""), std::string::npos);
}

TEST(WebServer, AStreamSendsAtMostEveryShortestInterval) {
  Served served;  // 10 ms
  Connection stream("127.0.0.1", served.port());
  stream.Send(Get("/api/stream", served.port()));
  stream.ReadUntil("event: live");
  // Changes as fast as a replay makes them, for 300 ms at least.
  const auto start = std::chrono::steady_clock::now();
  const Reading reading{&served.channels[0], 1, LimitState::kNormal, 1};
  int64_t stamp = 0;
  // The stamp rises with each call and ends up as the number of changes, which the failure message
  // prints.
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(300))
    served.model.Telemetry(++stamp, &reading, 1, {});
  // A value that none of the earlier frames had, so its arrival shows that the stream ends on the
  // newest view and not on one it skipped to.
  const Reading last{&served.channels[0], 2, LimitState::kNormal, 12.5};
  served.model.Telemetry(++stamp, &last, 1, {});
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                              start).count();
  const std::string received = stream.ReadUntil("\"value\":\"12.5\"");
  ASSERT_NE(received.find("\"value\":\"12.5\""), std::string::npos);  // the latest comes
  size_t messages = 0;
  for (size_t at = received.find("event: live"); at != std::string::npos;
       at = received.find("event: live", at + 1))
    ++messages;
  // One message per 10 ms, plus a few for the first view, the last one and rounding: 300 ms allow
  // at most 33, however many changes there were.
  EXPECT_LE(messages, ms / 10 + 3) << stamp << " changes in " << ms << " ms";
}

TEST(WebServer, CapsTheLiveStreams) {
  WebServerSettings settings;
  settings.max_streams = 2;
  Served served(settings);
  Connection a("127.0.0.1", served.port()), b("127.0.0.1", served.port());
  for (Connection* stream : {&a, &b}) {
    stream->Send(Get("/api/stream", served.port()));
    // A stream's first event proves that its place is counted. Without this wait the request below
    // could arrive before both places are taken.
    ASSERT_NE(stream->ReadUntil("event: live").find("event: live"), std::string::npos);
  }
  // The connection cap keeps its default of 48 here, so the 503 comes from the stream cap alone.
  EXPECT_EQ(StatusOf(served.Answer(Get("/api/stream", served.port()))), 503);
  // The page itself is still served beside the streams.
  EXPECT_EQ(StatusOf(served.Answer(Get("/", served.port()))), 200);
}

TEST(WebServer, CapsTheConnectionsServedAtOnce) {
  WebServerSettings settings;
  settings.max_streams = 1;
  // The server raises its cap to at least max_streams + 4, here 1 + 4 = 5, so this is the smallest
  // value that takes effect as written.
  settings.max_connections = 5;
  settings.read_timeout_seconds = 30;  // the idle ones hold their threads for the test
  Served served(settings);
  std::vector<std::unique_ptr<Connection>> idle;
  // Each connection stops in the middle of its headers, so the server keeps a thread reading it.
  // Five of them use up the cap, and the next one must be refused.
  for (int i = 0; i < 5; ++i) {
    idle.push_back(std::make_unique<Connection>("127.0.0.1", served.port()));
    idle.back()->Send("GET / HTTP/1.1\r\n");  // and never the rest
  }
  const std::string answer = served.Answer(Get("/", served.port()));
  EXPECT_EQ(StatusOf(answer), 503) << answer;
  // A served connection that ends makes room again.
  idle.pop_back();
  // The server needs a moment to notice the closed connection and free its thread, so the request
  // is tried again until it gets through.
  EXPECT_TRUE(testing::WaitUntil([&] {
    return StatusOf(served.Answer(Get("/", served.port()))) == 200;
  }));
}

TEST(WebServer, ASlowClientIsCutOff) {
  WebServerSettings settings;
  settings.read_timeout_seconds = 1;
  Served served(settings);
  Connection slow("127.0.0.1", served.port());
  // The Host lacks the port, but the request never gets as far as that check, because its headers
  // are never completed.
  slow.Send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n");  // the end of the headers never comes
  // A text that cannot arrive makes the read go on until the server closes, which the 1 second
  // timeout should bring about well within the minute.
  slow.ReadUntil("never sent");
  EXPECT_TRUE(slow.closed());
}

TEST(WebServer, StopEndsTheOpenStreams) {
  Served served;
  Connection stream("127.0.0.1", served.port());
  stream.Send(Get("/api/stream", served.port()));
  ASSERT_NE(stream.ReadUntil("event: live").find("event: live"), std::string::npos);
  served.server.Stop();
  // Reads on past whatever the stream had already sent, up to the close.
  stream.ReadUntil("never sent");
  EXPECT_TRUE(stream.closed());
  // Started again, on the same port.
  std::string error;
  // The port is still known after the stop. The settings ask for port 0, so getting the same
  // number again shows that the server reuses the one it had and does not ask the system for
  // another.
  const int port = served.port();
  ASSERT_EQ(served.server.Start(&error), 0) << error;
  EXPECT_EQ(served.port(), port);
  EXPECT_EQ(StatusOf(served.Answer(Get("/", port))), 200);
}

}  // namespace
}  // namespace statfeed
