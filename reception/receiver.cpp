#include "reception/receiver.h"

#include <cstring>

#include "core/kiss.h"
#include "core/texts.h"

namespace statmon {

namespace {

constexpr int kSetupPauseMs = 1000;
constexpr txt::Id kTncSetupList[] = {txt::kTncSetupCommandMode, txt::kTncSetupKissOn,
                                     txt::kTncSetupRestart, txt::kTncSetupEnd};

}  // namespace

void SendSetupStrings(SerialLine& line, int port, SetupPauses& pauses) {
  for (txt::Id id : kTncSetupList) {
    const char* command = Text(id);
    if (command[0] == '\0') break;
    SerialWrite(line, port, reinterpret_cast<const uint8_t*>(command),
                static_cast<int>(std::strlen(command)));
    pauses.Pause(kSetupPauseMs);
  }
}

bool LinkAway(const platform::LinkStatus& status) {
  return status.state == platform::LinkState::kLost || status.state == platform::LinkState::kGone;
}

void Receiver::TakeWhatCame() {
  ports_.DrainWakeups();
  // Looked at before the ring: a loss is reported only once every byte from before it is in
  // the ring, and a device that is back gives nothing before NoteLink resumes it, so the ring
  // now holds the piece that the loss cut off and nothing from after it.
  const platform::LinkStatus status = ports_.Status(port_);
  while (SerialRxCount(line_, port_) > 0) TakeByte(static_cast<uint8_t>(SerialGet(line_, port_)));
  NoteLink(status);
}

void Receiver::TakeByte(uint8_t byte) {
  const int n = pieces_.Take(byte);
  if (n == 0) return;
  handler_.Capture(raw_, n);
  if (raw_[1] == kDataFrameCommand) handler_.DataFrame(raw_, n);
}

// A change of state since the port was opened, or a return still held, whether or not the
// loss before it was seen on its own, starts afresh.
void Receiver::NoteLink(const platform::LinkStatus& status) {
  const bool changed = status.changes != link_changes_ || status.held;
  if (changed) {
    link_changes_ = status.changes;
    if (status.state != platform::LinkState::kUp) StartAfresh(status);
  }
  handler_.LinkNoted(status, changed);
}

// A change of the link starts the piece rule again here.
void Receiver::StartAfresh(const platform::LinkStatus& status) {
  CutFrameInFlight();
  if (!status.held) return;
  ports_.Resume(port_);
  if (!tnc_setup_) return;
  handler_.SettingUpAgain();
  SendSetupStrings(line_, port_, handler_);
}

// The one place where the piece rule starts again.
void Receiver::CutFrameInFlight() {
  const int before_frame = pieces_.BeforeFrame();
  if (before_frame > 0) handler_.Capture(raw_, before_frame);
  pieces_.StartAfresh();
}

}  // namespace statmon
