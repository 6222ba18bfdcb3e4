// What a device name stands for, so that a device that comes back under the name of one that
// went away is taken for it only where it is the same device:
// - tcp:HOST:PORT, a symlink (/dev/serial/by-id/..., the link that a TNC program points at its
//   new pty), a serial port (/dev/ttyS0) and any other device named directly: whatever the
//   name opens then;
// - a USB serial device named directly (/dev/ttyUSB0, /dev/ttyACM0, or any device whose sysfs
//   entry lies below a USB device): only one with the same USB vendor, product and serial
//   number, since the next adapter plugged in gets the same name;
// - a pty named directly (/dev/pts/N): never, since its number goes to the next pty that any
//   program opens.
#ifndef PLATFORM_DEVICE_IDENTITY_H_
#define PLATFORM_DEVICE_IDENTITY_H_

#include <string>

namespace platform {

enum class ReturnRule { kAnyDevice, kSameUsbDevice, kNever };

struct DeviceIdentity {
  ReturnRule rule = ReturnRule::kAnyDevice;
  // For kSameUsbDevice: "vendor:product serial" as sysfs gives them ("0403:6001 A9K2PQ7R",
  // "2341:0043" for a device without a serial number); empty when sysfs shows none.
  std::string usb;
};

// The USB device above the character device major:minor in the sysfs mounted at sysfs_root
// ("/sys"): the nearest device directory on the way up that has a vendor and a product.
// Empty when there is none (a serial port on the main board, a pty, no sysfs).
std::string UsbIdentity(unsigned major, unsigned minor, const std::string& sysfs_root);

// The identity of the device that name (a path or tcp:HOST:PORT) opens now.
DeviceIdentity IdentifyDevice(const std::string& name, const std::string& sysfs_root);

}  // namespace platform

#endif  // PLATFORM_DEVICE_IDENTITY_H_
