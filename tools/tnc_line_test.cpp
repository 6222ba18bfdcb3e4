#include "tools/tnc_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tncsim {
namespace {

// At 10000 bit/s a byte takes 1000 us: byte k after a restart may go at k * 1000 us.
constexpr int64_t kBitRate = 10000;
constexpr int64_t kStartTime = 1700000000;
constexpr size_t kAll = static_cast<size_t>(-1);

const std::string kExitFrame = "\xC0\xC0\xFF\xC0";
const std::string kSetUp = "KISS ON\rRESTART\r";
const std::string kSetUpAnswer =
    "KISS ON\r\nKISS on: the next RESTART enters KISS mode\r\ncmd:RESTART\r\n";

// Frame i: FEND, 0x00, i, filler, FEND; size bytes in all.
Bytes FakeFrame(int i, size_t size) {
  Bytes frame(size, 0x41);
  frame.front() = frame.back() = 0xC0;
  frame[1] = 0x00;
  frame[2] = static_cast<uint8_t>(i);
  return frame;
}

struct FakeSource : FrameSource {
  FakeSource(size_t frame_size, int frame_count = -1) : size(frame_size), count(frame_count) {}
  void Restart() override {
    ++restarts;
    next = 0;
  }
  bool Next(int64_t now, Bytes* framed) override {
    if (count >= 0 && next >= count) return false;
    times.push_back(now);
    *framed = FakeFrame(next++, size);
    return true;
  }
  size_t size;
  int count;  // -1: endless
  int next = 0;
  int restarts = 0;
  std::vector<int64_t> times;
};

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string Frames(int first, int last, size_t size) {
  std::string frames;
  for (int i = first; i <= last; ++i) frames += Text(FakeFrame(i, size));
  return frames;
}

// The line and a peer that takes what it has room for; what went, and of which kind.
class LineTest : public ::testing::Test {
 protected:
  void Start(Mode mode, int64_t interval_ms, FakeSource* source) {
    line_ =
        std::make_unique<TncLine>(LineSettings{kBitRate, interval_ms, mode}, source, 0, kStartTime);
  }
  void Receive(const std::string& bytes, int64_t now_us) {
    line_->Received(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), now_us);
  }
  // One turn of the port at now_us, the peer taking at most room bytes.
  void Step(int64_t now_us, size_t room = kAll) {
    for (;;) {
      const Chunk chunk = line_->Pending(now_us);
      if (chunk.size == 0) return;
      const size_t taken = std::min(room, chunk.size);
      sent_.append(reinterpret_cast<const char*>(chunk.data), taken);
      kinds_.append(taken, chunk.kiss ? 'k' : 'a');
      room -= taken;
      line_->Sent(taken);
      if (taken < chunk.size) return;
    }
  }
  // Turns every 10 ms from from_us up to to_us.
  void Run(int64_t from_us, int64_t to_us) {
    for (int64_t now = from_us; now <= to_us; now += 10000) Step(now);
  }

  std::unique_ptr<TncLine> line_;
  std::string sent_;
  std::string kinds_;  // per byte sent: 'k' a frame in KISS mode, 'a' a command-mode answer
};

TEST_F(LineTest, AnswersGoAtTheBitRate) {
  FakeSource source(20);
  Start(Mode::kCommand, 0, &source);
  EXPECT_EQ(line_->NextWakeUs(0), -1);
  Receive("\r", 0);
  struct Case {
    int64_t now_us;
    std::string sent;  // in all, by then
    int64_t next_wake_us;
  };
  const Case cases[] = {
      {0, "\r", 10000},    // one byte at once; then batches at least 10 ms apart
      {999, "\r", 10999},  // the next is due at 1000
      {1000, "\r\n", 11000},
      {5500, "\r\ncmd:", -1},  // 6 due by 5500: all of it; command mode, nothing else to do
  };
  for (const Case& c : cases) {
    Step(c.now_us);
    EXPECT_EQ(sent_, c.sent) << c.now_us;
    EXPECT_EQ(line_->NextWakeUs(c.now_us), c.next_wake_us) << c.now_us;
  }
  EXPECT_EQ(kinds_, "aaaaaa");
  EXPECT_TRUE(source.times.empty());
}

TEST_F(LineTest, FramesStartAnIntervalApart) {
  FakeSource source(20);
  Start(Mode::kKiss, 1500, &source);
  struct Case {
    int64_t now_us;
    size_t sent;
    int64_t next_wake_us;
  };
  const Case cases[] = {
      {0, 1, 10000},                                   // frame 0 begins at once
      {10000, 11, 20000},                              // 11 due
      {19000, 20, 1500000},                            // frame 0 whole; frame 1 at 1.5 s
      {1499999, 20, 1500000}, {1500000, 21, 1510000},  // frame 1 begins
      {1519000, 40, 3000000}, {3000000, 41, 3010000},
  };
  for (const Case& c : cases) {
    Step(c.now_us);
    EXPECT_EQ(sent_.size(), c.sent) << c.now_us;
    EXPECT_EQ(line_->NextWakeUs(c.now_us), c.next_wake_us) << c.now_us;
  }
  EXPECT_EQ(sent_, Frames(0, 1, 20) + Text(FakeFrame(2, 20)).substr(0, 1));
  EXPECT_EQ(kinds_, std::string(41, 'k'));
  // Stamped with the calendar time of each frame's start, in whole seconds.
  EXPECT_EQ(source.times, (std::vector<int64_t>{kStartTime, kStartTime + 1, kStartTime + 3}));
}

