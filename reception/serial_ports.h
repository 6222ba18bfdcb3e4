// What live reception needs of the serial side of the machine: port n's device opened and
// closed, its state, the wake-up to wait on, and the PC whose UART the driver programs. The
// program gives the real links (platform/serial_link); tests give a PC model they drive.
#ifndef RECEPTION_SERIAL_PORTS_H_
#define RECEPTION_SERIAL_PORTS_H_

#include <string>
#include <utility>

#include "platform/link_device.h"
#include "platform/pc_ops.h"
#include "platform/serial_device.h"
#include "platform/serial_link.h"

namespace statmon {

// What Open returns when the device is there but another program has it.
constexpr int kPortHeldElsewhere = -2;

class SerialPorts {
 public:
  virtual ~SerialPorts() = default;
  // Opens port (1 to 4)'s device. 0; or -1 with *error naming the device and giving the
  // system's reason, kPortHeldElsewhere when that reason is another program's hold on it;
  // nothing is left open then.
  virtual int Open(int port, std::string* error) = 0;
  // Gives the device back as it was found. The driver must be closed first (SerialClose).
  virtual void Close(int port) = 0;
  // The name of port's device (a path or tcp:HOST:PORT), open or not.
  virtual std::string Device(int port) = 0;
  // The port's state: up, lost (with the reason), gone, back; changes counts every change.
  virtual platform::LinkStatus Status(int port) = 0;
  // A device that is back gives nothing until this: call it once the bytes from before the
  // loss have been taken from the receive ring.
  virtual void Resume(int port) = 0;
  // Readable when received bytes reached the driver or the state of a port changed;
  // DrainWakeups makes it unreadable again and comes before a look at the receive ring.
  virtual int WakeFd() = 0;
  virtual void DrainWakeups() = 0;
  // The PC that statmon::SerialLine is built on.
  virtual platform::PcOperations& Pc() = 0;
};

// The program's serial ports: the links of the real machine, port n on the device that
// STATMON_COMn names (by default /dev/ttyS0 to /dev/ttyS3), or on the one device given.
class LinkedSerialPorts : public SerialPorts {
 public:
  explicit LinkedSerialPorts(platform::SerialLinks& links, std::string device = {})
      : links_(links), device_(std::move(device)) {}
  int Open(int port, std::string* error) override {
    if (links_.Open(port, Device(port), error) == 0) return 0;
    return platform::HeldByAnotherProgram(*error) ? kPortHeldElsewhere : -1;
  }
  void Close(int port) override { links_.Close(port); }
  std::string Device(int port) override {
    return device_.empty() ? platform::DeviceForPortFromEnvironment(port) : device_;
  }
  platform::LinkStatus Status(int port) override { return links_.Status(port); }
  void Resume(int port) override { links_.Resume(port); }
  int WakeFd() override { return links_.WakeFd(); }
  void DrainWakeups() override { links_.DrainWakeups(); }
  platform::PcOperations& Pc() override { return links_.Model(); }

 private:
  platform::SerialLinks& links_;
  const std::string device_;  // empty: the port's own
};

}  // namespace statmon

#endif  // RECEPTION_SERIAL_PORTS_H_
