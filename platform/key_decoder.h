// Turns the bytes a terminal sends for key presses into DOS key codes. It is fed bytes and
// timeouts from outside and never looks at a clock, so every decision is reproducible.
#ifndef PLATFORM_KEY_DECODER_H_
#define PLATFORM_KEY_DECODER_H_

#include <cstdint>
#include <deque>

namespace platform {

class KeyDecoder {
 public:
  // utf8: the terminal sends UTF-8, whose characters are turned back into code page 437
  // bytes (characters it lacks are dropped). Otherwise bytes above 0x7F pass as they are.
  explicit KeyDecoder(bool utf8) : utf8_(utf8) {}

  // Takes one received byte. Cursor and function keys of xterm, VT220, the Linux console and
  // tmux become kExtendedKey | scan code, modifiers ignored; DEL and BS give 8; an escape
  // sequence not understood is dropped whole.
  void Feed(uint8_t byte);

  // Tells the decoder that no byte followed for the escape timeout while Pending(): a lone
  // ESC becomes kEscape; any other unfinished sequence is dropped.
  void Timeout();

  // True while the bytes of an unfinished sequence are held back.
  bool Pending() const { return state_ != State::kGround; }

  bool HasKey() const { return !keys_.empty(); }
  // The oldest decoded key (0-255, or kExtendedKey | scan code), or -1 if there is none.
  int TakeKey();

 private:
  enum class State { kGround, kAfterEscape, kCsi, kCsiLinux, kSs3, kUtf8 };

  void Ground(uint8_t byte);
  void Escape(uint8_t byte);
  void Csi(uint8_t byte);
  void CsiLinux(uint8_t byte);
  void Ss3(uint8_t byte);
  void Utf8(uint8_t byte);
  void StartUtf8(uint8_t byte);
  // A byte that cannot continue the current sequence: drop the sequence, take it afresh.
  void Abandon(uint8_t byte);
  void Emit(int key) { keys_.push_back(key); }
  void EmitExtended(int scan);

  bool utf8_;
  State state_ = State::kGround;
  int first_parameter_ = 0;  // of a CSI sequence; the rest (modifiers) are ignored
  bool in_first_parameter_ = true;
  bool csi_empty_ = true;    // no byte after CSI yet
  char32_t code_point_ = 0;  // UTF-8 character being put together
  int continuation_left_ = 0;
  std::deque<int> keys_;
};

}  // namespace platform

#endif  // PLATFORM_KEY_DECODER_H_
