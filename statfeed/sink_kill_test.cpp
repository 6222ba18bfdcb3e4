// A feeder killed with SIGKILL midway and started again on the same state file, while its
// capture grows: the files it writes equal one clean run's byte for byte, and the database holds
// every point of the capture once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "statfeed/test_station.h"

namespace statfeed {
namespace {

using testing::InfluxdProcess;
using testing::ReadFile;
using testing::TempDir;

// Frames first to last as the driver's capture holds them: 100 bytes each, "F" and the number.
std::string Records(int first, int last) {
  std::string bytes;
  for (int frame = first; frame <= last; ++frame) {
    std::string record = "F" + std::to_string(frame) + " ";
    record.resize(testing::kFrameBytes - 1, '.');
    bytes += record + "\n";
  }
  return bytes;
}

class Driver {
 public:
  Driver(const TempDir& dir, const std::string& name, const std::string& capture,
         const InfluxdProcess& influxd, int pace_ms = 0) {
    std::vector<std::string> args = {SINK_DRIVER,
                                     dir.File(name + ".state"),
                                     capture,
                                     dir.File(name + ".lp"),
                                     dir.File(name + ".csv"),
                                     influxd.url(),
                                     name};
    if (pace_ms > 0) args.push_back(std::to_string(pace_ms));
    pid_ = fork();
    if (pid_ == 0) {
      std::vector<char*> argv;
      for (std::string& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
  }
  ~Driver() {
    if (pid_ > 0) Kill();
  }
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void Kill() {
    kill(pid_, SIGKILL);
    Wait();
  }

 private:
  pid_t pid_ = -1;
};

// The lowest offset the state file says every sink has, -1 while there is none.
int64_t Done(const std::string& state) {
  const nlohmann::json saved = nlohmann::json::parse(ReadFile(state), nullptr, false);
  if (!saved.contains("sources") || saved["sources"].empty()) return -1;
  return saved["sources"][0]["done"].get<int64_t>();
}

// influxd with the databases clean and killed, and the clean run over frames 1 to 300 of
// WHOLE.KSS in dir.
void StartWithACleanRun(InfluxdProcess& influxd, const TempDir& dir) {
  std::string error;
  ASSERT_EQ(influxd.Start(&error), 0) << error;
  influxd.Query("CREATE DATABASE clean");
  influxd.Query("CREATE DATABASE killed");
  testing::WriteFile(dir.File("WHOLE.KSS"), Records(1, 300));
  ASSERT_EQ(Driver(dir, "clean", dir.File("WHOLE.KSS"), influxd).Wait(), 0);
}

TEST(SinkKill, AKilledFeederStartedAgainWritesEveryPointOnceWhileItsCaptureGrows) {
  InfluxdProcess influxd;
  TempDir dir;
  ASSERT_NO_FATAL_FAILURE(StartWithACleanRun(influxd, dir));

  testing::WriteFile(dir.File("GROWING.KSS"), Records(1, 200));
  for (int kill_at : {20, 120}) {  // once in the first part, once after it has grown
    Driver paced(dir, "killed", dir.File("GROWING.KSS"), influxd, 5);
    ASSERT_TRUE(
        testing::WaitUntil([&] { return Done(dir.File("killed.state")) >= kill_at * 100; }));
    paced.Kill();
    if (kill_at == 20) testing::AppendFile(dir.File("GROWING.KSS"), Records(201, 300));
  }
  ASSERT_EQ(Driver(dir, "killed", dir.File("GROWING.KSS"), influxd).Wait(), 0);

  EXPECT_EQ(ReadFile(dir.File("killed.lp")), ReadFile(dir.File("clean.lp")));
  EXPECT_EQ(ReadFile(dir.File("killed.csv")), ReadFile(dir.File("clean.csv")));
  // 20 readings a frame, 2 a record (every fifth frame), a bulletin every tenth; a CSV row a
  // frame under one header.
  const std::string lines = ReadFile(dir.File("clean.lp"));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 300 * 20 + 60 * 2 + 30);
  const std::string rows = ReadFile(dir.File("clean.csv"));
  EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 1 + 300);
  EXPECT_EQ(testing::CheckFrames(influxd, "killed", 1, 300), "");
  EXPECT_EQ(testing::CheckFrames(influxd, "clean", 1, 300), "");
}

// How much longer the line file is than the state counts, -1 while the state counts nothing.
int64_t AheadOfTheState(const TempDir& dir, const std::string& name) {
  const nlohmann::json saved =
      nlohmann::json::parse(ReadFile(dir.File(name + ".state")), nullptr, false);
  if (!saved.contains("sinks") || Done(dir.File(name + ".state")) <= 0) return -1;
  for (const nlohmann::json& sink : saved["sinks"]) {
    if (sink["key"].get<std::string>().rfind("line:", 0) != 0) continue;
    return static_cast<int64_t>(ReadFile(dir.File(name + ".lp")).size()) -
           sink["length"].get<int64_t>();
  }
  return -1;
}

// The state is saved about once a second while points come: a kill between two saves leaves
// the files longer than the state counts, and the restart cuts them back and writes again.
TEST(SinkKill, AKillBetweenTwoSavesOfTheStateWritesEveryPointOnce) {
  InfluxdProcess influxd;
  TempDir dir;
  ASSERT_NO_FATAL_FAILURE(StartWithACleanRun(influxd, dir));
  {
    Driver paced(dir, "killed", dir.File("WHOLE.KSS"), influxd, 5);
    // Two of the driver's 4096-byte blocks past what the state counts.
    ASSERT_TRUE(testing::WaitUntil([&] { return AheadOfTheState(dir, "killed") >= 8192; }));
    paced.Kill();
  }
  ASSERT_GT(AheadOfTheState(dir, "killed"), 0);
  ASSERT_EQ(Driver(dir, "killed", dir.File("WHOLE.KSS"), influxd).Wait(), 0);
  EXPECT_EQ(ReadFile(dir.File("killed.lp")), ReadFile(dir.File("clean.lp")));
  EXPECT_EQ(ReadFile(dir.File("killed.csv")), ReadFile(dir.File("clean.csv")));
  EXPECT_EQ(testing::CheckFrames(influxd, "killed", 1, 300), "");
}

}  // namespace
}  // namespace statfeed
