// The web view's model fed as fast as it takes frames, alone and while 32 clients flood its
// server with requests for the live view and for a full channel's history (the heaviest
// answer: 100,000 points), side by side; medians of 3. Reception must never wait on clients:
// the goal is on the longest single frame (the feed's call into the model) during the flood.
// The rate shows what the flood costs beside it (processor time and memory, shared).
//
// Usage: web_flood_bench [frames, default 200000]
// Exit status: 0, or 2 when the goal is missed.
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "statfeed/web/web_server.h"

namespace {

using namespace statfeed;

constexpr int kReadings = 20;
constexpr int kClients = 32;
constexpr double kGoalMs = 1.0;  // the longest frame into the model during a flood
constexpr int64_t k0907 = 1483607220;

struct Station {
  Station() {
    for (int c = 0; c < kReadings; ++c) {
      channels[c].number = static_cast<uint8_t>(c);
      channels[c].name_length = 4;
      std::snprintf(channels[c].name, sizeof channels[c].name, "CH%02d", c);
      channels[c].unit = 'V';
      channels[c].high_limit = 100;
    }
  }
  Channel channels[kReadings];
};

struct Fed {
  double seconds = 0;     // for all the frames
  double longest_ms = 0;  // the longest single frame
};

Fed Feed(WebModel& model, const Station& station, int frames, int64_t first) {
  using Clock = std::chrono::steady_clock;
  Reading readings[kReadings];
  Fed fed;
  const auto start = Clock::now();
  for (int f = 0; f < frames; ++f) {
    for (int c = 0; c < kReadings; ++c) {
      const uint8_t raw = static_cast<uint8_t>(f + c);
      readings[c] = {&station.channels[c], raw, LimitState::kNormal, raw * 0.5f};
    }
    const auto before = Clock::now();
    model.Telemetry(first + f, readings, kReadings, {});
    fed.longest_ms = std::max(
        fed.longest_ms, std::chrono::duration<double, std::milli>(Clock::now() - before).count());
  }
  fed.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return fed;
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 200000;
  const Station station;
  WebModel model;
  model.TablesChanged(station.channels, kReadings);
  Feed(model, station, 100000, k0907);  // a full history to copy from the start
  WebServerSettings settings;
  settings.port = 0;
  WebServer server(model, settings);
  std::string error;
  if (server.Start(&error) != 0) {
    std::fprintf(stderr, "web_flood_bench: %s\n", error.c_str());
    return 1;
  }
  std::vector<double> alone, flooded, longest_alone, longest_flooded;
  std::atomic<long> answers{0};
  int64_t next = k0907 + 100000;
  for (int run = 0; run < 3; ++run) {
    const Fed quiet = Feed(model, station, frames, next);
    alone.push_back(quiet.seconds);
    longest_alone.push_back(quiet.longest_ms);
    next += frames;
    std::atomic<bool> stop{false};
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i)
      clients.emplace_back([&, i] {
        httplib::Client client("127.0.0.1", server.port());
        const std::string path =
            i % 2 == 0 ? "/api/live" : "/api/history?ch=" + std::to_string(i % kReadings);
        while (!stop)
          if (auto answer = client.Get(path.c_str()); answer && answer->status == 200) ++answers;
      });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the flood under way
    const Fed busy = Feed(model, station, frames, next);
    flooded.push_back(busy.seconds);
    longest_flooded.push_back(busy.longest_ms);
    next += frames;
    stop = true;
    for (std::thread& client : clients) client.join();
  }
  const double rate_alone = frames / bench::Median(alone);
  const double rate_flooded = frames / bench::Median(flooded);
  const double longest = bench::Median(longest_flooded);
  std::printf("answers during the floods: %ld\n", answers.load());
  bench::PrintFigure({"web view model, frames/s while 32 clients flood the server",
                      bench::Format("%.0f frames/s", rate_flooded),
                      bench::Format("alone %.0f frames/s", rate_alone),
                      bench::Format("%.2f", rate_flooded / rate_alone)});
  bench::PrintFigure({"web view model, longest frame during the flood",
                      bench::Format("%.3f ms", longest),
                      bench::Format("alone %.3f ms", bench::Median(longest_alone)), "-",
                      bench::Format("under %.0f ms", kGoalMs), bench::Judge(longest < kGoalMs)});
  return longest < kGoalMs ? 0 : 2;
}
