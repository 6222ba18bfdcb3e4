// The simulator's end of the line to the monitor: a pty whose other end the monitor opens as
// its serial device, or a TCP port on the loopback interface that it connects to. One peer at
// a time; a peer may leave and another come, and the port keeps serving. Every descriptor is
// non-blocking: nothing here waits except Wait().
#ifndef TOOLS_TNC_PORT_H_
#define TOOLS_TNC_PORT_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tncsim {

class Port {
 public:
  virtual ~Port() = default;

  // What the monitor is to open (STATMON_COMn): the pty's path, or tcp:127.0.0.1:PORT.
  virtual const std::string& Name() const = 0;
  // True while a peer is on the line. Looks again each time: takes a waiting connection, or
  // sees the pty opened again.
  virtual bool PeerPresent() = 0;
  // Waits until the peer's bytes arrive, the line takes bytes again (when want_write), a peer
  // may have come or gone, wake_fd (when not -1) is readable, or timeout_ms passes (-1: no
  // limit). Without a peer it looks again at least every kRecheckMs.
  virtual void Wait(bool want_write, int wake_fd, int timeout_ms) = 0;
  // Reads what the peer sent: the count, 0 when nothing waits, -1 when the peer has left (the
  // port then has none; bytes it had not read yet are dropped, as on a real line).
  virtual long Read(uint8_t* buffer, size_t size) = 0;
  // Hands bytes to the peer: the count taken, 0 when the line takes nothing now (the peer
  // holds it: Wait with want_write), -1 when the peer has left.
  virtual long Write(const uint8_t* data, size_t size) = 0;
  // Bytes the last peer had not read when it left (dropped), for a report.
  virtual long DroppedAtLeaving() const = 0;

  static constexpr int kRecheckMs = 250;
};

// A new pty in raw mode, so bytes pass both ways unchanged. Until the monitor opens its
// slave side there is no peer. nullptr with *error (errno text included) on failure.
std::unique_ptr<Port> OpenPtyPort(std::string* error);

// Listens on 127.0.0.1:tcp_port (0: a free port, which Name() tells). A second connection
// while one is served is accepted and closed at once.
std::unique_ptr<Port> ListenTcpPort(int tcp_port, std::string* error);

}  // namespace tncsim

#endif  // TOOLS_TNC_PORT_H_
