#include <cstdio>
#include <string_view>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/serial_link.h"
#include "platform/terminal.h"
#include "statmon/context.h"
#include "statmon/serial_ports.h"
#include "statmon/startup.h"

namespace {

class StandardOutput : public statmon::TextOutput {
 public:
  void Write(std::string_view text) override {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
};

}  // namespace

int main(int argc, char** argv) {
  platform::TerminalBackend terminal(platform::TerminalOptionsFromEnvironment());
  platform::Console console(terminal);
  platform::SystemClock clock;
  StandardOutput out;
  statmon::HeapAllocator allocator;
  platform::SerialLinks links;
  statmon::LinkedSerialPorts ports(links);
  return statmon::RunStatmon({console, clock, out, allocator, &ports}, argc, argv);
}
