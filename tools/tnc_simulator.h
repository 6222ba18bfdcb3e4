// The simulated TNC's two modes, as the monitor meets them on the line.
//
// Command mode (the TNC's own command line): every printable byte is echoed and collected;
// CR echoes CR LF, acts on the line and prompts with "cmd:". BS and DEL rub out the last
// byte; Ctrl-C drops the line and prompts afresh; LF and every other byte are ignored.
// Commands are matched in any case, with any blanks around and between their words; the
// table of them is in tnc_simulator.cpp. KISS ON sets KISS mode for the next restart, and
// RESTART (or RESET) then enters it without a prompt. A line that is no command gets an
// error reply.
//
// KISS mode: nothing is echoed and every byte outside a frame is ignored. A frame whose
// command byte is 0xFF (C0 FF C0; doubled FENDs in front are fine) returns the TNC to command
// mode with KISS off, once its closing FEND has arrived. Other frames (data to send, timing
// parameters) are accepted and dropped: the simulated TNC has no radio to send them on.
#ifndef TOOLS_TNC_SIMULATOR_H_
#define TOOLS_TNC_SIMULATOR_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace tncsim {

enum class Mode { kCommand, kKiss };

inline constexpr char kPrompt[] = "cmd:";

// The commands, as a list for a usage text: "KISS ON, KISS OFF, ...".
std::string CommandList();

class TncSimulator {
 public:
  // start kKiss: as a TNC that was left in KISS mode (KISS on).
  explicit TncSimulator(Mode start = Mode::kCommand);

  // Takes bytes from the monitor in the order received and appends the TNC's answers to
  // *reply. A mode change takes effect at the byte that makes it, so the rest of the same
  // bytes are read in the new mode.
  void Receive(const uint8_t* bytes, size_t count, std::string* reply);

  // What a command does (the command table is in tnc_simulator.cpp).
  enum class Action { kKissOn, kKissOff, kShowKiss, kRestart };

  Mode mode() const { return mode_; }
  bool kiss_on() const { return kiss_on_; }
  // Counts the entries into KISS mode, so that a caller looking only after each Receive
  // still sees a stay in KISS mode that began and ended within one call.
  int kiss_entries() const { return kiss_entries_; }

 private:
  enum class FrameState { kOutside, kAfterFend, kInFrame };
  static constexpr size_t kLineLimit = 128;

  void CommandByte(uint8_t byte, std::string* reply);
  void KissByte(uint8_t byte, std::string* reply);
  void ActOnLine(std::string* reply);
  void Act(Action action, std::string* reply);

  Mode mode_;
  bool kiss_on_;
  int kiss_entries_ = 0;
  std::string line_;
  FrameState frame_state_ = FrameState::kOutside;
  uint8_t command_byte_ = 0;
};

}  // namespace tncsim

#endif  // TOOLS_TNC_SIMULATOR_H_
