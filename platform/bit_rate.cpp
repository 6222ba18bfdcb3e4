/*
 * Reads and sets a terminal's speed through the kernel's termios2 ioctls.
 */
#include "platform/bit_rate.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace platform {

long SetBitRate(int fd, long bits_per_second) {
  termios2 modes;
  if (bits_per_second <= 0 || ioctl(fd, TCGETS2, &modes) != 0) return -1;
  // Output and input rates each have a code field here; both are cleared first, or old bits would
  // mix with BOTHER.
  modes.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
  modes.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  modes.c_ispeed = static_cast<speed_t>(bits_per_second);
  modes.c_ospeed = static_cast<speed_t>(bits_per_second);
  if (ioctl(fd, TCSETS2, &modes) != 0) return -1;
  return BitRate(fd);
}

long BitRate(int fd) {
  termios2 modes;
  if (ioctl(fd, TCGETS2, &modes) != 0) return -1;
  return static_cast<long>(modes.c_ospeed);
}

}  // namespace platform
