// Which Host headers the web view answers. A hostile page in the operator's browser can make
// its own name resolve to the view's address (DNS rebinding) and then read the view as the
// same origin; its requests still carry that name in Host. So the view answers only a Host
// that names an address literally (IPv4, or IPv6 in brackets), or localhost, with the port the
// view listens on: none of those can be a name a stranger controls.
#ifndef STATFEED_WEB_HOST_CHECK_H_
#define STATFEED_WEB_HOST_CHECK_H_

#include <string_view>

namespace statfeed {

// Whether host (a Host header's value) may reach a view listening on port. A Host without a
// port means port 80.
bool HostAllowed(std::string_view host, int port);

// Whether text is an IPv4 address in dotted decimal ("127.0.0.1").
bool IsIpv4Literal(std::string_view text);

}  // namespace statfeed

#endif  // STATFEED_WEB_HOST_CHECK_H_
