#include <cstdio>
#include <string_view>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/serial_link.h"
#include "platform/terminal.h"
#include "statmon/context.h"
#include "statmon/exit_status.h"
#include "reception/serial_ports.h"
#include "statmon/startup.h"

namespace {

// Standard output is the terminal that shows the screen: a message written while the screen
// is on show goes below it, on a line of its own.
class StandardOutput : public statmon::TextOutput {
 public:
  explicit StandardOutput(platform::TerminalBackend& terminal) : terminal_(terminal) {}
  void Write(std::string_view text) override {
    terminal_.CloseBelowPicture();
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }

 private:
  platform::TerminalBackend& terminal_;
};

}  // namespace

int main(int argc, char** argv) {
  platform::TerminalBackend terminal(platform::TerminalOptionsFromEnvironment());
  platform::Console console(terminal);
  platform::SystemClock clock;
  StandardOutput out(terminal);
  statmon::HeapAllocator allocator;
  platform::SerialLinks links;
  statmon::LinkedSerialPorts ports(links);
  const int status =
      statmon::RunStatmon({console, clock, out, allocator, &ports, &links}, argc, argv);
  // A start that failed leaves its last screen on show, with the shell's prompt below it; a
  // run mode that could not start has cleared the screen as any run does.
  if (status == statmon::kExitStartFailed) terminal.CloseBelowPicture();
  return status;
}
