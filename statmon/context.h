// Everything one run of the monitor owns: the platform it reaches the machine through, the
// buffers and names allocated at start-up, the settings, and the one log file.
#ifndef STATMON_CONTEXT_H_
#define STATMON_CONTEXT_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/capture_reader.h"
#include "core/frame_decoder.h"
#include "core/reading_texts.h"
#include "core/table_set.h"
#include "core/time_text.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "statmon/telemetry_backlog.h"

namespace platform {
class SerialLinks;  // platform/serial_link.h
}  // namespace platform

namespace statmon {

constexpr int kNameBufferSize = 80;  // 79 characters and the terminating zero

// Standard output, where the command-line messages and the help text go.
class TextOutput {
 public:
  virtual ~TextOutput() = default;
  virtual void Write(std::string_view text) = 0;
};

// Where the buffers come from, so that a failed allocation can be tested.
class Allocator {
 public:
  virtual ~Allocator() = default;
  // nullptr when the memory cannot be had.
  virtual void* Allocate(size_t size) = 0;
  virtual void Release(void* block) = 0;
};

class HeapAllocator : public Allocator {
 public:
  void* Allocate(size_t size) override;
  void Release(void* block) override;
};

class SerialPorts;  // reception/serial_ports.h

struct Platform {
  platform::Console& console;
  platform::Clock& clock;
  TextOutput& out;
  Allocator& allocator;
  SerialPorts* serial_ports = nullptr;  // none: live reception has no port to open
  // The real machine's links behind serial_ports, for what only they do: let the tick sleep
  // while the foreground does. None in tests that drive a PC model of their own.
  platform::SerialLinks* serial_links = nullptr;
};

struct Context {
  explicit Context(const Platform& os)
      : console(os.console),
        clock(os.clock),
        out(os.out),
        allocator(os.allocator),
        serial_ports(os.serial_ports),
        serial_links(os.serial_links) {}
  ~Context();

  platform::Console& console;
  platform::Clock& clock;
  TextOutput& out;
  Allocator& allocator;
  SerialPorts* serial_ports;
  platform::SerialLinks* serial_links;

  int active_scheme = 1;  // 0 monochrome, 1 colour
  uint16_t kept_cursor_shape = platform::kNormalCursorShape;

  // Allocated by AllocateBuffers, freed by ReleaseBuffers.
  uint8_t* raw = nullptr;
  uint8_t* decoded = nullptr;
  char* equations_name = nullptr;
  char* limits_name = nullptr;
  char* capture_name = nullptr;
  char* recorded_name = nullptr;
  char* channel_list_name = nullptr;

  uint16_t field_separator = ',';
  bool tnc_setup = true;  // false (-K): the TNC speaks KISS only and gets no set-up strings
  std::FILE* log_file = nullptr;
  int log_write_error = 0;  // errno of the first failed write of log_file; 0 while none failed
  bool dump_flag = false;

  // The tables: the records and the list in blocks allocated by AllocateBuffers, the rest set
  // by the loaders at start-up (the built-in defaults by SetInitialValues).
  TableSet tables;
  bool set_mismatch_noted = false;

  // Kept from frame to frame: the texts of values and times met so far, and the dump lines
  // not yet written out (statmon/capture.h).
  ReadingTexts reading_texts;
  FrameDecoder decoder{tables, reading_texts};
  TimeTextCache time_texts;
  std::vector<char> dump_block;  // dump_length bytes of it in use
  size_t dump_length = 0;
  TelemetryBacklog telemetry_backlog;  // while the dump is written

  // Failed writes of the files that frames write, shown once each kind; the last one's errno
  // and file, kept for the status line (0 while none failed).
  bool recorded_failure_shown = false;
  bool download_failure_shown = false;
  int frame_file_error = 0;
  std::string frame_file_name;
};

inline ValueStyle ValueStyleOf(const Context& ctx) {
  return ValueStyle{static_cast<char>(ctx.field_separator), ctx.tables.blink_margin};
}

}  // namespace statmon

#endif  // STATMON_CONTEXT_H_
