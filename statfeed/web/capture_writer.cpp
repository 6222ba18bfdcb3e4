// The capture side of the browser tests against the real statfeed: writes the tables into DIR
// and appends frames, as the monitor's live reception does, to DIR/LIVE.KSS, on the same
// commands the model driver takes (web_driver.cpp), so that one test drives either. Only what
// a station sends goes in: a frame's pairs are its channel and raw byte (values and states are
// statfeed's to work out from the tables), and "cal R" is the station's version.
//   channel N NAME UNIT LOW HIGH [STEP]   a channel: a0 0, a1 STEP (0.5 unless given)
//   tables VERSION                   the tables files, of that local version; an empty capture
//   frame STAMP N:RAW[:...] ...      a telemetry frame
//   day N FIRST COUNT                COUNT frames of channel N only, one a second from FIRST
//   cal RECEIVED                     a telemetry frame of the version pair alone
//   bulletin upper|lower TEXT
// Prints "ok" after each command once its bytes are written.
// Usage: statfeed_web_capture DIR
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "statfeed/capture_fixture.h"
#include "statfeed/web/tab_fields.h"

namespace {

using namespace statfeed::testing;

class Writer {
 public:
  explicit Writer(std::string dir) : dir_(std::move(dir)) {}

  bool Run(const std::vector<std::string>& f) {
    const std::string& verb = f.empty() ? "" : f[0];
    if (verb == "channel" && f.size() >= 6) {
      const int number = std::atoi(f[1].c_str());
      equations_.push_back({number, f[2], "0", f.size() > 6 ? f[6] : "0.5", "0",
                            f[3].empty() ? ' ' : f[3][0]});
      limits_ += f[1] + " " + f[4] + " " + f[5] + "\n";
    } else if (verb == "tables" && f.size() >= 2) {
      WriteTables(dir_, std::atoi(f[1].c_str()), equations_, limits_, "0\n");
      return Append("");
    } else if (verb == "frame" && f.size() >= 2) {
      std::vector<std::pair<int, int>> pairs;
      for (size_t i = 2; i < f.size(); ++i) {
        int number = 0, raw = 0;
        if (std::sscanf(f[i].c_str(), "%d:%d", &number, &raw) != 2) return false;
        pairs.emplace_back(number, raw);
      }
      last_stamp_ = std::atoll(f[1].c_str());
      return Append(Kiss(TelemetryFrame(last_stamp_, pairs)));
    } else if (verb == "day" && f.size() >= 4) {
      const int number = std::atoi(f[1].c_str());
      const int64_t first = std::atoll(f[2].c_str());
      std::string bytes;
      for (int i = 0, count = std::atoi(f[3].c_str()); i < count; ++i)
        bytes += Kiss(TelemetryFrame(first + i, {{number, i % 256}}));
      last_stamp_ = first + std::atoi(f[3].c_str()) - 1;
      return Append(bytes);
    } else if (verb == "cal" && f.size() >= 2) {
      return Append(Kiss(TelemetryFrame(last_stamp_, {{255, std::atoi(f[1].c_str())}})));
    } else if (verb == "bulletin" && f.size() >= 3) {
      return Append(Kiss(TextFrame(f[1] == "lower" ? 6 : 1, f[2])));
    } else {
      return false;
    }
    return true;
  }

 private:
  bool Append(const std::string& bytes) {
    std::ofstream out(dir_ + "/LIVE.KSS", std::ios::binary | std::ios::app);
    out << bytes;
    out.flush();
    return static_cast<bool>(out);
  }

  const std::string dir_;
  std::vector<TableLine> equations_;
  std::string limits_ = "CHANNEL LOW HIGH\n";
  int64_t last_stamp_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: statfeed_web_capture DIR\n";
    return 2;
  }
  Writer writer(argv[1]);
  std::cout << "listening 0" << std::endl;  // as the model driver starts; no port of its own
  std::string line;
  while (std::getline(std::cin, line))
    std::cout << (writer.Run(statfeed::TabFields(line)) ? "ok" : "bad: " + line) << std::endl;
  return 0;
}
