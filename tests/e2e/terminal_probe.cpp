// Drives the terminal backend the way the monitor does, for the end-to-end tests of the
// terminal layer: draws a framed screen, then reads keys and writes each key code to the log
// file named by the first argument, one per line. The log goes through stdio buffering, so
// it also shows whether an exit flushed open files. ESC ends the probe with status 0.
//
//   terminal_probe LOG           as above
//   terminal_probe LOG --busy    after the first key, stops calling the backend (sleeps)
//   terminal_probe LOG --screens N   before reading keys, draws N changing screens of the
//                                monitor's kind (values coming and going in their colours,
//                                windows cleared, the cursor moved, shown and hidden), then
//                                writes the last picture to the log: 25 lines of 80 cells,
//                                each as four hexadecimal digits (byte, attribute), then "END"
//   terminal_probe --help        prints a line on standard output and never draws
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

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

constexpr uint8_t kValueAttrs[] = {0x1A, 0x1A, 0x1A, 0x1C, 0x1B, 0x9C, 0x9B, 0x1E};

// A value of the telemetry screen: up to 11 characters, right-aligned in its slot.
void DrawValue(platform::Console& console, std::mt19937& random) {
  const int column = 2 + static_cast<int>(random() % 3) * 26;
  const int row = 1 + static_cast<int>(random() % 20);
  console.SetAttribute(0x1F);
  console.GoTo(column, row);
  console.Printf("CH%02d", static_cast<int>(random() % 60));
  console.SetAttribute(kValueAttrs[random() % sizeof kValueAttrs]);
  console.GoTo(column + 14, row);
  const double value = static_cast<double>(static_cast<int>(random() % 200000) - 100000) /
                       std::pow(10.0, static_cast<double>(random() % 5));
  console.Printf("%9.*f %c", static_cast<int>(random() % 5), value, "VACK%"[random() % 5]);
}

// A small framed window drawn, or the rows it covered cleared again.
void DrawOrClearWindow(platform::Console& console, std::mt19937& random, bool draw) {
  console.SetWindow(12, 19, 68, 23);
  console.SetAttribute(draw ? 0x13 : 0x1A);
  console.ClearWindow();
  if (draw) {
    console.GoTo(3, 2);
    console.SetAttribute(0x1A);
    console.Printf("loading %u", static_cast<unsigned>(random() % 1000));
  }
  console.SetWindow(2, 2, 79, 24);
}

void DrawScreens(platform::Console& console, int count) {
  std::mt19937 random(20240611);
  for (int screen = 0; screen < count; ++screen) {
    const int values = 1 + static_cast<int>(random() % 20);
    for (int i = 0; i < values; ++i) DrawValue(console, random);
    if (random() % 6 == 0) DrawOrClearWindow(console, random, random() % 2 == 0);
    if (random() % 3 == 0) {  // a bulletin line, or part of one, blanked in some colour
      console.SetAttribute(kValueAttrs[random() % sizeof kValueAttrs]);
      console.GoTo(1 + static_cast<int>(random() % 10), 22 + static_cast<int>(random() % 2));
      console.Printf("%*s", 10 + static_cast<int>(random() % 60), "");
    }
    console.SetAttribute(0x1A);
    console.GoTo(45, 21);
    if (random() % 3 == 0)
      console.Printf("Time %02u:%02u", static_cast<unsigned>(random() % 24),
                     static_cast<unsigned>(random() % 60));
    console.SetCursorShape(random() % 3 == 0 ? 0x2000 : 0x0607);
    console.GoTo(1 + static_cast<int>(random() % 78), 1 + static_cast<int>(random() % 23));
    console.Flush();
  }
}

void LogPicture(platform::Console& console, std::FILE* log) {
  const platform::Picture& picture = console.Snapshot();
  for (int row = 1; row <= platform::kScreenRows; ++row) {
    for (int column = 1; column <= platform::kScreenColumns; ++column)
      std::fprintf(log, "%02X%02X", picture.At(column, row).ch, picture.At(column, row).attr);
    std::fprintf(log, "\n");
  }
  std::fprintf(log, "END\n");
  std::fflush(log);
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
  int screens = argc >= 4 && std::strcmp(argv[2], "--screens") == 0 ? std::atoi(argv[3]) : 0;

  platform::TerminalBackend terminal(platform::TerminalOptionsFromEnvironment());
  platform::Console console(terminal);
  DrawFrame(console);
  if (screens > 0) {
    DrawScreens(console, screens);
    LogPicture(console, log);
  }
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
