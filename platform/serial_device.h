// Terminal devices (serial ports, USB adapters, ptys) as link ends: termios, modem lines and
// the locks against a second program. Nothing else in the project touches termios for a link.
//
// Opening: O_NONBLOCK | O_NOCTTY, refused unless it is a terminal; flock(LOCK_EX | LOCK_NB)
// and TIOCEXCL against other openers, and a UUCP lock file where the lock directory takes
// one, named after the device that the path resolves to (LCK..ttyUSB0 for a
// /dev/serial/by-id/ link to /dev/ttyUSB0), as every program names it. The terminal settings and
// modem lines found are saved, then the device is made raw 8N1 with CLOCAL (a missing carrier never
// blocks), no flow control of its own. The saved settings come back when the device is destroyed,
// and at the exit of the process (std::exit included) for every device still open then.
#ifndef PLATFORM_SERIAL_DEVICE_H_
#define PLATFORM_SERIAL_DEVICE_H_

#include <memory>
#include <string>

#include "platform/link_device.h"

namespace platform {

// nullptr with *error ("cannot open /dev/ttyS0: Permission denied", "... locked by another
// program", "... is not a terminal") when the device cannot be had.
std::unique_ptr<LinkDevice> OpenTerminalDevice(const std::string& path,
                                               const DeviceOptions& options, std::string* error);

// True when error, as OpenTerminalDevice gives it, says that another program has the device:
// its lock, a UUCP lock file of a running process, or the exclusive mode it set (EBUSY).
bool HeldByAnotherProgram(const std::string& error);

// The terminal bit rate nearest to rate, from 50 to 115200 (the lower on a tie): what a
// device that takes no rate of its own is set to.
long NearestStandardRate(long rate);

}  // namespace platform

#endif  // PLATFORM_SERIAL_DEVICE_H_
