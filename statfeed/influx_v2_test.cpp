// The 2.x write API, which Debian's influxd (1.6) does not serve, against a small real HTTP
// server of the test's own that answers as the 2.x API documents; and https.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "statfeed/influx_sink.h"
#include "statfeed/test_support.h"

namespace statfeed {
namespace {

using Clock = std::chrono::steady_clock;
using testing::KeptReports;
using testing::MakeChannel;

constexpr int64_t k0907 = 1483607220;

struct Answer {
  int status;
  std::string body;
  std::string retry_after;
};

struct Received {
  Clock::time_point when;
  std::string target, authorization, content_type, body;
};

// Answers POST /api/v2/write with script(n) for the n-th request (from 0).
class WriteServer {
 public:
  WriteServer(std::function<Answer(int)> script, httplib::Server* server)
      : script_(std::move(script)), server_(server) {
    server_->Post("/api/v2/write", [this](const httplib::Request& request,
                                          httplib::Response& response) {
      std::lock_guard lock(mutex_);
      received_.push_back({Clock::now(), request.target, request.get_header_value("Authorization"),
                           request.get_header_value("Content-Type"), request.body});
      const Answer answer = script_(static_cast<int>(received_.size() - 1));
      response.status = answer.status;
      if (!answer.body.empty()) response.set_content(answer.body, "application/json");
      if (!answer.retry_after.empty()) response.set_header("Retry-After", answer.retry_after);
    });
    port_ = server_->bind_to_any_port("127.0.0.1");  // listening from here on
    thread_ = std::thread([this] { server_->listen_after_bind(); });
  }
  ~WriteServer() {
    server_->stop();
    thread_.join();
  }
  int port() const { return port_; }
  std::vector<Received> received() const {
    std::lock_guard lock(mutex_);
    return received_;
  }

 private:
  std::function<Answer(int)> script_;
  httplib::Server* server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<Received> received_;
};

struct V2Feed {
  V2Feed(const std::string& url, const std::string& ca_file = "") {
    std::string error;
    EXPECT_EQ(checkpoint.Open({""}, &error), 0);
    InfluxTarget target;
    target.url = url;
    target.api = 2;
    target.org = "club";
    target.bucket = "tele";
    target.credentials.token = "tok-123";
    target.ca_file = ca_file;
    OutboxSettings settings;
    settings.first_backoff_ms = 20;
    sink = InfluxSink::Open(target, {}, settings, "ST", &checkpoint, &reports, &error);
    EXPECT_NE(sink, nullptr) << error;
    sink->TablesChanged(&channel, 1);
  }
  int Frames(int count) {
    for (int frame = 1; frame <= count; ++frame) {
      const Reading reading{&channel, static_cast<uint8_t>(frame), LimitState::kNormal,
                            frame * 1.0f};
      if (sink->Telemetry(k0907 + frame, &reading, 1, {0, frame * 10}) != 0) return -1;
    }
    return 0;
  }

  Channel channel = MakeChannel(3, "BATT", 'V');
  Checkpoint checkpoint;
  KeptReports reports;
  std::unique_ptr<InfluxSink> sink;
};

constexpr const char* kTwoLines =
    "telemetry,ch=3,channel=BATT,station=ST,unit=V value=1,raw=1i,limit=\"normal\" "
    "1483607221000000000\n"
    "telemetry,ch=3,channel=BATT,station=ST,unit=V value=2,raw=2i,limit=\"normal\" "
    "1483607222000000000\n";

TEST(InfluxV2, TooManyRequestsWaitsRetryAfterAndAnUnavailableServerIsRetried) {
  httplib::Server http;
  WriteServer server(
      [](int n) {
        if (n == 0)
          return Answer{429, R"({"code":"too many requests","message":"slow down"})", "1"};
        if (n == 1) return Answer{503, "", ""};
        return Answer{204, "", ""};
      },
      &http);
  V2Feed feed("http://127.0.0.1:" + std::to_string(server.port()));
  ASSERT_EQ(feed.Frames(2), 0);
  ASSERT_EQ(feed.sink->Close(), 0) << feed.reports.All();
  const std::vector<Received> received = server.received();
  ASSERT_EQ(received.size(), 3u);
  for (const Received& r : received) {
    EXPECT_EQ(r.target, "/api/v2/write?org=club&bucket=tele&precision=ns");
    EXPECT_EQ(r.authorization, "Token tok-123");
    EXPECT_EQ(r.content_type, "text/plain; charset=utf-8");
    EXPECT_EQ(r.body, kTwoLines);  // the same batch, whole, each time
  }
  EXPECT_GE(received[1].when - received[0].when, std::chrono::milliseconds(1000));
  const std::string reports = feed.reports.All();
  EXPECT_NE(reports.find("answered 429: slow down; the points wait and go again"),
            std::string::npos)
      << reports;
  EXPECT_NE(reports.find("takes the writes again"), std::string::npos) << reports;
}

TEST(InfluxV2, RefusedCredentialsStopTheSinkAndTheTokenIsNeverShown) {
  httplib::Server http;
  WriteServer server(
      [](int) {
        return Answer{401, R"({"code":"unauthorized","message":"token tok-123 is not valid"})", ""};
      },
      &http);
  V2Feed feed("http://127.0.0.1:" + std::to_string(server.port()));
  feed.Frames(2);
  EXPECT_EQ(feed.sink->Close(), -1);
  EXPECT_EQ(server.received().size(), 1u);  // not retried
  const std::string reports = feed.reports.All();
  EXPECT_NE(reports.find("refused the writes (401): token *** is not valid"), std::string::npos)
      << reports;
  EXPECT_EQ(reports.find("tok-123"), std::string::npos) << reports;
  EXPECT_EQ(feed.Frames(1), -1);  // and every later call says so
}

// A certificate for 127.0.0.1 made for the test by the openssl command.
bool MakeCertificate(const testing::TempDir& dir) {
  const std::string command =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
      "-addext subjectAltName=IP:127.0.0.1 -keyout " +
      dir.File("key.pem") + " -out " + dir.File("cert.pem") + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

TEST(InfluxV2, HttpsWithTheCertificateTrustedAndNotTrusted) {
  testing::TempDir dir;
  ASSERT_TRUE(MakeCertificate(dir)) << "the openssl command is missing";
  httplib::SSLServer https(dir.File("cert.pem").c_str(), dir.File("key.pem").c_str());
  WriteServer server([](int) { return Answer{204, "", ""}; }, &https);
  const std::string url = "https://127.0.0.1:" + std::to_string(server.port());
  {
    V2Feed trusted(url, dir.File("cert.pem"));
    ASSERT_EQ(trusted.Frames(2), 0);
    ASSERT_EQ(trusted.sink->Close(), 0) << trusted.reports.All();
    ASSERT_EQ(server.received().size(), 1u);
    EXPECT_EQ(server.received()[0].body, kTwoLines);
  }
  V2Feed untrusted(url);  // the system's certificates do not know it: no retry mends that
  untrusted.Frames(2);
  EXPECT_EQ(untrusted.sink->Close(), -1);
  EXPECT_NE(untrusted.reports.All().find("certificate"), std::string::npos)
      << untrusted.reports.All();
  EXPECT_EQ(server.received().size(), 1u);
}

}  // namespace
}  // namespace statfeed
