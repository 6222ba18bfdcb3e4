// The log file, the one output file of a run: its name, its opening, and the writers of the
// two capture formats (core/capture_format.h) that live reception writes and playback reads.
#ifndef STATMON_CAPTURE_H_
#define STATMON_CAPTURE_H_

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "core/capture_format.h"
#include "core/texts.h"
#include "statmon/context.h"

namespace statmon {

// Opens ctx.log_file for log mode 1 (binary capture), 2 (text hex log) or 3 (decoded dump).
// An empty ctx.capture_name is first filled with a name made from the local time now: year
// digit, day of the year from 0 (three digits), hour and minute (two digits each) and the
// mode's extension (.KSS, .LOG, .CSV), e.g. 70040907.KSS; the name stays in the buffer. A
// name already there (-L) is used unchanged. An existing file of that name is appended to,
// never truncated. The file is opened without line-end translation in every mode (this
// system has none): whoever writes lines to it (text log, dump lines) writes CR LF itself.
// Returns 0 when the file is open; on failure writes the message naming the file and the
// system's reason at the cursor in the current colour, waits for a key and returns -1, with
// ctx.log_file null.
int OpenLogFile(Context& ctx, int log_mode);

// Append bytes[0, count) (binary capture), or the text-log line for content[0, count) with
// the time text of time (seconds since 1970 UTC), to ctx.log_file and flush it. 0 on success,
// -1 when the file is not open or the write failed. A failed write is shown once on the
// status line as ShowLogWriteFailure shows it (cursor and colour are put back), and its
// errno is kept in ctx.log_write_error; later failures on the same file are not shown again.
// The run goes on either way.
int WriteBinaryCapture(Context& ctx, const uint8_t* bytes, int count);
int WriteTextLogLine(Context& ctx, int64_t time, const uint8_t* content, int count);

// The dump is written in blocks: its lines gather in ctx.dump_block (ctx.dump_length bytes,
// CR LF included), and once they fill kDumpBlockSize bytes or more they go to ctx.log_file in
// one write: a write of each line, or of the stream's small buffer, costs a system call for
// every few lines.
constexpr size_t kDumpBlockSize = size_t{1} << 20;

// Writes out the lines gathered in ctx.dump_block and empties it. 0 on success (also when
// nothing was gathered), -1 as for the writers above.
int WriteDumpBlock(Context& ctx);

// Writes out the gathered dump lines and what the stream still holds of ctx.log_file. 0, or
// -1 with the failure shown and kept as for the writers above.
int FlushLogFile(Context& ctx);

// A program that ends before its replay does (a signal, std::exit) still has the dump lines
// it gathered written: OpenLogFile for the dump has them written at the exit, quietly, for
// the context that opened it last. A context that ends is forgotten.
void ForgetDumpAtExit(const Context& ctx);

// Shows on the status line (row 21 before the time text, prompt colour) that writing the file
// called name failed and why (format takes the system's reason, then the name; the line is
// cut at the time text); the cursor and colour are put back.
void ShowWriteFailure(Context& ctx, txt::Id format, const char* name, int error);

// Shows on the status line (the room before the time text) the log file's name and why it
// could not be written, from ctx.log_write_error; nothing while no write has failed. For
// callers that redraw the status line, so that the failure stays in sight.
void ShowLogWriteFailure(Context& ctx);

// The same for the last failed write of a file that a frame writes (recorded data, the
// downloads), from ctx.frame_file_error and ctx.frame_file_name; the cursor and colour are
// put back.
void ShowFrameFileFailure(Context& ctx);

}  // namespace statmon

#endif  // STATMON_CAPTURE_H_
