/*
 * Checks in tables how a port number picks its device and how a device name is split or refused.
 * Both functions work on strings alone, so no device is opened, and the environment value is
 * passed as an argument, which keeps the process environment out of the results.
 */
#include "platform/link_device.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(DeviceForPort, TakesTheEnvironmentValueOrTheStandardPort) {
  struct Case {
    int port;
    const char* value;  // nullptr: the variable is not set
    std::string device;
  };
  const Case cases[] = {
      {1, nullptr, "/dev/ttyS0"},
      {2, nullptr, "/dev/ttyS1"},
      {3, "", "/dev/ttyS2"},  // set but empty counts as not set
      {4, nullptr, "/dev/ttyS3"},
      {1, "/dev/ttyUSB0", "/dev/ttyUSB0"},
      {2, "tcp:localhost:8001", "tcp:localhost:8001"},
      {4, "/dev/pts/7", "/dev/pts/7"},
  };
  // The message swaps a null value for an empty string, since streaming a null char pointer is
  // undefined.
  for (const Case& c : cases)
    EXPECT_EQ(DeviceForPort(c.port, c.value), c.device)
        << c.port << " " << (c.value ? c.value : "");
}

TEST(ParseDeviceName, TellsPathsFromTcpAddresses) {
  struct Case {
    std::string name;
    int result;
    bool tcp;
    std::string path, host, port;
  };
  // The port range is tried on both sides of each end: 1 and 65535 pass, 0 and 65536 fail. The two
  // zero-padded rows have the same value and differ only in length, five digits against six.
  const Case cases[] = {
      {"/dev/ttyS0", 0, false, "/dev/ttyS0", "", ""},
      {"ttyUSB0", 0, false, "ttyUSB0", "", ""},
      {"tcp:localhost:8001", 0, true, "", "localhost", "8001"},
      {"tcp:127.0.0.1:1", 0, true, "", "127.0.0.1", "1"},
      {"tcp:[::1]:65535", 0, true, "", "::1", "65535"},
      {"tcp:tnc.example.org:08001", 0, true, "", "tnc.example.org", "08001"},
      {"tcp:tnc.example.org:008001", -1, false, "", "", ""},
      {"tcp:localhost:0", -1, false, "", "", ""},
      {"tcp:localhost:65536", -1, false, "", "", ""},
      {"tcp:localhost:80a", -1, false, "", "", ""},
      {"tcp:localhost:", -1, false, "", "", ""},
      {"tcp:localhost", -1, false, "", "", ""},
      {"tcp::8001", -1, false, "", "", ""},
      {"tcp:::1:8001", -1, false, "", "", ""},  // IPv6 wants brackets
      {"tcp:[::1]8001", -1, false, "", "", ""},
      {"tcp:[::1", -1, false, "", "", ""},
      {"", -1, false, "", "", ""},
  };
  for (const Case& c : cases) {
    DeviceAddress address;
    // A marker that shows whether a failed parse wrote to the address.
    address.path = "untouched";
    std::string error;
    EXPECT_EQ(ParseDeviceName(c.name, &address, &error), c.result) << c.name;
    if (c.result != 0) {
      EXPECT_EQ(address.path, "untouched") << c.name;
      EXPECT_NE(error, "") << c.name;
      if (!c.name.empty()) {
        // Searching backwards from position 0 can match only at the start, so this tests a prefix.
        // The empty name has nothing to quote.
        EXPECT_EQ(error.rfind(c.name + ": ", 0), 0u) << error;
      }
      continue;
    }
    EXPECT_EQ(address.tcp, c.tcp) << c.name;
    EXPECT_EQ(address.path, c.path) << c.name;
    EXPECT_EQ(address.host, c.host) << c.name;
    EXPECT_EQ(address.port, c.port) << c.name;
  }
}

}  // namespace
}  // namespace platform
