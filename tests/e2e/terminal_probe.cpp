// Drives the terminal backend the way the monitor does, for the end-to-end tests of the
// terminal layer: draws a framed screen, then reads keys and writes each key code to the log
// file named by the first argument, one per line. The log goes through stdio buffering, so
// it also shows whether an exit flushed open files. ESC ends the probe with status 0.
//
//   terminal_probe LOG           as above
//   terminal_probe LOG --busy    after the first key, stops calling the backend (sleeps)
//   terminal_probe --help        prints a line on standard output and never draws
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/console.h"
#include "platform/terminal.h"

namespace {

constexpr uint8_t kFrameAttr = 0x13;  // cyan on blue
constexpr uint8_t kTextAttr = 0x1A;   // light green on blue

void DrawFrame(platform::Console& console) {
  console.SetAttribute(kFrameAttr);
  console.ClearWindow();
  console.Write("\xC9");
  for (int i = 0; i < 78; ++i) console.Write("\xCD");
  console.Write("\xBB");
  for (int row = 2; row < 25; ++row) {
    console.GoTo(1, row);
    console.Write("\xBA");
    console.GoTo(80, row);
    console.Write("\xBA");
  }
  console.GoTo(1, 25);
  console.Write("\xC8");
  for (int i = 0; i < 78; ++i) console.Write("\xCD");
  console.SetWindow(2, 2, 79, 24);
  console.SetAttribute(kTextAttr);
  console.GoTo(3, 2);
  console.Write("PROBE READY");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--help") == 0) {
    std::printf("terminal_probe LOG [--busy]\n");
    return 0;
  }
  if (argc < 2) return 2;
  std::FILE* log = std::fopen(argv[1], "w");
  if (log == nullptr) return 2;
  bool busy = argc >= 3 && std::strcmp(argv[2], "--busy") == 0;

  platform::TerminalBackend terminal(platform::TerminalOptionsFromEnvironment());
  platform::Console console(terminal);
  DrawFrame(console);
  for (int count = 1;; ++count) {
    int key = console.ReadKey();
    std::fprintf(log, "%d\n", key);
    console.GoTo(3, 3);
    console.Printf("key %d: %3d", count, key);
    if (key == platform::kEscape) break;
    if (busy) {
      console.Flush();
      for (;;) pause();
    }
  }
  console.Flush();  // the last picture, as the monitor shows it at exit
  std::fclose(log);
  return 0;
}
