// The driver on real links, as live reception uses it: a pty pair in place of the TNC.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/serial_link.h"
#include "platform/serial_test_support.h"
#include "reception/serial.h"

namespace statmon {
namespace {

using platform::testing::kPatienceMs;
using platform::testing::PtyPair;
using platform::testing::ScratchDir;
using Clock = std::chrono::steady_clock;

platform::LinkOptions WithLocks(platform::LinkOptions options, const ScratchDir& dir) {
  options.device.lock_directory = dir.path();
  return options;
}

struct LiveLine {
  explicit LiveLine(const platform::LinkOptions& options = platform::LinkOptions())
      : links(WithLocks(options, locks)), line(links.Model()) {}
  ~LiveLine() {
    SerialClose(line, 1);
    links.Close(1);
  }
  // Opens port 1 on device and starts the driver as live reception does.
  void Start(const std::string& device) {
    std::string error;
    ASSERT_EQ(links.Open(1, device, &error), 0) << error;
    ASSERT_EQ(SerialOpen(line, 1, 9600, 0, 8, 1, 0), 1);
    SerialTxOn(line, 1);
    SerialRxOn(line, 1);
  }
  // Blocks on the links' wake-up until count bytes came out of the ring, or timeout_ms.
  std::string Receive(size_t count, int timeout_ms = kPatienceMs) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    std::string got;
    while (got.size() < count && Clock::now() < deadline) {
      platform::testing::WaitReadable(links.WakeFd(), 50);
      links.DrainWakeups();
      while (SerialRxCount(line, 1) > 0) got.push_back(static_cast<char>(SerialGet(line, 1)));
    }
    return got;
  }

  ScratchDir locks;
  platform::SerialLinks links;
  SerialLine line;
};

TEST(SerialLive, TheDriverTalksToATncOnAPty) {
  PtyPair tnc;
  LiveLine live;
  live.Start(tnc.slave_path());
  const std::string setup = "KISS ON\rRESTART\r";
  EXPECT_EQ(SerialWrite(live.line, 1, reinterpret_cast<const uint8_t*>(setup.data()),
                        static_cast<int>(setup.size())),
            static_cast<int>(setup.size()));
  EXPECT_EQ(platform::testing::ReadFor(tnc.master(), setup.size(), kPatienceMs), setup);
  const std::string frame("\xC0\x00\x00\x00\x00\x03\x01HI\xC0", 10);
  ASSERT_TRUE(platform::testing::WriteAllTo(tnc.master(), frame));
  EXPECT_EQ(live.Receive(frame.size()), frame);
  EXPECT_EQ(SerialCts(live.line, 1), -1) << "a pty reads CTS asserted";
  EXPECT_EQ(SerialTxEmpty(live.line, 1), 1);
}

// A byte pattern in which a lost, doubled or swapped byte shows.
uint8_t PatternByte(size_t i) { return static_cast<uint8_t>(i % 251); }

TEST(SerialLive, AHundredThousandBytesReachASlowForegroundCompleteAndInOrder) {
  constexpr size_t kTotal = 100000;
  platform::LinkOptions options;
  options.tick_interval = std::chrono::milliseconds(5);  // the real tick, faster
  PtyPair tnc;
  LiveLine live(options);
  live.Start(tnc.slave_path());
  ASSERT_EQ(fcntl(tnc.master(), F_SETFL, O_NONBLOCK), 0);

  std::atomic<bool> stop{false};
  std::thread sender([&] {
    std::string all;
    for (size_t i = 0; i < kTotal; ++i) all.push_back(static_cast<char>(PatternByte(i)));
    size_t sent = 0;
    while (sent < kTotal && !stop) {
      const ssize_t n =
          write(tnc.master(), all.data() + sent, std::min<size_t>(4096, kTotal - sent));
      if (n > 0) sent += static_cast<size_t>(n);
      pollfd room{tnc.master(), POLLOUT, 0};
      if (n <= 0) poll(&room, 1, 100);
    }
  });

  // Takes at most 100 bytes a millisecond, far below what the link delivers, and waits for
  // the links only when the ring is empty.
  size_t received = 0, mismatches = 0;
  int most_waiting = 0;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kPatienceMs);
  while (received < kTotal && Clock::now() < deadline) {
    live.links.DrainWakeups();
    if (SerialRxCount(live.line, 1) == 0) platform::testing::WaitReadable(live.links.WakeFd(), 20);
    most_waiting = std::max(most_waiting, SerialRxCount(live.line, 1));
    for (int taken = 0; taken < 100 && SerialRxCount(live.line, 1) > 0; ++taken, ++received)
      if (SerialGet(live.line, 1) != PatternByte(received)) ++mismatches;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  stop = true;
  sender.join();
  EXPECT_EQ(received, kTotal);
  EXPECT_EQ(mismatches, 0u);
  EXPECT_EQ(most_waiting, kRxStopLevel) << "the ring filled to where the lines go low, no further";
}

}  // namespace
}  // namespace statmon
