// statfeed --tnc stopped while a frame is half received, and started again on the same state
// and capture: the cut frame is in neither capture nor output, and every frame after it comes
// whole and once; so too after a kill, and after a stop between frames followed by the tail of
// a frame whose start was lost. A frame whose rest comes during the stop's grace is kept whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "platform/serial_test_support.h"
#include "statfeed/program_process.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/live_pieces.h"

namespace e2e {
namespace {

using namespace std::string_literals;  // byte strings that hold 0x00
using patience::WaitUntil;
using platform::testing::PtyPair;
using platform::testing::WriteAllTo;
using statfeed::testing::ProgramProcess;

const std::string kStatfeed = STATFEED_BINARY;
constexpr int kStopped = 128 + SIGTERM;

// Telemetry frame n (1 to 9): FEND, command byte 0, the header 00 00 00 03, type 2, the time
// stamp 0x6B3B5E0n (little-endian), channel 0 at raw n, FEND. No FEND or FESC inside.
std::string Telemetry(int n) {
  const char digit = static_cast<char>(n);
  return "\xC0\x00\x00\x00\x00\x03\x02"s + digit + "\x5E\x3B\x6B\x00"s + digit + "\xC0";
}
// Its line in the text hex log, the time left as a pattern: what lies between its command
// byte and its closing FEND.
std::string TelemetryLine(int n) {
  const std::string frame = Telemetry(n);
  return LogLinePattern(frame.substr(2, frame.size() - 3));
}

// Frame 3, cut after its time stamp's first byte, and the rest.
const std::string kHalf = Telemetry(3).substr(0, 8);
const std::string kRest = Telemetry(3).substr(8);

// The TNC's end of a pty. The test holds the slave open too: the pty is not hung up when
// statfeed lets it go, and the next run opens the same one.
class FakeTnc {
 public:
  FakeTnc() : held_slave_(open(pair_.slave_path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {}
  ~FakeTnc() {
    if (held_slave_ >= 0) close(held_slave_);
  }
  FakeTnc(const FakeTnc&) = delete;
  FakeTnc& operator=(const FakeTnc&) = delete;
  const std::string& device() const { return pair_.slave_path(); }
  bool Send(const std::string& bytes) { return WriteAllTo(pair_.master(), bytes); }

 private:
  PtyPair pair_;
  int held_slave_;
};

// The parameter: the binary capture (false) or the text hex log (true).
class StatfeedStop : public ::testing::TestWithParam<bool> {
 protected:
  bool TextLog() const { return GetParam(); }
  std::string CaptureName() const { return TextLog() ? "LIVE.LOG" : "LIVE.KSS"; }

  // A run on the TNC, its output in NAME.err; once it receives.
  std::unique_ptr<ProgramProcess> StartRun(const std::string& name) {
    std::vector<std::string> args = {"--tnc", tnc_.device(), "-K", "-R", "19200"};
    args.insert(args.end(), {"--state", "S.STATE", "--out", "line=OUT.LP"});
    args.insert(args.end(), {"--capture", CaptureName()});
    if (TextLog()) args.push_back("--text-log");
    auto run = std::make_unique<ProgramProcess>(kStatfeed, args, dir_.path(), name);
    EXPECT_TRUE(WaitUntil([&] { return Said(name, "tnc: receiving from "); })) << run->Err();
    return run;
  }
  // A run that gets the frames before, whole, and then frame 3 up to its cut, and is stopped
  // then: once it waits for the end of frame 3.
  std::unique_ptr<ProgramProcess> StoppedInsideFrame(const std::string& name,
                                                     const std::vector<int>& before) {
    auto run = StartRun(name);
    std::string bytes;
    for (const int n : before) bytes += Telemetry(n);
    EXPECT_TRUE(tnc_.Send(bytes + kHalf));
    EXPECT_TRUE(WaitUntil([&] { return CaptureHolds(before); })) << Read(CaptureName());
    run->Signal(SIGTERM);
    EXPECT_TRUE(WaitUntil([&] { return Said(name, "for the end of the frame in flight"); }))
        << run->Err();
    return run;
  }
  // A run that gets bytes and is stopped once frame last is in the output.
  void RunUntilFed(const std::string& name, const std::string& bytes, int last) {
    auto run = StartRun(name);
    ASSERT_TRUE(tnc_.Send(bytes));
    EXPECT_TRUE(WaitUntil([&] { return Out(last); })) << Read("OUT.LP") << run->Err();
    run->Signal(SIGTERM);
    EXPECT_EQ(run->Wait(), kStopped) << run->Err();
    EXPECT_FALSE(Said(name, "tnc: stopped inside a frame")) << run->Err();
  }
  bool Said(const std::string& run, const std::string& text) const {
    return Read(run + ".err").find(text) != std::string::npos;
  }
  std::string Read(const std::string& name) const { return ReadFile(dir_.File(name)); }

  // Whether the capture holds these frames, whole and in order, and nothing else.
  bool CaptureHolds(const std::vector<int>& frames) const {
    std::string expected;
    for (const int n : frames) expected += TextLog() ? TelemetryLine(n) : Telemetry(n);
    const std::string capture = Read(CaptureName());
    return TextLog() ? std::regex_match(capture, std::regex(expected)) : capture == expected;
  }
  // The frames in the line output, by their channel 0's raw value, in order.
  std::vector<int> FramesOut() const {
    const std::string out = Read("OUT.LP");
    const std::regex reading(R"(telemetry,ch=0,[^\n]*raw=(\d+)i)");
    std::vector<int> frames;
    for (auto at = std::sregex_iterator(out.begin(), out.end(), reading);
         at != std::sregex_iterator(); ++at)
      frames.push_back(std::stoi((*at)[1]));
    return frames;
  }
  bool Out(int n) const {
    const std::vector<int> frames = FramesOut();
    return std::find(frames.begin(), frames.end(), n) != frames.end();
  }
  // What the state says of how reception ended on the TNC's device; null while there is none.
  nlohmann::json Record() const {
    const nlohmann::json state = nlohmann::json::parse(Read("S.STATE"), nullptr, false);
    return state.is_object() ? state.value("reception", nlohmann::json()) : nlohmann::json();
  }
  nlohmann::json RecordOf(bool inside_frame) const {
    return {{"device", tnc_.device()}, {"inside_frame", inside_frame}};
  }

  FakeTnc tnc_;
  RunDir dir_;
};

INSTANTIATE_TEST_SUITE_P(CaptureAndTextLog, StatfeedStop, ::testing::Bool(),
                         [](const auto& line) { return line.param ? "TextLog" : "Capture"; });

// The first run stops with frame 3 half received: the capture ends after frame 2, the state
// says the run ended inside a frame. The second run leaves out the rest, when it comes, and
// takes every frame after it whole.
TEST_P(StatfeedStop, ARestartLeavesOutTheRestOfTheFrameTheStopCut) {
  for (const bool rest_comes : {true, false}) {
    SCOPED_TRACE(rest_comes ? "the rest comes after the restart" : "the rest is lost");
    const std::string runs = rest_comes ? "rest" : "lost";  // the runs' output: rest1.err, ...
    std::remove(dir_.File("S.STATE").c_str());
    std::remove(dir_.File("OUT.LP").c_str());
    std::remove(dir_.File(CaptureName()).c_str());

    auto first = StoppedInsideFrame(runs + "1", {1, 2});
    EXPECT_EQ(first->Wait(), kStopped) << first->Err();
    EXPECT_TRUE(Said(runs + "1", "tnc: stopped inside a frame")) << first->Err();
    EXPECT_TRUE(CaptureHolds({1, 2})) << Read(CaptureName());
    EXPECT_EQ(Record(), RecordOf(true)) << Read("S.STATE");

    // The rest's FEND is kept as an opening FEND, doubled by frame 4's own.
    RunUntilFed(runs + "2", (rest_comes ? kRest : "") + Telemetry(4) + Telemetry(5), 5);
    EXPECT_TRUE(
        Said(runs + "2",
             "tnc: the last run ended inside a frame, or not cleanly: its rest is left out"));
    EXPECT_TRUE(CaptureHolds({1, 2, 4, 5})) << Read(CaptureName());
    EXPECT_EQ(FramesOut(), (std::vector<int>{1, 2, 4, 5})) << Read("OUT.LP");
    EXPECT_EQ(Record(), RecordOf(false)) << Read("S.STATE");
  }
}

// A run stopped between frames, and a frame whose start came while statfeed was down and was
// lost with it (as a serial port drops what comes while it is closed): the restart leaves out
// its tail all the same.
TEST_P(StatfeedStop, ARestartAfterAStopBetweenFramesLeavesOutATailToo) {
  RunUntilFed("first", Telemetry(1) + Telemetry(2), 2);
  EXPECT_FALSE(Said("first", "for the end of the frame in flight"));
  EXPECT_EQ(Record(), RecordOf(false)) << Read("S.STATE");

  RunUntilFed("second", kRest + Telemetry(4), 4);
  EXPECT_TRUE(Said("second",
                   "tnc: going on from the last run: what comes before the first FEND "
                   "is left out"));
  EXPECT_TRUE(CaptureHolds({1, 2, 4})) << Read(CaptureName());
  EXPECT_EQ(FramesOut(), (std::vector<int>{1, 2, 4})) << Read("OUT.LP");
}

// A run killed with a frame half received (no grace, no last word in the state): the state
// saved while it ran already says inside a frame, and the next run goes on in step.
TEST_P(StatfeedStop, ARestartAfterAKillLeavesOutTheRestToo) {
  auto first = StartRun("first");
  ASSERT_TRUE(tnc_.Send(Telemetry(1) + Telemetry(2) + kHalf));
  EXPECT_TRUE(WaitUntil([&] { return CaptureHolds({1, 2}) && Out(2); })) << Read("OUT.LP");
  EXPECT_TRUE(WaitUntil([&] { return Record() == RecordOf(true); })) << Read("S.STATE");
  first->Signal(SIGKILL);
  EXPECT_EQ(first->Wait(), 128 + SIGKILL);

  RunUntilFed("second", kRest + Telemetry(4) + Telemetry(5), 5);
  EXPECT_TRUE(Said("second", "tnc: the last run ended inside a frame, or not cleanly"));
  EXPECT_TRUE(CaptureHolds({1, 2, 4, 5})) << Read(CaptureName());
  EXPECT_EQ(FramesOut(), (std::vector<int>{1, 2, 4, 5})) << Read("OUT.LP");
  EXPECT_EQ(Record(), RecordOf(false)) << Read("S.STATE");
}

// The rest comes while the stop waits for it: the frame is kept whole, fed by the next run.
TEST_P(StatfeedStop, AFrameThatEndsWithinTheGraceIsKeptWhole) {
  auto first = StoppedInsideFrame("first", {1});
  ASSERT_TRUE(tnc_.Send(kRest));
  EXPECT_EQ(first->Wait(), kStopped) << first->Err();
  EXPECT_FALSE(Said("first", "tnc: stopped inside a frame")) << first->Err();
  EXPECT_TRUE(CaptureHolds({1, 3})) << Read(CaptureName());
  EXPECT_EQ(Record(), RecordOf(false)) << Read("S.STATE");

  RunUntilFed("second", Telemetry(4), 4);
  EXPECT_TRUE(CaptureHolds({1, 3, 4})) << Read(CaptureName());
  EXPECT_EQ(FramesOut(), (std::vector<int>{1, 3, 4})) << Read("OUT.LP");
}

// Asked again, statfeed waits no longer: the frame is cut as if the grace had run out.
TEST_P(StatfeedStop, ASecondStopSignalEndsTheGrace) {
  auto run = StoppedInsideFrame("run", {1});
  run->Signal(SIGINT);
  EXPECT_EQ(run->Wait(), kStopped) << run->Err();  // the first signal's status
  EXPECT_TRUE(Said("run", "tnc: stopping at once: asked again")) << run->Err();
  EXPECT_TRUE(Said("run", "tnc: stopped inside a frame")) << run->Err();
  EXPECT_TRUE(CaptureHolds({1})) << Read(CaptureName());
  EXPECT_EQ(Record(), RecordOf(true)) << Read("S.STATE");
}

}  // namespace
}  // namespace e2e
