// The receive side of live reception that the monitor and statfeed share: the bytes of one
// port taken from the driver's ring and cut into pieces by the piece rule, the TNC's set-up
// strings with their pauses, and the link's losses and returns, each of which starts the piece
// rule afresh. What becomes of a piece (a capture, a screen, a feed) is the program's.
//
// Every loss and return of the device, seen apart or not, starts the piece rule afresh:
// nothing gathered before it is joined to a byte from after it. What came before the cut-off
// frame's opening FEND is handed on as received; the frame it cut off is not, since a reader
// of the capture would take the next frame's opening FEND for its end and lose that frame.
// After a return the bytes of the device are let through, and the TNC, which may have been
// off, is set up again (unless it speaks KISS only).
#ifndef RECEPTION_RECEIVER_H_
#define RECEPTION_RECEIVER_H_

#include <cstdint>

#include "core/piece_cutter.h"
#include "platform/serial_link.h"
#include "reception/serial.h"
#include "reception/serial_ports.h"

namespace statmon {

// How a program waits between set-up strings (its screen shown first, or a stop seen).
class SetupPauses {
 public:
  virtual ~SetupPauses() = default;
  virtual void Pause(int ms) = 0;
};

// What a program does with what reception brings.
class ReceptionHandler : public SetupPauses {
 public:
  // Bytes for the binary capture, as received: each completed piece, and what came before
  // the opening FEND of a frame that a loss cut off.
  virtual void Capture(const uint8_t* bytes, int count) = 0;
  // A completed piece that is a data frame (its second byte 0x00), after its Capture.
  virtual void DataFrame(const uint8_t* piece, int count) = 0;
  // The link as seen at this look; changed: a change since the last look (or a return still
  // held), already dealt with.
  virtual void LinkNoted(const platform::LinkStatus& status, bool changed) = 0;
  // The set-up strings are about to go to the TNC after a return.
  virtual void SettingUpAgain() = 0;
};

// Queues each set-up string of the text block in order with SerialWrite and pauses 1000 ms
// after each.
void SendSetupStrings(SerialLine& line, int port, SetupPauses& pauses);

// Whether the link is lost or gone.
bool LinkAway(const platform::LinkStatus& status);

class Receiver {
 public:
  // raw holds kRawBufferSize bytes: the piece is gathered there. tnc_setup false: the TNC
  // speaks KISS only and gets no set-up strings after a return.
  Receiver(SerialPorts& ports, SerialLine& line, int port, uint8_t* raw, bool tnc_setup,
           ReceptionHandler& handler)
      : ports_(ports),
        line_(line),
        port_(port),
        raw_(raw),
        tnc_setup_(tnc_setup),
        handler_(handler),
        pieces_(raw) {}

  // One look: the wake-ups drained, every byte the ring holds taken, the link noted.
  void TakeWhatCame();
  // Bytes wait in the ring (what came while the link was dealt with).
  bool BytesWaiting() { return SerialRxCount(line_, port_) > 0; }

  // For a reception that may begin inside a frame (it goes on from an earlier one): the
  // rest of that frame is left out (the piece rule starts inside it). Before the first look.
  void StartInsideFrame() { pieces_.StartInsideFrame(); }
  // Whether a frame is open, and how many of its bytes are gathered.
  bool InsideFrame() const { return pieces_.InsideFrame(); }
  int Gathered() const { return pieces_.gathered(); }
  // Ends reception inside a frame, as a loss would: what came before its opening FEND is
  // handed on, the frame is not.
  void CutFrameInFlight();

 private:
  void TakeByte(uint8_t byte);
  void NoteLink(const platform::LinkStatus& status);
  void StartAfresh(const platform::LinkStatus& status);

  SerialPorts& ports_;
  SerialLine& line_;
  const int port_;
  uint8_t* const raw_;
  const bool tnc_setup_;
  ReceptionHandler& handler_;
  PieceCutter pieces_;
  unsigned link_changes_ = 0;  // none seen yet: a loss during the set-up is seen too
};

}  // namespace statmon

#endif  // RECEPTION_RECEIVER_H_
