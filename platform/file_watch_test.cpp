/*
 * Checks file watching, stop signals and read-only file access against real files, threads and
 * signals. The file tests work in scratch directories, with a change made either before a Wait or
 * by another thread around it. The signal tests send signals to their own process, and so open
 * StopSignals before the first kill.
 */
#include "platform/file_watch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/read_only_file.h"
#include "platform/stop_signals.h"

namespace platform {
namespace {

// A limit no wait here comes near unless the event is lost.
constexpr int kGenerousMs = 10000;

// A fresh directory under /tmp, removed with all its contents on destruction.
class ScratchDir {
 public:
  ScratchDir() {
    // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
    // array.
    char pattern[] = "/tmp/file_watch_test.XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~ScratchDir() { std::filesystem::remove_all(path_); }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Creates the file if it is missing, so appending "" makes an empty file. The temporary stream is
// closed at the end of the statement: the bytes have reached the file before this returns.
void Append(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

TEST(FileWatchTest, BytesAppendedToAWatchedFileEndTheWait) {
  ScratchDir dir;
  Append(dir.File("A.KSS"), "x");
  FileWatch watch;
  std::string error;
  ASSERT_EQ(watch.Open(&error), 0) << error;
  ASSERT_EQ(watch.WatchFile(dir.File("A.KSS"), &error), 0) << error;
  EXPECT_EQ(watch.Wait(-1, 0), FileWatch::Event::kTimeout);  // nothing yet

  // The watch is set before the thread starts, so the write is noticed whether it lands before or
  // during the Wait.
  std::thread writer([&] { Append(dir.File("A.KSS"), "more"); });
  EXPECT_EQ(watch.Wait(-1, kGenerousMs), FileWatch::Event::kChanged);
  // The append can raise one event for the write and another for the close, and the Wait above may
  // return between them. After the join no more can come, so the loop below takes what is left.
  writer.join();
  // What the writer did is taken in one Wait: a later one waits again.
  while (watch.Wait(-1, 0) == FileWatch::Event::kChanged) {
  }
  EXPECT_EQ(watch.Wait(-1, 0), FileWatch::Event::kTimeout);
}

TEST(FileWatchTest, AnEventWhileBusyIsNotLost) {
  ScratchDir dir;
  Append(dir.File("A.LOG"), "");
  FileWatch watch;
  std::string error;
  ASSERT_EQ(watch.Open(&error), 0) << error;
  ASSERT_EQ(watch.WatchFile(dir.File("A.LOG"), &error), 0) << error;
  Append(dir.File("A.LOG"), "[x] 00\r\n");  // before anyone waits
  EXPECT_EQ(watch.Wait(-1, 0), FileWatch::Event::kChanged);
}

TEST(FileWatchTest, AFileCreatedOrMovedIntoAWatchedDirectoryEndsTheWait) {
  ScratchDir dir, elsewhere;
  FileWatch watch;
  std::string error;
  ASSERT_EQ(watch.Open(&error), 0) << error;
  ASSERT_EQ(watch.WatchDirectory(dir.path(), &error), 0) << error;
  EXPECT_EQ(watch.Wait(-1, 0), FileWatch::Event::kTimeout);

  Append(dir.File("70040907.KSS"), "");
  EXPECT_EQ(watch.Wait(-1, kGenerousMs), FileWatch::Event::kChanged);
  // The creation above queued one event, already taken. Making this file in another directory
  // leaves the move as the only cause for the next kChanged.
  Append(elsewhere.File("B.KSS"), "");
  std::filesystem::rename(elsewhere.File("B.KSS"), dir.File("B.KSS"));
  EXPECT_EQ(watch.Wait(-1, kGenerousMs), FileWatch::Event::kChanged);
}

TEST(FileWatchTest, WhatCannotBeWatchedIsNamed) {
  ScratchDir dir;
  FileWatch watch;
  std::string error;
  ASSERT_EQ(watch.Open(&error), 0) << error;
  EXPECT_EQ(watch.WatchFile(dir.File("NONE.KSS"), &error), -1);
  EXPECT_NE(error.find("NONE.KSS"), std::string::npos) << error;
  // The file exists, so the watch can fail only because it is not a directory.
  Append(dir.File("PLAIN"), "");
  EXPECT_EQ(watch.WatchDirectory(dir.File("PLAIN"), &error), -1);  // no directory
}

// Runs in a process of its own: the test blocks the stop signals for good.
TEST(StopSignalsTest, ASignalEndsTheWaitAndIsKept) {
  StopSignals stops;
  std::string error;
  ASSERT_EQ(stops.Open(&error), 0) << error;
  EXPECT_EQ(stops.Caught(), 0);
  ScratchDir dir;
  FileWatch watch;
  ASSERT_EQ(watch.Open(&error), 0) << error;
  ASSERT_EQ(watch.WatchDirectory(dir.path(), &error), 0) << error;
  EXPECT_EQ(watch.Wait(stops.fd(), 0), FileWatch::Event::kTimeout);

  // A new thread inherits the signal mask of its creator, so it starts only after the stops are
  // open. A thread that left SIGTERM unblocked could take it and end the process.
  std::thread sender([] { kill(getpid(), SIGTERM); });
  EXPECT_EQ(watch.Wait(stops.fd(), kGenerousMs), FileWatch::Event::kStop);
  sender.join();
  EXPECT_EQ(stops.Caught(), SIGTERM);
  kill(getpid(), SIGINT);
  EXPECT_EQ(stops.Caught(), SIGTERM);  // the first one counts
}

// Polls without reading, so a descriptor that is ready stays ready for the next check. A failed
// poll counts as not readable.
bool ReadableWithin(int fd, int timeout_ms) {
  pollfd ready = {fd, POLLIN, 0};
  return poll(&ready, 1, timeout_ms) == 1;
}

TEST(StopSignalsTest, ASecondSignalIsToldApartFromTheFirst) {
  StopSignals stops;
  std::string error;
  ASSERT_EQ(stops.Open(&error), 0) << error;
  EXPECT_FALSE(ReadableWithin(stops.repeat_fd(), 0));
  kill(getpid(), SIGINT);
  // Signals pending together have no guaranteed order. SIGINT has to show on fd() before SIGTERM
  // is sent, or Caught could not be expected to name SIGINT.
  ASSERT_TRUE(ReadableWithin(stops.fd(), kGenerousMs));
  EXPECT_FALSE(ReadableWithin(stops.repeat_fd(), 0));
  kill(getpid(), SIGTERM);
  EXPECT_TRUE(ReadableWithin(stops.repeat_fd(), kGenerousMs));
  EXPECT_TRUE(ReadableWithin(stops.repeat_fd(), 0));  // and stays so
  EXPECT_EQ(stops.Caught(), SIGINT);
}

// The give-up waits for its grace whatever signals come meanwhile.
TEST(StopSignalsTest, ARepeatedSignalDoesNotHastenTheGiveUp) {
  // Declared before stops and so destroyed after it, since the callback refers to it. It is atomic
  // because the callback runs while this thread only sleeps and looks.
  std::atomic<int> given_up{0};
  StopSignals stops;
  std::string error;
  ASSERT_EQ(stops.Open(&error), 0) << error;
  stops.SetGiveUp(std::chrono::milliseconds(kGenerousMs), [&] { ++given_up; });
  kill(getpid(), SIGTERM);
  ASSERT_TRUE(ReadableWithin(stops.fd(), kGenerousMs));  // taken: the next is not merged with it
  kill(getpid(), SIGTERM);
  ASSERT_TRUE(ReadableWithin(stops.repeat_fd(), kGenerousMs));
  // The grace is 10 seconds, so a count of 1 this soon would mean that the second signal had
  // brought the give-up forward.
  EXPECT_EQ(given_up.load(), 0);
  stops.SetGiveUp(std::chrono::milliseconds(0), [&] { ++given_up; });  // due at once
  // The limit makes a callback that never runs fail the check below instead of hanging the test.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGenerousMs);
  while (given_up.load() == 0 && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(given_up.load(), 1);
}

TEST(StopSignalsTest, TheGiveUpComesAfterItsGraceOnlyOnceAStopCame) {
  std::atomic<int> given_up{0};
  {
    // Leaving the block destroys this object with no signal sent, so the check after it also shows
    // that the destructor does not run the callback.
    StopSignals stops;
    std::string error;
    ASSERT_EQ(stops.Open(&error), 0) << error;
    stops.SetGiveUp(std::chrono::milliseconds(20), [&] { ++given_up; });
  }
  EXPECT_EQ(given_up.load(), 0);  // no stop: ended without it

  StopSignals stops;
  std::string error;
  ASSERT_EQ(stops.Open(&error), 0) << error;
  stops.SetGiveUp(std::chrono::milliseconds(20), [&] { ++given_up; });
  kill(getpid(), SIGINT);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(kGenerousMs / 1000);
  while (given_up.load() == 0 && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(given_up.load(), 1);
  EXPECT_EQ(stops.Caught(), SIGINT);
}

TEST(ReadOnlyFileTest, ReadsOnAsTheFileGrows) {
  ScratchDir dir;
  Append(dir.File("A.KSS"), "abc");
  ReadOnlyFile file;
  std::string error;
  ASSERT_EQ(file.Open(dir.File("A.KSS"), &error), 0) << error;
  EXPECT_EQ(file.Length(), 3);
  EXPECT_EQ(FileLength(dir.File("A.KSS")), 3);
  char bytes[8] = {};
  EXPECT_EQ(std::fread(bytes, 1, sizeof bytes, file.stream()), 3u);
  EXPECT_EQ(std::string(bytes, 3), "abc");
  Append(dir.File("A.KSS"), "de");
  // The length is that of the file now, 3 + 2 = 5, although the stream has read only 3 bytes.
  EXPECT_EQ(file.Length(), 5);
  // The first fread asked for 8 bytes and got 3, which set the end-of-file flag. While that is
  // set, a read may return nothing even though the file has grown.
  std::clearerr(file.stream());
  EXPECT_EQ(std::fread(bytes, 1, sizeof bytes, file.stream()), 2u);
  EXPECT_EQ(std::string(bytes, 2), "de");
  EXPECT_EQ(FileLength(dir.File("NONE")), -1);
  EXPECT_EQ(file.Open(dir.File("NONE"), &error), -1);
  EXPECT_NE(error.find("NONE"), std::string::npos) << error;
}

TEST(ReadOnlyFileTest, ListsTheRegularFilesOfADirectory) {
  ScratchDir dir;
  Append(dir.File("B.LOG"), "");
  Append(dir.File("A.KSS"), "");
  // The name ends like that of a listed file, so only being a directory can keep it out of the
  // list.
  std::filesystem::create_directory(dir.File("SUB.KSS"));
  std::vector<std::string> names;
  std::string error;
  ASSERT_EQ(ListFiles(dir.path(), &names, &error), 0) << error;
  // Directory entries come in no fixed order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"A.KSS", "B.LOG"}));
  EXPECT_TRUE(IsDirectory(dir.path()));
  EXPECT_FALSE(IsDirectory(dir.File("A.KSS")));
  EXPECT_EQ(ListFiles(dir.File("NONE"), &names, &error), -1);
  EXPECT_NE(error.find("NONE"), std::string::npos);
}

}  // namespace
}  // namespace platform
