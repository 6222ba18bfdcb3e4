// A TCP connection to a TNC served over TCP (software TNCs offer KISS on a TCP port) as a
// link end. It has no modem lines and no bit rate: setting them does nothing, and CTS, DSR
// and DCD read as asserted.
#ifndef PLATFORM_TCP_DEVICE_H_
#define PLATFORM_TCP_DEVICE_H_

#include <memory>
#include <string>

#include "platform/link_device.h"

namespace platform {

// Resolves host and port with options.resolve and connects to the first address that takes
// the connection within options.connect_timeout_ms. nullptr with *error, which names the
// device (name) and gives the resolver's or the system's reason, when none does.
std::unique_ptr<LinkDevice> OpenTcpDevice(const std::string& name, const std::string& host,
                                          const std::string& port, const DeviceOptions& options,
                                          std::string* error);

}  // namespace platform

#endif  // PLATFORM_TCP_DEVICE_H_
