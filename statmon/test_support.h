// A monitor on the test platform: headless screen, scripted keys, fake clock, captured
// standard output, and an allocator that can be told to fail.
#ifndef STATMON_TEST_SUPPORT_H_
#define STATMON_TEST_SUPPORT_H_

#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/test_files.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/headless.h"
#include "statmon/context.h"

namespace statmon::testing {

class StringOutput : public TextOutput {
 public:
  void Write(std::string_view text) override { text_.append(text); }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Counts allocations; the one numbered fail_at (from 1) fails. Frees what is left at the end.
class TestAllocator : public Allocator {
 public:
  explicit TestAllocator(int fail_at = 0) : fail_at_(fail_at) {}
  ~TestAllocator() override;
  void* Allocate(size_t size) override;
  void Release(void* block) override;
  int allocations() const { return allocations_; }
  size_t live() const { return live_.size(); }

 private:
  int fail_at_;
  int allocations_ = 0;
  std::set<void*> live_;
};

struct TestMonitor {
  explicit TestMonitor(int video_mode = platform::kColourTextMode, int fail_at = 0)
      : backend(video_mode, &clock),
        console(backend),
        allocator(fail_at),
        os{console, clock, out, allocator},
        ctx(os) {}

  // Runs the whole program with these arguments (after the program name).
  int Run(std::vector<std::string> args);
  std::string Row(int screen_row) const { return console.RowText(screen_row); }
  // Row's text from column first to last (screen columns, inclusive).
  std::string Text(int screen_row, int first, int last) const;
  // Attribute bytes of a row as two hex digits each, for columns first to last.
  std::string Attributes(int screen_row, int first, int last) const;

  platform::FakeClock clock{0};
  platform::HeadlessBackend backend;
  platform::Console console;
  StringOutput out;
  TestAllocator allocator;
  Platform os;
  Context ctx;
};

// A monitor as start-up hands it to a run mode: buffers allocated, main window open, time
// zone UTC, the clock at now. Closes the log file and frees the buffers at the end.
struct RunningMonitor {
  explicit RunningMonitor(int64_t now = 0);
  ~RunningMonitor();
  void CloseLog();
  TestMonitor m;
};

// The tables a whole run reads at start-up, small ones of the tests' own.
constexpr std::string_view kTestChannelList = "1\r\n0 1\r\n";
constexpr std::string_view kTestEquations =
    "255 VERSION: 1 \r\n"
    " 0 VOLTS:          0 0.5 0 V\r\n"
    " 1 AMPS:         -10 0.1 0 A\r\n";
constexpr std::string_view kTestLimits = "0 10 20\r\n";

// A temporary directory of its own as the working directory, holding the test tables
// (CHANNELS.DAT, EQUATION.DAT, LIMITS.DAT) unless none are asked for.
class RunDirectory {
 public:
  enum Tables { kTestTables, kNoTables };
  explicit RunDirectory(Tables tables = kTestTables);
  const std::string& path() const { return dir_.path(); }
  std::string File(const std::string& name) const { return dir_.File(name); }

 private:
  TempDir dir_;
  InDirectory in_;
};

}  // namespace statmon::testing

#endif  // STATMON_TEST_SUPPORT_H_
