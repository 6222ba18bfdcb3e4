/*
 * Decides from the text alone, with no name lookup, whether a Host value is answered. HostAllowed
 * splits it into name and port, takes a bracketed name as IPv6 only, and needs both parts to pass.
 * A malformed port becomes -1, which equals no listening port.
 */
#include "statfeed/web/host_check.h"

#include <arpa/inet.h>

#include <string>

namespace statfeed {
namespace {

bool IsIpv6Literal(std::string_view text) {
  in6_addr address;
  return inet_pton(AF_INET6, std::string(text).c_str(), &address) == 1;
}

bool IsLocalhost(std::string_view name) {
  if (name.size() != 9) return false;
  // Setting bit 0x20 turns 'L' (0x4C) into 'l' (0x6C); the letters compared with all have that
  // bit, so only their two cases match.
  for (size_t i = 0; i < name.size(); ++i)
    if ((name[i] | 0x20) != "localhost"[i]) return false;
  return true;
}

// The port of ":8080", or -1 for anything else.
int PortOf(std::string_view text) {
  // At most five digits follow the colon, so port reaches 99999 at most and cannot overflow.
  if (text.size() < 2 || text.size() > 6 || text[0] != ':') return -1;
  int port = 0;
  for (char c : text.substr(1)) {
    if (c < '0' || c > '9') return -1;
    port = port * 10 + (c - '0');
  }
  return port <= 65535 ? port : -1;
}

}  // namespace

bool IsIpv4Literal(std::string_view text) {
  // inet_pton's AF_INET takes exactly the dotted-decimal form of four parts.
  in_addr address;
  return !text.empty() && inet_pton(AF_INET, std::string(text).c_str(), &address) == 1;
}

bool HostAllowed(std::string_view host, int port) {
  std::string_view name = host;
  int given_port = 80;
  if (!host.empty() && host[0] == '[') {
    const size_t close = host.find(']');
    if (close == std::string_view::npos) return false;
    name = host.substr(1, close - 1);
    if (!IsIpv6Literal(name)) return false;
    if (close + 1 < host.size()) given_port = PortOf(host.substr(close + 1));
    return given_port == port;
  }
  const size_t colon = host.find(':');
  if (colon != std::string_view::npos) {
    name = host.substr(0, colon);
    given_port = PortOf(host.substr(colon));
  }
  return given_port == port && (IsIpv4Literal(name) || IsLocalhost(name));
}

}  // namespace statfeed
