/*
 * Checks the opening of the log file and its writers against real files and a console whose cells
 * can be read back. A test builds a Monitor with a fixed clock, then leaves capture_name empty so
 * that OpenLogFile makes a name, or copies one in first. What counts afterwards is the bytes on
 * disk, the text and colour on the screen, the cursor and the keys left over. The failure test
 * opens its stream itself, because it needs a device that opens but refuses data.
 */
#include "statmon/capture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/texts.h"
#include "core/time_text.h"
#include "platform/clock.h"
#include "statmon/screen.h"
#include "statmon/startup.h"
#include "statmon/test_support.h"

namespace statmon {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Lies 378420 seconds after the start of 2017 in UTC: 4 days, 9 hours and 7 minutes. Counted from
// 0 the day is 004, so names begin 70040907; the expected names take local time to equal UTC.
constexpr int64_t k0907On5January2017 = 1483607220;

// Tests run inside a directory of their own, since time-derived names have no directory.
using testing::InDirectory;

struct Monitor : testing::RunningMonitor {
  explicit Monitor(int64_t now = k0907On5January2017) : RunningMonitor(now) {}
};

TEST(OpenLogFile, NamesTheFileFromTheLocalTimeAndTheLogMode) {
  struct Case {
    int64_t now;
    int mode;
    const char* name;
  };
  // The last two cases test the ends of the day field: 31 December of a leap year is day 365, and
  // 1 February is day 31, padded to 031. A year ending in 0 keeps its digit.
  const Case cases[] = {
      {k0907On5January2017, kLogBinaryCapture, "70040907.KSS"},
      {k0907On5January2017, kLogTextHexLog, "70040907.LOG"},
      {k0907On5January2017, kLogDecodedDump, "70040907.CSV"},
      {1483228740, kLogBinaryCapture, "63652359.KSS"},  // 31 December 2016 23:59, day 365
      {949363200, kLogTextHexLog, "00310000.LOG"},      // 1 February 2000 00:00
  };
  for (const Case& c : cases) {
    TempDir dir;
    InDirectory in(dir.path());
    // A new monitor for each case, since OpenLogFile makes a name only while capture_name is
    // empty; a reused one would keep the first case's name.
    Monitor monitor(c.now);
    ASSERT_EQ(OpenLogFile(monitor.m.ctx, c.mode), 0) << c.name;
    ASSERT_NE(monitor.m.ctx.log_file, nullptr);
    EXPECT_STREQ(monitor.m.ctx.capture_name, c.name);
    EXPECT_EQ(access(dir.File(c.name).c_str(), F_OK), 0) << c.name;
  }
}

TEST(OpenLogFile, AGivenNameIsUsedUnchangedInEveryMode) {
  TempDir dir;
  for (int mode : {kLogBinaryCapture, kLogTextHexLog, kLogDecodedDump}) {
    Monitor monitor;
    // The name has no extension, so one added by the mode would show in the comparison below.
    const std::string name = dir.File("GIVEN" + std::to_string(mode));
    std::strcpy(monitor.m.ctx.capture_name, name.c_str());
    ASSERT_EQ(OpenLogFile(monitor.m.ctx, mode), 0);
    EXPECT_EQ(monitor.m.ctx.capture_name, name);
    EXPECT_EQ(access(name.c_str(), F_OK), 0);
  }
}

TEST(OpenLogFile, AnExistingFileIsAppendedToNeverTruncated) {
  TempDir dir;
  InDirectory in(dir.path());
  // Two runs in the same minute; the file on disk is matched ignoring case.
  WriteFile(dir.File("70040907.kss"), "earlier");
  // Each pass starts with an empty capture_name and the same clock, so both runs arrive at
  // 70040907.KSS by themselves.
  for (const char* bytes : {"first", "second"}) {
    Monitor monitor;
    ASSERT_EQ(OpenLogFile(monitor.m.ctx, kLogBinaryCapture), 0);
    EXPECT_EQ(WriteBinaryCapture(monitor.m.ctx, reinterpret_cast<const uint8_t*>(bytes),
                                 static_cast<int>(std::strlen(bytes))),
              0);
  }
  EXPECT_EQ(ReadFile(dir.File("70040907.kss")), "earlierfirstsecond");
  // The upper-case name must not exist beside the lower-case one: the data went into the file
  // already there. This needs a file system that tells case apart.
  EXPECT_NE(access(dir.File("70040907.KSS").c_str(), F_OK), 0);
}

TEST(OpenLogFile, AFileThatCannotBeMadeIsNamedAndAKeyIsWaitedFor) {
  TempDir dir;
  Monitor monitor;
  const std::string name = dir.File("NODIR/X.KSS");
  // The directory NODIR does not exist, so the open fails with ENOENT whatever rights the user
  // has.
  std::strcpy(monitor.m.ctx.capture_name, name.c_str());
  monitor.m.console.GoTo(1, 2);
  monitor.m.backend.AddKey('k');
  monitor.m.backend.AddKey('z');
  EXPECT_EQ(OpenLogFile(monitor.m.ctx, kLogTextHexLog), -1);
  EXPECT_EQ(monitor.m.ctx.log_file, nullptr);
  // Two keys were queued and one is left, so the prompt took exactly one.
  EXPECT_EQ(monitor.m.backend.KeysLeft(), 1u);
  // The message stands at the cursor, with the name and the system's reason.
  const std::string shown = monitor.m.Text(3, 2, 79) + monitor.m.Text(4, 2, 79);
  EXPECT_EQ(shown.find("Cannot create log file " + name + ": No such file or directory"), 0u)
      << shown;
}

TEST(CaptureWriters, WriteEveryByteAsItIsAndFlush) {
  TempDir dir;
  Monitor monitor;
  std::strcpy(monitor.m.ctx.capture_name, dir.File("ALL.KSS").c_str());
  ASSERT_EQ(OpenLogFile(monitor.m.ctx, kLogBinaryCapture), 0);
  Bytes all(256);
  // Every byte value once, among them zero, CR and LF, which a text translation or a string
  // function would change or stop at.
  for (int i = 0; i < 256; ++i) all[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  EXPECT_EQ(WriteBinaryCapture(monitor.m.ctx, all.data(), 256), 0);
  // A count of 0 succeeds and adds nothing, as the comparison of the whole file then shows.
  EXPECT_EQ(WriteBinaryCapture(monitor.m.ctx, all.data(), 0), 0);
  // Flushed: on disk before the file is closed.
  EXPECT_EQ(ReadFile(dir.File("ALL.KSS")), std::string(all.begin(), all.end()));
  const Bytes frame = {0x00, 0x00, 0x00, 0x03, 0x06, 0x7E};
  EXPECT_EQ(WriteTextLogLine(monitor.m.ctx, 0, frame.data(), 6), 0);
  EXPECT_EQ(ReadFile(dir.File("ALL.KSS")).substr(256),
            "[Thu Jan 01 00:00:00 1970] 00 00 00 03 06 7E\r\n");
}

TEST(CaptureWriters, AFailedWriteIsShownOnceAndTheRunGoesOn) {
  Monitor monitor;
  std::strcpy(monitor.m.ctx.capture_name, "FULL.KSS");
  // On Linux this device opens normally and fails writes with ENOSPC. The 100 bytes fit the
  // stream's buffer, so the error comes up at the flush inside WriteLog.
  monitor.m.ctx.log_file = std::fopen("/dev/full", "wb");
  ASSERT_NE(monitor.m.ctx.log_file, nullptr);
  platform::Console& con = monitor.m.console;
  const Bytes bytes(100, 0x41);
  con.GoTo(7, 5);
  UseForeground(monitor.m.ctx, kLabelRole);
  const uint8_t attribute = con.Attribute();

  EXPECT_EQ(WriteBinaryCapture(monitor.m.ctx, bytes.data(), 100), -1);
  const std::string status = monitor.m.Text(22, 2, 79);
  // The name and the reason, in the status line's 43 columns before the time text.
  EXPECT_EQ(status, "Log (No space left on device): FULL.KSS" + std::string(39, ' ')) << status;
  EXPECT_EQ(monitor.m.ctx.log_write_error, ENOSPC);
  EXPECT_EQ(monitor.m.Attributes(22, 2, 3), "1E1E");  // prompt colour
  EXPECT_EQ(con.WhereX(), 7);
  EXPECT_EQ(con.WhereY(), 5);
  // The message was drawn in the prompt colour, so an equal attribute means that the label colour
  // was put back.
  EXPECT_EQ(con.Attribute(), attribute);

  // Shown once: later failures on the same file leave the status line alone.
  con.GoTo(1, 21);
  // Blanks the message, so that a second one would be seen. Window column 1 of row 21 is screen
  // column 2 of row 22, where Text reads.
  con.Write(std::string(78, ' ').c_str());
  // The stream's error indicator is still set from the first failure, which is how WriteLog knows
  // to keep quiet while still returning -1.
  EXPECT_EQ(WriteBinaryCapture(monitor.m.ctx, bytes.data(), 100), -1);
  EXPECT_EQ(WriteTextLogLine(monitor.m.ctx, 0, bytes.data(), 100), -1);
  EXPECT_EQ(monitor.m.Text(22, 2, 79), std::string(78, ' '));

  monitor.CloseLog();
  EXPECT_EQ(WriteBinaryCapture(monitor.m.ctx, bytes.data(), 100), -1);  // no file open
  EXPECT_EQ(WriteTextLogLine(monitor.m.ctx, 0, bytes.data(), 100), -1);
}

}  // namespace
}  // namespace statmon
