// Live reception, the monitor's main mode: opens the TNC's port, sets the TNC up, cuts the
// received stream into pieces at their FENDs, captures every piece, shows every data frame,
// and at ESC offers to take the TNC out of KISS mode.
//
// A piece is every byte received after the previous piece up to and including the second
// FEND counted in it; two FENDs alone count as one opening FEND, so a doubled FEND is written
// once. Bytes before a piece's first FEND (the TNC's replies to its set-up) belong to it. A
// piece is a data frame when its second byte is 0x00. Status texts stand on row 21 of the
// main window, in the 43 columns before the telemetry time text.
#ifndef STATMON_LIVE_H_
#define STATMON_LIVE_H_

#include "statmon/context.h"
#include "reception/serial.h"

namespace statmon {

// Runs live reception on port (1 to 4) at rate bit/s with log_mode 0 (nothing), 1 (binary
// KISS capture) or 2 (text hex log), through ctx.serial_ports, until ESC and the question.
// Log mode 3 is refused with a message and one key, and nothing is opened. A port that cannot
// be opened is named (as a TCP device where it is one) with the system's reason on row 2, one
// key is waited for, and nothing is opened, created or sent; the key prompt after a message
// stands whole on a row. A log file that cannot be opened (OpenLogFile's message and key)
// ends it with the port closed and nothing sent.
//
// While it runs: every completed piece goes to the binary capture (mode 1); each data frame
// is unframed, written as a text-log line with the time now (mode 2) and dispatched, with the
// frame notice on the status line while it is handled. A piece that fills the raw buffer
// without its second FEND is dropped (an open frame through its closing FEND). Every loss and
// return of the device, seen apart or not, starts the piece rule afresh: nothing gathered before
// it is joined to a byte from after it; what came before the cut-off frame's opening FEND goes
// to the binary capture as received, and the frame it cut off is left out of it. The
// status line says what happens to the link (platform/serial_link, statmon/link_report): lost,
// retrying, another adapter, gone for good, back; after a return the TNC is set up again. A
// rate the device refused stands there between frames, and so does a failed log write. ESC, also in
// the middle of a piece, ends the loop; an extended key is read whole. With nothing to take, it
// blocks on the ports' wake-up and the keyboard together. The log file goes to the disk at
// most once a second while data arrives and not at all while nothing does
// (statmon/capture_sync), so that a power cut loses at most the last second of it.
//
// At the end: y or Y at the question sends the KISS exit; then the driver and the port are
// closed and the log file is synced and closed; an incomplete piece is dropped.
//
// Returns the exit status (statmon/exit_status.h): kExitDone after a reception; when it did
// not start, kExitDumpRefused, kExitPortUnavailable, kExitPortHeld (another program has the
// device) or kExitLogNotCreated.
int RunLiveReception(Context& ctx, int port, int rate, int log_mode);

// Shows the set-up notice at the cursor, then queues each set-up string of the text block in
// order with SerialWrite and waits 1000 ms after each (the screen shown first). For a TNC that
// speaks KISS only (ctx.tnc_setup false, option -K) it does nothing.
void SendTncSetup(Context& ctx, SerialLine& line, int port);

// Shows the KISS-exit notice at the cursor, queues C0 C0 FF C0 one byte at a time with
// SerialPut (the KISS command to leave KISS mode), and waits 2000 ms.
void LeaveKissMode(Context& ctx, SerialLine& line, int port);

}  // namespace statmon

#endif  // STATMON_LIVE_H_