TEST_F(LineTest, BackToBackFramesKeepTheLineBusy) {
  FakeSource source(20);
  Start(Mode::kKiss, 0, &source);
  Run(0, 90000);
  Step(99000);
  // 100 bytes are due by 99 ms: five whole frames, with no pause between them.
  EXPECT_EQ(sent_, Frames(0, 4, 20));
  Step(100000);
  EXPECT_EQ(sent_.size(), 101u);
}

TEST_F(LineTest, APeerThatHoldsTheLineLosesNothingAndGetsNoBurst) {
  FakeSource source(50);
  Start(Mode::kKiss, 0, &source);
  struct Case {
    int64_t now_us;
    size_t room;
    size_t sent;
  };
  const Case cases[] = {
      {0, kAll, 1},       {10000, 4, 5},  // 10 offered, 4 taken
      {20000, 0, 5},                      // takes nothing
      {500000, kAll, 6},                  // takes again: one byte, not the half second's worth
      {510000, kAll, 16},                 // then the bit rate from there
  };
  for (const Case& c : cases) {
    Step(c.now_us, c.room);
    EXPECT_EQ(sent_.size(), c.sent) << c.now_us;
  }
  EXPECT_EQ(sent_, Text(FakeFrame(0, 50)).substr(0, 16));
}

TEST_F(LineTest, LeavingKissModeFinishesTheFrameOnItsWayThenPrompts) {
  FakeSource source(20);
  Start(Mode::kKiss, 0, &source);
  Step(0);
  Step(5000);
  ASSERT_EQ(sent_.size(), 6u);
  Receive(kExitFrame, 5000);
  Run(10000, 2000000);
  EXPECT_EQ(sent_, Frames(0, 0, 20) + "\r\ncmd:");
  EXPECT_EQ(kinds_, std::string(20, 'k') + "aaaaaa");
  EXPECT_EQ(line_->NextWakeUs(2000000), -1);
}

TEST_F(LineTest, LeavingKissModeDropsAFrameNotBegun) {
  FakeSource source(20);
  Start(Mode::kKiss, 0, &source);
  Step(0, 0);  // frame 0 taken from the source, but the peer holds the line
  Receive(kExitFrame, 0);
  Run(10000, 1000000);
  EXPECT_EQ(sent_, "\r\ncmd:");
}

TEST_F(LineTest, EachEntryIntoKissModeStartsTheSourceAgain) {
  FakeSource source(20, 2);
  Start(Mode::kCommand, 0, &source);
  for (int entry = 1; entry <= 2; ++entry) {
    const int64_t t = entry * 10000000;
    Receive(kSetUp, t);
    Run(t, t + 2000000);
    EXPECT_EQ(source.restarts, entry);
    EXPECT_EQ(line_->mode(), Mode::kKiss);
    EXPECT_EQ(line_->NextWakeUs(t + 2000000), -1) << "the source has no more frames";
    Receive(kExitFrame, t + 2000000);
    Run(t + 2000000, t + 3000000);
  }
  const std::string stay = kSetUpAnswer + Frames(0, 1, 20) + "\r\ncmd:";
  EXPECT_EQ(sent_, stay + stay);
  const std::string kinds = std::string(kSetUpAnswer.size(), 'a') + std::string(40, 'k') + "aaaaaa";
  EXPECT_EQ(kinds_, kinds + kinds);
}

TEST_F(LineTest, APeerThatTypesWithoutReadingGetsNoMoreThanTheAnswerRoom) {
  FakeSource source(20);
  Start(Mode::kCommand, 0, &source);
  // 1000 empty lines: 6 bytes of answer each, 6000 in all; 4096 of them wait, the rest go.
  for (int i = 0; i < 1000; ++i) Receive("\r", 0);
  Run(0, 10000000);
  std::string expected;
  while (expected.size() < 4096) expected += "\r\ncmd:";
  expected.resize(4096);
  EXPECT_EQ(sent_, expected);
  // Room again once they have gone.
  Receive("\r", 10000000);
  Run(10000000, 10100000);
  EXPECT_EQ(sent_, expected + "\r\ncmd:");
}

TEST_F(LineTest, APeerLeavingDropsWhatWaitsAndKeepsTheMode) {
  FakeSource source(20);
  Start(Mode::kKiss, 0, &source);
  Step(0);
  Step(5000);
  line_->PeerGone();
  EXPECT_EQ(line_->mode(), Mode::kKiss);
  Step(900000);
  EXPECT_EQ(sent_, Text(FakeFrame(0, 20)).substr(0, 6) + Text(FakeFrame(1, 20)).substr(0, 1));
}

}  // namespace
}  // namespace tncsim
