/*
 * Turns a device name into an open link. The name is split into a terminal path or a TCP host and
 * port, checked in full, and only then handed to the opener of that kind, so a malformed name
 * never reaches one. For a numbered port, the name comes from an environment variable or a fixed
 * pattern.
 */
#include "platform/link_device.h"

#include <cstdlib>

#include "platform/serial_device.h"
#include "platform/tcp_device.h"

namespace platform {

namespace {

constexpr char kTcpPrefix[] = "tcp:";
constexpr size_t kTcpPrefixLength = sizeof kTcpPrefix - 1;

// Five digits cannot overflow a long, and the digit loop keeps out the signs and spaces that
// strtol would accept. Leading zeros count towards the five: "08001" passes, "008001" does not.
bool ValidPort(const std::string& port) {
  if (port.empty() || port.size() > 5) return false;
  for (char c : port)
    if (c < '0' || c > '9') return false;
  const long number = std::strtol(port.c_str(), nullptr, 10);
  return number >= 1 && number <= 65535;
}

// HOST:PORT, or [HOST]:PORT for an IPv6 address; false when it is neither.
bool SplitHostPort(const std::string& text, std::string* host, std::string* port) {
  size_t colon;
  if (!text.empty() && text[0] == '[') {
    const size_t close = text.find(']');
    if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':')
      return false;
    *host = text.substr(1, close - 1);
    colon = close + 1;
  } else {
    colon = text.find(':');
    // A second colon is refused rather than guessed at: "::1:8001" has one at 0 and another at 1.
    if (colon == std::string::npos || text.find(':', colon + 1) != std::string::npos) return false;
    *host = text.substr(0, colon);
  }
  *port = text.substr(colon + 1);
  return !host->empty() && ValidPort(*port);
}

}  // namespace

int ParseDeviceName(const std::string& name, DeviceAddress* address, std::string* error) {
  if (name.empty()) {
    *error = "no device named";
    return -1;
  }
  // Filled apart from *address, because SplitHostPort may already have stored a host when the port
  // turns out bad.
  DeviceAddress parsed;
  if (!IsTcpName(name)) {
    parsed.path = name;
    *address = parsed;
    return 0;
  }
  parsed.tcp = true;
  if (!SplitHostPort(name.substr(kTcpPrefixLength), &parsed.host, &parsed.port)) {
    *error = name + ": not of the form tcp:HOST:PORT with a port from 1 to 65535";
    return -1;
  }
  *address = parsed;
  return 0;
}

bool IsTcpName(const std::string& name) {
  // A name shorter than the prefix simply compares unequal. Case counts, so "TCP:" starts a path.
  return name.compare(0, kTcpPrefixLength, kTcpPrefix) == 0;
}

std::string DeviceForPort(int port, const char* environment_value) {
  if (environment_value != nullptr && environment_value[0] != '\0') return environment_value;
  return "/dev/ttyS" + std::to_string(port - 1);
}

std::string DeviceForPortFromEnvironment(int port) {
  const std::string variable = "STATMON_COM" + std::to_string(port);
  return DeviceForPort(port, std::getenv(variable.c_str()));
}

std::unique_ptr<LinkDevice> OpenLinkDevice(const std::string& name, const DeviceOptions& options,
                                           std::string* error) {
  DeviceAddress address;
  if (ParseDeviceName(name, &address, error) != 0) return nullptr;
  if (address.tcp) return OpenTcpDevice(name, address.host, address.port, options, error);
  return OpenTerminalDevice(address.path, options, error);
}

}  // namespace platform
