// statfeed --http as an operator runs it: the real binary on a capture of the test's own.
#include "statfeed/web/web_view.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

#include "statfeed/capture_fixture.h"
#include "statfeed/program_process.h"
#include "statfeed/test_station.h"
#include "statfeed/test_support.h"

namespace statfeed {
namespace {

using testing::k0907;

// BATT A VOLTS, a1 0.5, limits 10 and 20 (a blink margin of 4 raw steps: 2 V); a capture of
// raw 42 (21 V, above) and then raw 45 (22.5 V, far above).
struct Replay {
  Replay() {
    testing::WriteTables(dir.path(), 13, {{0, "BATT A VOLTS", "0", "0.5", "0", 'V'}},
                         "CHANNEL LOW HIGH\n0 10 20\n", "0\n");
    std::ofstream(dir.File("A.KSS"), std::ios::binary)
        << testing::Kiss(testing::TelemetryFrame(k0907, {{0, 42}}))
        << testing::Kiss(testing::TelemetryFrame(k0907 + 1, {{0, 45}}));
  }
  testing::TempDir dir;
};

// The port of "the web view is at http://127.0.0.1:PORT/" in err; 0 while it is not there.
int ServedPort(const std::string& err) {
  const std::string said = "web view is at http://127.0.0.1:";
  const size_t at = err.find(said);
  return at == std::string::npos ? 0 : std::atoi(err.c_str() + at + said.size());
}

// statfeed --http address on the replay's capture, once it has read it and serves on.
std::unique_ptr<testing::ProgramProcess> Serving(const Replay& replay, const std::string& address) {
  auto feed = std::make_unique<testing::ProgramProcess>(
      STATFEED_BINARY,
      std::vector<std::string>{"--http", address, "--tables", replay.dir.path(),
                               replay.dir.File("A.KSS")},
      replay.dir.path(), "feed");
  EXPECT_TRUE(testing::WaitUntil([&] {
    return feed->Err().find("the web view is served until stopped") != std::string::npos;
  })) << feed->Err();
  return feed;
}

TEST(WebViewProgram, AReplayStaysOnViewUntilStopped) {
  Replay replay;
  const auto serving = Serving(replay, "127.0.0.1:0");
  testing::ProgramProcess& feed = *serving;
  const int port = ServedPort(feed.Err());
  ASSERT_GT(port, 0) << feed.Err();
  httplib::Client client("127.0.0.1", port);
  const auto answer = client.Get("/api/live");
  ASSERT_TRUE(answer) << "no answer";
  const nlohmann::json live = nlohmann::json::parse(answer->body);
  EXPECT_EQ(live["stamp"], k0907 + 1);
  EXPECT_EQ(live["versions"], nullptr);  // the capture sent no version pair
  ASSERT_EQ(live["channels"].size(), 1u);
  EXPECT_EQ(live["channels"][0]["name"], "BATT A VOLTS");
  EXPECT_EQ(live["channels"][0]["value"], "22.5");
  EXPECT_EQ(live["channels"][0]["limit"], "far_above");
  EXPECT_EQ(live["channels"][0]["low"], 10.0);
  EXPECT_EQ(live["channels"][0]["high"], 20.0);
  // One limit event: normal to far above at the second frame (the first, above, settled too).
  ASSERT_EQ(live["events"].size(), 2u) << live["events"].dump();
  EXPECT_EQ(live["events"][1]["text"],
            "2017-01-05T09:07:01Z  0 BATT A VOLTS = 22.5 V  FAR ABOVE high limit 20 (was above)");
  EXPECT_FALSE(feed.Ended());  // the capture is read, and the view stays
  feed.Signal(SIGTERM);
  EXPECT_EQ(feed.Wait(), 128 + SIGTERM);  // as every run a stop signal ends
  EXPECT_EQ(feed.Out(), "");  // --http alone writes no line protocol
}

TEST(WebViewProgram, AnAddressInUseEndsTheRunAtOnce) {
  Replay replay;
  WebModel model;
  WebServerSettings settings;
  settings.port = 0;
  WebServer taken(model, settings);
  std::string error, err;
  ASSERT_EQ(taken.Start(&error), 0) << error;
  const std::string address = "127.0.0.1:" + std::to_string(taken.port());
  EXPECT_EQ(testing::RunToEnd(STATFEED_BINARY,
                              {"--http", address, "--tables", replay.dir.path(),
                               replay.dir.File("A.KSS")},
                              replay.dir.path(), "feed", nullptr, &err),
            1);
  EXPECT_NE(err.find("cannot listen on " + address), std::string::npos) << err;
}

TEST(WebViewProgram, AnAddressBeyondThisMachineIsSaid) {
  Replay replay;
  const auto serving = Serving(replay, "0.0.0.0:0");
  testing::ProgramProcess& feed = *serving;
  EXPECT_NE(feed.Err().find("is open to every machine that reaches this one"), std::string::npos)
      << feed.Err();
  feed.Signal(SIGTERM);
  EXPECT_EQ(feed.Wait(), 128 + SIGTERM);
}

}  // namespace
}  // namespace statfeed
