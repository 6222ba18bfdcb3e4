#include "statmon/link_report.h"

#include <gtest/gtest.h>

#include "core/texts.h"

namespace statmon {
namespace {

using platform::LinkState;
using platform::LinkStatus;

LinkStatus Status(LinkState state, const std::string& device, const std::string& reason = "") {
  LinkStatus status;
  status.state = state;
  status.device = device;
  status.reason = reason;
  return status;
}

const std::string kById = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A9K2PQ7R-if00-port0";

// Each text fits the 43 columns of the status line: the words shorten before the name is cut.
TEST(LinkReport, SaysWhatHappensNowWithTheDeviceNamedWhole) {
  DescrambleTextBlock();
  LinkStatus retrying = Status(LinkState::kLost, "/dev/ttyS0", "/dev/ttyS0: hung up");
  retrying.retry_failure = "Input/output error";
  LinkStatus refused = Status(LinkState::kLost, "tcp:localhost:8001", "tcp:localhost:8001: gone");
  refused.retry_failure = "Connection refused";
  LinkStatus other = Status(LinkState::kLost, "/dev/ttyUSB0", "/dev/ttyUSB0: hung up");
  other.retry_failure = "another device";
  other.other_device = true;
  struct Case {
    LinkStatus status;
    std::string text;
  };
  const Case cases[] = {
      {Status(LinkState::kUp, "/dev/ttyUSB0"), ""},
      {Status(LinkState::kLost, "/dev/ttyUSB0", "/dev/ttyUSB0: hung up"),
       "Lost (hung up): /dev/ttyUSB0"},
      // 45 columns with the reason: the reason goes, the port number stays.
      {Status(LinkState::kLost, "tcp:localhost:8001", "tcp:localhost:8001: closed by the peer"),
       "Lost: tcp:localhost:8001"},
      {retrying, "Retrying (Input/output error): /dev/ttyS0"},
      {refused, "Retrying: tcp:localhost:8001"},
      {other, "Another adapter, not used: /dev/ttyUSB0"},
      {Status(LinkState::kGone, "/dev/pts/5", "/dev/pts/5: hung up"),
       "Gone (hung up), not reopened: /dev/pts/5"},
      {Status(LinkState::kBack, "/dev/ttyUSB0"), "Back on /dev/ttyUSB0"},
      // A name too long even for the shortest words is cut in its middle.
      {Status(LinkState::kLost, kById, kById + ": hung up"),
       "Lost: /dev/serial...ART_A9K2PQ7R-if00-port0"},
      {Status(LinkState::kBack, "tcp:telemetry-ground-station.example.org:29255"),
       "Back on tcp:teleme...tion.example.org:29255"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LinkReport(c.status), c.text) << c.status.device;
    EXPECT_LE(c.text.size(), 43u);
  }
}

TEST(CutName, KeepsMoreOfTheEndAndNoNumberInPart) {
  DescrambleTextBlock();
  struct Case {
    std::string name;
    size_t width;
    std::string cut;
  };
  const Case cases[] = {
      {"tcp:localhost:8001", 18, "tcp:localhost:8001"},  // fits
      {"tcp:localhost:8001", 16, "tcp:...host:8001"},
      {"tcp:telemetry-ground-station.example.org:29255", 8, "...29255"},  // the end's number whole
      {"/dev/pts/123456", 10, "/...123456"},
      {"192.168.100.200:29255", 14, "...200:29255"},  // nor the start's
      {"/dev/x/12345678901234", 10, "/dev/x/..."},    // a number longer than the room: left out
      {"/dev/ttyUSB0", 2, ".."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CutName(c.name, c.width), c.cut) << c.name << " " << c.width;
}

TEST(RateReport, TellsARateTheDeviceRefused) {
  DescrambleTextBlock();
  struct Case {
    long asked, in_force;
    std::string text;
  };
  const Case cases[] = {
      {7200, 4800, "At 4800 bit/s: the device refused 7200"},
      {14400, 9600, "At 9600 bit/s: the device refused 14400"},
      {7200, 7200, ""},
      {7200, 7344, ""},  // 2%: what a serial line tolerates
      {7200, 7345, "At 7345 bit/s: the device refused 7200"},
      {4800, 0, ""},  // a device without a rate (TCP)
      {0, 0, ""},     // no divisor set yet
  };
  for (const Case& c : cases) {
    LinkStatus status = Status(LinkState::kUp, "/dev/ttyUSB0");
    status.rate_asked = c.asked;
    status.rate_in_force = c.in_force;
    EXPECT_EQ(RateReport(status), c.text) << c.asked << " " << c.in_force;
  }
}

}  // namespace
}  // namespace statmon
