// Replay of a capture file instead of the serial port: a binary KISS capture or a text hex
// log, cut into frames that go to the frame dispatcher as live frames do, with a key prompt
// after every telemetry frame (ESC ends the replay) unless the decoded dump is written.
#ifndef STATMON_PLAYBACK_H_
#define STATMON_PLAYBACK_H_

#include <cstdint>
#include <cstdio>

#include "core/capture_reader.h"
#include "statmon/context.h"

namespace statmon {

// Replays the capture named name (upper-cased by start-up). A name that contains ".LOG" is
// read as a text hex log, any other as a binary KISS capture. dump_flag 1 sets ctx.dump_flag,
// opens the dump file with OpenLogFile (log mode 3; it stays open until the program ends),
// shows the dump-mode notice on row 21 and replays without pauses; if the dump file cannot be
// opened nothing is replayed. At the end the dump is flushed (it stays open); if any of it, or
// of a file that frames write, could not be written, the failure is shown on the status line
// and a key waited for. A capture that cannot be opened is named on row 1 with the
// system's reason, and one key is waited for; so is one whose reading fails (after the frames
// read before the failure have been replayed). Returns when the file has been replayed or ESC
// was given at a pause, with the exit status (statmon/exit_status.h): kExitDone, or
// kExitLogNotCreated for a dump file that cannot be created, kExitCaptureUnreadable for a
// capture that cannot be opened or read.
int PlayCapture(Context& ctx, const char* name, int dump_flag);

// The sink of a replay: FrameDispatcher, then, for a telemetry frame while ctx.dump_flag is
// clear, KeyPrompt at column 1 of row 21; ESC stops.
class DispatchingSink : public FrameSink {
 public:
  explicit DispatchingSink(Context& ctx) : ctx_(ctx) {}
  bool Take(uint8_t* frame, int16_t length, int64_t end) override;

 private:
  Context& ctx_;
};

// The readers of core/capture_reader.h on the run's buffers (ctx.raw, ctx.decoded), from the
// file's position to its end: 0 at the end of the file, 1 when the sink stopped them, -1
// (errno set) when a read failed, after what it and the reads before gave. A frame, or a
// last line without LF, left incomplete at the end of the file is dropped.
int ReplayBinaryCapture(Context& ctx, std::FILE* file, FrameSink& sink);
int ReplayTextLog(Context& ctx, std::FILE* file, FrameSink& sink);

}  // namespace statmon

#endif  // STATMON_PLAYBACK_H_
