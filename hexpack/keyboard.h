// The keyboard of a terminal: ESC stops a conversion between blocks.
#ifndef HEXPACK_KEYBOARD_H_
#define HEXPACK_KEYBOARD_H_

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>

#include "hexpack/io.h"

namespace hexpack {

// True if `keys`, the bytes a terminal sent, hold an ESC key of its own. An ESC that starts an
// escape sequence (ESC [ ... or ESC O x, as arrow and function keys send) is not one.
bool HoldsLoneEsc(std::span<const uint8_t> keys);

// Keys for a run that has no keyboard: standard input is not a terminal and is not read.
class NoKeys : public KeySource {
 public:
  bool EscPressed() override { return false; }
};

// The terminal on `fd` in raw mode (no echo, no line buffering, Ctrl-C still a signal) from
// construction to destruction. The original settings are put back on destruction, on
// SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE (which then end the program as they would have),
// and while the program is stopped with Ctrl-Z. Only one can be active at a time; a terminal
// that cannot be set up, or a program started in the background, leaves it inactive and the
// terminal untouched.
class TerminalKeys : public KeySource {
 public:
  // Keys are looked at no more often than every `poll_interval`, so that a check between
  // blocks costs no system call. An ESC that comes last waits up to `sequence_wait` for the
  // rest of an escape sequence.
  TerminalKeys(int fd, std::chrono::milliseconds poll_interval,
               std::chrono::milliseconds sequence_wait = std::chrono::milliseconds(25));
  ~TerminalKeys() override;
  TerminalKeys(const TerminalKeys&) = delete;
  TerminalKeys& operator=(const TerminalKeys&) = delete;

  bool active() const { return active_; }
  bool EscPressed() override;

 private:
  bool PollDue();
  size_t ReadWaiting(std::span<uint8_t> dest);

  int fd_;
  bool active_ = false;
  std::chrono::milliseconds poll_interval_;
  std::chrono::milliseconds sequence_wait_;
  std::chrono::steady_clock::time_point last_poll_;
};

// TerminalKeys for standard input when it is a terminal, else NoKeys.
std::unique_ptr<KeySource> OpenStdinKeys();

}  // namespace hexpack

#endif  // HEXPACK_KEYBOARD_H_
