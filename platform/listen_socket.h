// The listening socket of a server of ours: the address reusable at once after a restart
// (SO_REUSEADDR), but never shared with another listener (no SO_REUSEPORT, which some HTTP
// libraries set by default, so that a second server on a port in use takes half its
// connections instead of failing).
#ifndef PLATFORM_LISTEN_SOCKET_H_
#define PLATFORM_LISTEN_SOCKET_H_

namespace platform {

// Sets the options on fd, a socket before bind. 0, or -1 (errno set).
int SetListenSocketOptions(int fd);

}  // namespace platform

#endif  // PLATFORM_LISTEN_SOCKET_H_
