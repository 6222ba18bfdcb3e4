/*
 * Tests the TCP device against a real listener on the loopback: bytes in both directions, an idle
 * read, the peer's close, and the exact error texts for a refused connection and a failed lookup.
 * Waits on the peer are bounded by kPatienceMs, so a broken link fails a test instead of hanging
 * it.
 */
#include "platform/tcp_device.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/serial_test_support.h"

namespace platform {
namespace {

using testing::TcpListener;

// Stands in for the resolver, so the lookup failure needs no network and is the same on every run.
int FailToResolve(const char*, const char*, const addrinfo*, addrinfo**) { return EAI_NONAME; }

std::unique_ptr<LinkDevice> Connect(int port, std::string* error,
                                    const DeviceOptions& options = DeviceOptions()) {
  const std::string name = "tcp:127.0.0.1:" + std::to_string(port);
  return OpenTcpDevice(name, "127.0.0.1", std::to_string(port), options, error);
}

TEST(TcpDevice, CarriesBytesBothWaysAndTellsThePeerGone) {
  TcpListener tnc;
  std::string error;
  std::unique_ptr<LinkDevice> device = Connect(tnc.port(), &error);
  ASSERT_NE(device, nullptr) << error;
  const int peer = tnc.Accept(testing::kPatienceMs);
  ASSERT_GE(peer, 0);
  EXPECT_EQ(device->ModemInputs(), 0xB0) << "CTS, DSR and DCD read as asserted";
  // Neither call may disturb the connection; the transfers below still have to work.
  device->SetModemLines(false, false);
  device->SetRate(300);

  const uint8_t out[] = {0xC0, 0x00, 'k', 0xC0};
  std::string why;
  EXPECT_EQ(device->Write(out, sizeof out, &why), 4);
  // The length is given because the second byte is zero, which would otherwise end the string
  // after one byte.
  EXPECT_EQ(testing::ReadFor(peer, 4, testing::kPatienceMs), std::string("\xC0\x00k\xC0", 4));
  ASSERT_TRUE(testing::WriteAllTo(peer, "abc"));
  // The device does not block, so a read before the bytes arrive would return 0 rather than 3.
  ASSERT_TRUE(testing::WaitReadable(device->Fd(), testing::kPatienceMs));
  uint8_t in[8];
  EXPECT_EQ(device->Read(in, sizeof in, &why), 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(in), 3), "abc");
  EXPECT_EQ(device->Read(in, sizeof in, &why), 0) << "nothing waits";

  tnc.CloseConnection();
  // A closed connection also counts as readable; the read that follows then tells -1 from the 0 of
  // an idle link.
  ASSERT_TRUE(testing::WaitReadable(device->Fd(), testing::kPatienceMs));
  EXPECT_EQ(device->Read(in, sizeof in, &why), -1);
  EXPECT_EQ(why, "closed by the peer");
}

TEST(TcpDevice, SaysWhyItCannotConnect) {
  int closed_port;
  {
    // The listener lives only for this block: its port was free a moment ago and nothing listens
    // there afterwards, so the connect is refused.
    TcpListener gone;
    closed_port = gone.port();
  }
  std::string error;
  EXPECT_EQ(Connect(closed_port, &error), nullptr);
  EXPECT_EQ(error, "cannot connect to tcp:127.0.0.1:" + std::to_string(closed_port) +
                       ": Connection refused");

  DeviceOptions options;
  options.resolve = FailToResolve;
  EXPECT_EQ(OpenTcpDevice("tcp:tnc.example:8001", "tnc.example", "8001", options, &error), nullptr);
  EXPECT_EQ(error, "cannot resolve tcp:tnc.example:8001: Name or service not known");
}

}  // namespace
}  // namespace platform
