/*
 * Plants lock files in a scratch directory, runs Acquire on them and judges it by the bytes on
 * disk afterwards; a takeover shows as our process id in place of the old contents. Held() is
 * tested beside the result because 0 covers both a lock taken and a directory that takes none. The
 * naming rule is checked by itself, without touching the disk.
 */
#include "platform/uucp_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/serial_test_support.h"

namespace platform {
namespace {

std::string Contents(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void Put(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Spelled out apart from Create, so that a change of the format there fails here: process 1234
// gives six spaces, 1234 and a newline.
std::string OurPid() {
  char text[16];
  std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(getpid()));
  return text;
}

TEST(UucpLockName, NamesTheDeviceBelowDev) {
  struct Case {
    std::string path, name;
  };
  // For plain "tnc" rfind finds no slash, and npos + 1 wraps to 0, so the whole string is the
  // name.
  const Case cases[] = {
      {"/dev/ttyS0", "LCK..ttyS0"},   {"/dev/ttyUSB1", "LCK..ttyUSB1"},
      {"/dev/pts/3", "LCK..pts_3"},   {"/dev/serial/by-id/usb-tnc", "LCK..serial_by-id_usb-tnc"},
      {"/tmp/links/tnc", "LCK..tnc"}, {"tnc", "LCK..tnc"},
  };
  for (const Case& c : cases) EXPECT_EQ(UucpLockName(c.path), c.name) << c.path;
}

TEST(UucpLock, WritesOurPidAndRemovesTheFileOnRelease) {
  testing::ScratchDir dir;
  const std::string file = dir.File("LCK..ttyS0");
  {
    UucpLock lock;
    std::string error;
    ASSERT_EQ(lock.Acquire(dir.path(), "/dev/ttyS0", &error), 0) << error;
    EXPECT_TRUE(lock.Held());
    EXPECT_EQ(lock.Path(), file);
    EXPECT_EQ(Contents(file), OurPid());
  }
  EXPECT_FALSE(Exists(file)) << "removed when the lock goes";
}

// 1999999999 still fits OwnerOf's limit of 0x7FFFFFFF, so that case reaches kill and fails there;
// garbage and the empty file give owner 0 and skip kill. Process 1 counts as running even when
// kill is refused with EPERM.
TEST(UucpLock, RefusesALockOfARunningProcessAndTakesOverAStaleOne) {
  struct Case {
    const char* what;
    std::string contents;
    int result;
  };
  // A process id above the kernel's largest never runs.
  const Case cases[] = {
      {"held by a running process (this one)", OurPid(), -1},
      {"held by process 1, which runs", "         1\n", -1},
      {"left by a process that is gone", "1999999999\n", 0},
      {"no process id in it", "garbage\n", 0},
      {"empty", "", 0},
  };
  for (const Case& c : cases) {
    testing::ScratchDir dir;
    const std::string file = dir.File("LCK..pts_9");
    Put(file, c.contents);
    UucpLock lock;
    std::string error;
    EXPECT_EQ(lock.Acquire(dir.path(), "/dev/pts/9", &error), c.result) << c.what;
    if (c.result == 0) {
      EXPECT_EQ(Contents(file), OurPid()) << c.what;
      continue;
    }
    EXPECT_FALSE(lock.Held()) << c.what;
    EXPECT_EQ(Contents(file), c.contents) << c.what << ": left alone";
    EXPECT_NE(error.find("locked by process"), std::string::npos) << error;
    EXPECT_NE(error.find(file), std::string::npos) << error;
  }
}

TEST(UucpLock, GoesWithoutALockFileWhereTheDirectoryTakesNone) {
  testing::ScratchDir dir;
  UucpLock lock;
  std::string error;
  // Opening a file below a missing directory fails with ENOENT, not EEXIST, so Acquire gives up
  // before it looks for an owner or sets a message.
  EXPECT_EQ(lock.Acquire(dir.File("missing"), "/dev/ttyS0", &error), 0);
  EXPECT_FALSE(lock.Held());
  EXPECT_EQ(error, "");
}

}  // namespace
}  // namespace platform
