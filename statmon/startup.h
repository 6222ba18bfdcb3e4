// The monitor's one pass: command line, buffers, title screen, tables, main window, one run
// mode (replay of a capture, or live reception), shutdown.
#ifndef STATMON_STARTUP_H_
#define STATMON_STARTUP_H_

#include <cstdint>

#include "statmon/context.h"

namespace statmon {

constexpr int16_t kDefaultPort = 1;
constexpr int16_t kDefaultRate = 4800;

// Log modes: what is written while frames arrive.
constexpr int16_t kLogNothing = 0;
constexpr int16_t kLogBinaryCapture = 1;
constexpr int16_t kLogTextHexLog = 2;
constexpr int16_t kLogDecodedDump = 3;

struct Settings {
  int16_t port = kDefaultPort;
  int16_t rate = kDefaultRate;
  int16_t log_mode = kLogBinaryCapture;
  bool help_requested = false;
  bool playback_requested = false;
  char playback_name[kNameBufferSize] = {};
};

// The initial values that the text block holds: field separator, calibration version, set
// number, blink margin. The text block must be plain.
void SetInitialValues(Context& ctx);

// 0 when every buffer was obtained; otherwise writes the out-of-memory message and returns -1.
int AllocateBuffers(Context& ctx);
// Frees whatever AllocateBuffers obtained; safe to call after a partial allocation.
void ReleaseBuffers(Context& ctx);

// Examines the arguments after the program name, left to right. An argument that starts with
// "-" is an option, and so is one that starts with "/" unless it holds a second "/" or names
// an existing file; any other is the capture to replay. The first "--" ends the options: every
// argument after it is a capture's name. Messages for bad options go to standard output as
// they are met. The name options write into ctx's name buffers.
void ParseArguments(Context& ctx, int argc, const char* const* argv, Settings& settings);

// The whole run; returns the exit status (statmon/exit_status.h): kExitStartFailed when the
// buffers or tables failed, else the run mode's.
int RunStatmon(const Platform& os, int argc, const char* const* argv);

}  // namespace statmon

#endif  // STATMON_STARTUP_H_
