// Replay of a capture file instead of the serial port: a binary KISS capture or a text hex
// log, cut into frames that go to the frame dispatcher as live frames do, with a key prompt
// after every telemetry frame (ESC ends the replay) unless the decoded dump is written.
#ifndef STATMON_PLAYBACK_H_
#define STATMON_PLAYBACK_H_

#include <cstdint>
#include <cstdio>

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

// Where the readers hand each frame: a buffer writable one byte past length.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // false stops the replay at once: no further byte is looked at.
  virtual bool Take(uint8_t* frame, int16_t length) = 0;
};

// The sink of a replay: FrameDispatcher, then, for a telemetry frame while ctx.dump_flag is
// clear, KeyPrompt at column 1 of row 21; ESC stops.
class DispatchingSink : public FrameSink {
 public:
  explicit DispatchingSink(Context& ctx) : ctx_(ctx) {}
  bool Take(uint8_t* frame, int16_t length) override;

 private:
  Context& ctx_;
};

// The readers. Both read file in blocks of 16384 bytes straight into ctx.raw and hand frames
// in ctx.decoded to sink; neither allocates. Both return 0 at the end of the file, 1 when the
// sink stopped them, -1 (errno set) when a read failed: what it and the reads before gave is
// replayed first, as at the end of the file.
//
// Binary: a FEND opens a frame (of two FENDs in a row, the later one); the next FEND closes
// it and is not used again. A frame whose command byte is 0x00 is unframed and handed on;
// any other is skipped. A frame cut by a block boundary is moved to the buffer's start and
// completed by the next read; one of 16384 bytes or more is dropped, and so is a frame left
// incomplete at the end of the file. Where the blocks fall never changes what is replayed
// for frames shorter than that.
int ReplayBinaryCapture(Context& ctx, std::FILE* file, FrameSink& sink);

// Text: text between "[" and "]" is skipped; blanks and CR drop a lone digit; two other
// characters make one byte, read as a hexadecimal number of at most two digits ("5G" gives
// 0x05; a first character that is no hexadecimal digit gives 0); LF hands on the line's
// bytes, if any. The bracket state and a half pair carry over line ends and block
// boundaries. A line of more than kLongestTextFrame bytes is dropped whole; a last line
// without LF is not replayed.
constexpr int kLongestTextFrame = kDecodedBufferSize - 1;  // room for the text-line zero
int ReplayTextLog(Context& ctx, std::FILE* file, FrameSink& sink);

}  // namespace statmon

#endif  // STATMON_PLAYBACK_H_
