/*
 * Sets SO_REUSEADDR alone, so old connections in TIME_WAIT don't block bind.
 */
#include "platform/listen_socket.h"

#include <sys/socket.h>

namespace platform {

int SetListenSocketOptions(int fd) {
  const int yes = 1;
  return setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

}  // namespace platform
