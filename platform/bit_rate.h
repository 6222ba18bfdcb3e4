// Any bit rate on a terminal device, not only the standard ones that termios has a constant
// for: Linux takes the rate itself through termios2 (BOTHER). Kept apart because termios2
// and glibc's termios cannot be declared in one file.
#ifndef PLATFORM_BIT_RATE_H_
#define PLATFORM_BIT_RATE_H_

namespace platform {

// Sets fd's input and output rate to bits_per_second and reads back the output rate that the
// device then runs at (a USB adapter may take a rate near the one asked, or keep its last):
// that rate, or -1 with errno when the device takes no rate this way. The other modes are left
// as they are.
long SetBitRate(int fd, long bits_per_second);

// The output rate fd runs at, or -1 with errno.
long BitRate(int fd);

}  // namespace platform

#endif  // PLATFORM_BIT_RATE_H_
