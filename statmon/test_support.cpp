/*
 * Sets up and drives a monitor for tests without a real terminal. Run hands an argument list to
 * the program's entry over the fixture's own platform, and Text and Attributes then read the
 * screen back. RunningMonitor does start-up steps by hand instead, and its destructor closes the
 * log and releases the buffers.
 */
#include "statmon/test_support.h"

#include <cstdio>
#include <cstdlib>

#include "core/texts.h"
#include "statmon/screen.h"
#include "statmon/startup.h"

namespace statmon::testing {

TestAllocator::~TestAllocator() {
  for (void* block : live_) std::free(block);
}

void* TestAllocator::Allocate(size_t size) {
  // Counted before the comparison, so the first request is number 1 and a fail_at_ of 0 means no
  // failure.
  if (++allocations_ == fail_at_) return nullptr;
  void* block = std::malloc(size);
  live_.insert(block);
  return block;
}

void TestAllocator::Release(void* block) {
  live_.erase(block);
  std::free(block);
}

int TestMonitor::Run(std::vector<std::string> args) {
  args.insert(args.begin(), "STATMON");
  std::vector<const char*> argv;
  // The pointers reach into args, which must not change from here on.
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  return RunStatmon(os, static_cast<int>(argv.size()), argv.data());
}

std::string TestMonitor::Text(int screen_row, int first, int last) const {
  return Row(screen_row).substr(static_cast<size_t>(first - 1),
                                static_cast<size_t>(last - first + 1));
}

std::string TestMonitor::Attributes(int screen_row, int first, int last) const {
  std::string hex;
  char pair[3];
  for (int column = first; column <= last; ++column) {
    std::snprintf(pair, sizeof pair, "%02X", console.At(column, screen_row).attr);
    hex += pair;
  }
  return hex;
}

RunningMonitor::RunningMonitor(int64_t now) {
  DescrambleTextBlock();
  platform::SetTimeZone("TZ=UTC0");
  SetInitialValues(m.ctx);
  if (AllocateBuffers(m.ctx) != 0) std::abort();
  OpenFramedWindow(m.ctx, 1, 1, 80, 25, "");
  m.clock.Set(now);
}

RunningMonitor::~RunningMonitor() {
  CloseLog();
  ReleaseBuffers(m.ctx);
}

void RunningMonitor::CloseLog() {
  if (m.ctx.log_file != nullptr) std::fclose(m.ctx.log_file);
  // Cleared so that the destructor, which calls this too, does not close the file twice.
  m.ctx.log_file = nullptr;
}

// dir_ is declared before in_, so it exists when in_ is built and outlives it.
RunDirectory::RunDirectory(Tables tables) : in_(dir_.path()) {
  if (tables == kNoTables) return;
  WriteFile(dir_.File("CHANNELS.DAT"), kTestChannelList);
  WriteFile(dir_.File("EQUATION.DAT"), kTestEquations);
  WriteFile(dir_.File("LIMITS.DAT"), kTestLimits);
}

}  // namespace statmon::testing
