#include "statfeed/web/host_check.h"

#include <gtest/gtest.h>

namespace statfeed {
namespace {

TEST(HostAllowed, AddressesAndLocalhostWithThePortOnly) {
  const struct {
    const char* host;
    int port;
    bool allowed;
  } cases[] = {
      // the view's own address, as the browser names it
      {"127.0.0.1:8080", 8080, true},
      {"localhost:8080", 8080, true},
      {"LocalHost:8080", 8080, true},
      {"192.168.1.20:8080", 8080, true},
      {"[::1]:8080", 8080, true},
      {"127.0.0.1", 80, true},  // no port: 80
      // a name a stranger's DNS may point here
      {"evil.example:8080", 8080, false},
      {"localhost.evil.example:8080", 8080, false},
      {"127.0.0.1.evil.example:8080", 8080, false},
      {"[evil.example]:8080", 8080, false},
      // another port, or none where the view is not on 80
      {"127.0.0.1:8081", 8080, false},
      {"127.0.0.1", 8080, false},
      {"[::1]", 8080, false},
      // not a host at all
      {"", 8080, false},
      {"127.0.0.1:", 8080, false},
      {"127.0.0.1:80a", 80, false},
      {"127.0.0.1:8080:8080", 8080, false},
      {"[::1", 8080, false},
      {"1.2.3:8080", 8080, false},
  };
  for (const auto& c : cases) EXPECT_EQ(HostAllowed(c.host, c.port), c.allowed) << c.host;
}

}  // namespace
}  // namespace statfeed
