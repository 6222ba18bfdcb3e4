// A web view of a model fed through standard input, for the browser tests and the benchmark:
// the run's limit watch in front of the model, as in statfeed. Prints "listening PORT" once
// serving, and "ok" after each command, so that the test knows when the model holds it.
// Commands, one a line, fields split by tabs:
//   channel N NAME UNIT LOW HIGH [STEP]   define a channel (UNIT one character, or empty;
//                                  STEP the value of a raw step, 0.5 unless given)
//   tables                         the channels so far become the tables in force
//   frame STAMP N:RAW:VALUE:LIMIT ...   a telemetry frame (LIMIT a LimitStateName word)
//   day N FIRST COUNT              COUNT frames of channel N only, one a second from FIRST
//   bulletin upper|lower TEXT
//   cal RECEIVED LOCAL
//   device up|down
//   stop | start                   the server stops (connections lost) or starts again
// Usage: statfeed_web_driver [PORT [STALE_SECONDS]]
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "statfeed/limit_watch.h"
#include "statfeed/web/tab_fields.h"
#include "statfeed/web/web_model.h"
#include "statfeed/web/web_server.h"

namespace {

using namespace statfeed;

LimitState StateNamed(const std::string& word) {
  for (LimitState state : {LimitState::kNormal, LimitState::kAbove, LimitState::kBelow,
                           LimitState::kFarAbove, LimitState::kFarBelow, LimitState::kNone})
    if (LimitStateName(state) == word) return state;
  return LimitState::kNone;
}

class Driver {
 public:
  Driver(PointSink* model, WebServer* server) : model_(model), server_(server) {}

  bool Run(const std::vector<std::string>& f) {
    const std::string& verb = f.empty() ? "" : f[0];
    if (verb == "channel" && f.size() >= 6) {
      Channel channel;
      channel.number = static_cast<uint8_t>(std::atoi(f[1].c_str()));
      channel.name_length = static_cast<uint8_t>(std::min<size_t>(f[2].size(), kChannelNameLength));
      f[2].copy(channel.name, channel.name_length);
      channel.unit = f[3].empty() ? 0 : static_cast<uint8_t>(f[3][0]);
      channel.low_limit = std::strtof(f[4].c_str(), nullptr);
      channel.high_limit = std::strtof(f[5].c_str(), nullptr);
      channel.step = f.size() > 6 ? std::strtof(f[6].c_str(), nullptr) : 0.5f;
      pending_.push_back(channel);
    } else if (verb == "tables") {
      channels_ = pending_;
      pending_.clear();
      model_->TablesChanged(channels_.data(), static_cast<int>(channels_.size()));
    } else if (verb == "frame" && f.size() >= 2) {
      bulletins_since_ = 0;
      std::vector<Reading> readings;
      for (size_t i = 2; i < f.size(); ++i) {
        int number = 0, raw = 0;
        float value = 0;
        char limit[16] = {};
        if (std::sscanf(f[i].c_str(), "%d:%d:%f:%15s", &number, &raw, &value, limit) != 4)
          return false;
        const Channel* channel = Find(number);
        if (channel == nullptr) return false;
        readings.push_back({channel, static_cast<uint8_t>(raw), StateNamed(limit), value});
      }
      last_stamp_ = std::atoll(f[1].c_str());
      model_->Telemetry(last_stamp_, readings.data(), static_cast<int>(readings.size()), {});
    } else if (verb == "day" && f.size() >= 4) {
      const Channel* channel = Find(std::atoi(f[1].c_str()));
      if (channel == nullptr) return false;
      const int64_t first = std::atoll(f[2].c_str());
      const int count = std::atoi(f[3].c_str());
      for (int i = 0; i < count; ++i) {
        const Reading reading{channel, static_cast<uint8_t>(i % 256), LimitState::kNormal,
                              static_cast<float>(i % 256)};
        model_->Telemetry(first + i, &reading, 1, {});
      }
    } else if (verb == "bulletin" && f.size() >= 3) {
      // Stamped as the feed stamps it: the last frame's stamp and a count since.
      model_->Bulletin(f[1] == "lower" ? TextLine::kLower : TextLine::kUpper, f[2],
                       last_stamp_ * 1000000000 + ++bulletins_since_, {});
    } else if (verb == "cal" && f.size() >= 3) {
      model_->Calibration(std::atoi(f[1].c_str()), std::atoi(f[2].c_str()), 0, {});
    } else if (verb == "device" && f.size() >= 2) {
      StationEvent event;
      event.kind = f[1] == "up" ? EventKind::kDeviceBack : EventKind::kDeviceLost;
      event.stamp = last_stamp_;
      event.live = true;
      event.device = "/dev/ttyS0";
      model_->Event(event, {});
    } else if (verb == "stop") {
      server_->Stop();
    } else if (verb == "start") {
      std::string error;
      if (server_->Start(&error) != 0) {
        std::cerr << error << "\n";
        return false;
      }
    } else {
      return false;
    }
    return true;
  }

 private:
  const Channel* Find(int number) const {
    for (const Channel& channel : channels_)
      if (channel.number == number) return &channel;
    return nullptr;
  }

  PointSink* model_;
  WebServer* server_;
  std::vector<Channel> pending_, channels_;
  int64_t last_stamp_ = 0;
  int64_t bulletins_since_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  WebModelSettings model_settings;
  if (argc > 2) model_settings.stale_seconds = std::atoi(argv[2]);
  WebModel model(model_settings);
  WebServerSettings settings;
  settings.port = argc > 1 ? std::atoi(argv[1]) : 0;
  WebServer server(model, settings);
  std::string error;
  if (server.Start(&error) != 0) {
    std::cerr << "statfeed_web_driver: " << error << "\n";
    return 1;
  }
  std::cout << "listening " << server.port() << std::endl;
  Checkpoint checkpoint;  // of no file: the watch starts afresh
  LimitWatch watch(&model, 1, &checkpoint);
  if (watch.Open(&error) != 0) {
    std::cerr << "statfeed_web_driver: " << error << "\n";
    return 1;
  }
  Driver driver(&watch, &server);
  std::string line;
  while (std::getline(std::cin, line))
    std::cout << (driver.Run(TabFields(line)) ? "ok" : "bad: " + line) << std::endl;
  return 0;
}
