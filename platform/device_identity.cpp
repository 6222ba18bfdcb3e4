/*
 * Works out, without opening the device, which later device may be accepted under the same name.
 * IdentifyDevice first returns the default rule for network names, links and names it cannot
 * examine. A character device's number then goes to UsbIdentity, which climbs the sysfs tree, and
 * the file name and file system type settle what that leaves open. No error is reported: a failed
 * lookup just yields the default rule or an empty string.
 */
#include "platform/device_identity.h"

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>

#include "platform/link_device.h"

namespace platform {

namespace {

namespace fs = std::filesystem;

// The first line of a sysfs attribute, without its line end; empty when it cannot be read.
std::string Attribute(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

bool HasUsbIds(const fs::path& directory) {
  std::error_code ignored;
  return fs::exists(directory / "idVendor", ignored) &&
         fs::exists(directory / "idProduct", ignored);
}

// The kernel names the devices of the two USB serial drivers so.
bool NamedAsUsbSerial(const std::string& path) {
  const std::string base = fs::path(path).filename().string();
  return base.rfind("ttyUSB", 0) == 0 || base.rfind("ttyACM", 0) == 0;
}

}  // namespace

std::string UsbIdentity(unsigned major, unsigned minor, const std::string& sysfs_root) {
  const fs::path entry =
      fs::path(sysfs_root) / "dev" / "char" / (std::to_string(major) + ":" + std::to_string(minor));
  std::error_code error;
  // Resolving the link matters: parent_path then climbs through the real device directories, not
  // through dev/char.
  fs::path directory = fs::canonical(entry, error);
  if (error) return "";
  // Made canonical as well, so that the comparison stops the climb even if sysfs_root itself
  // contains links.
  const fs::path root = fs::canonical(sysfs_root, error);
  for (; !error && directory != root && directory.has_relative_path();
       directory = directory.parent_path()) {
    if (!HasUsbIds(directory)) continue;
    std::string identity =
        Attribute(directory / "idVendor") + ":" + Attribute(directory / "idProduct");
    const std::string serial = Attribute(directory / "serial");
    if (!serial.empty()) identity += " " + serial;
    return identity;
  }
  return "";
}

DeviceIdentity IdentifyDevice(const std::string& name, const std::string& sysfs_root) {
  DeviceIdentity identity;
  DeviceAddress address;
  std::string unused;
  struct stat link, device;
  // lstat must come before stat, which follows links and would hide that the name is one.
  if (ParseDeviceName(name, &address, &unused) != 0 || address.tcp ||
      lstat(name.c_str(), &link) != 0 || S_ISLNK(link.st_mode) || stat(name.c_str(), &device) != 0)
    return identity;
  if (S_ISCHR(device.st_mode))
    identity.usb = UsbIdentity(major(device.st_rdev), minor(device.st_rdev), sysfs_root);
  struct statfs filesystem;
  // The name alone is enough here, so usb may stay empty under kSameUsbDevice.
  if (!identity.usb.empty() || NamedAsUsbSerial(name))
    identity.rule = ReturnRule::kSameUsbDevice;
  else if (statfs(name.c_str(), &filesystem) == 0 && filesystem.f_type == DEVPTS_SUPER_MAGIC)
    identity.rule = ReturnRule::kNever;
  return identity;
}

}  // namespace platform
