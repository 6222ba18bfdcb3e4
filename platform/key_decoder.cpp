#include "platform/key_decoder.h"

#include "platform/console.h"
#include "platform/cp437.h"

namespace platform {

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kDel = 0x7F;
constexpr uint8_t kBackspace = 0x08;
constexpr int kParameterLimit = 10000;  // larger parameters name no key; stop counting there

bool IsParameterByte(uint8_t byte) { return byte >= 0x30 && byte <= 0x3F; }
bool IsIntermediateByte(uint8_t byte) { return byte >= 0x20 && byte <= 0x2F; }
bool IsFinalByte(uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }

// Final letters shared by CSI and SS3 forms: arrows, Home/End, F1-F4. 0 for none.
int ScanForLetter(uint8_t final_byte) {
  switch (final_byte) {
    case 'A':
      return scan::kUp;
    case 'B':
      return scan::kDown;
    case 'C':
      return scan::kRight;
    case 'D':
      return scan::kLeft;
    case 'H':
      return scan::kHome;
    case 'F':
      return scan::kEnd;
    case 'P':
      return scan::kF1;
    case 'Q':
      return scan::kF1 + 1;
    case 'R':
      return scan::kF1 + 2;
    case 'S':
      return scan::kF1 + 3;
    default:
      return 0;
  }
}

// CSI n ~ keys (VT220 editing keypad and function keys). 0 for none.
int ScanForTilde(int n) {
  switch (n) {
    case 1:
    case 7:
      return scan::kHome;
    case 4:
    case 8:
      return scan::kEnd;
    case 2:
      return scan::kIns;
    case 3:
      return scan::kDel;
    case 5:
      return scan::kPgUp;
    case 6:
      return scan::kPgDn;
    default:
      break;
  }
  if (n >= 11 && n <= 15) return scan::kF1 + (n - 11);      // F1-F5
  if (n >= 17 && n <= 21) return scan::kF1 + 5 + (n - 17);  // F6-F10 (16 is skipped)
  return 0;
}

}  // namespace

int KeyDecoder::TakeKey() {
  if (keys_.empty()) return -1;
  int key = keys_.front();
  keys_.pop_front();
  return key;
}

void KeyDecoder::Feed(uint8_t byte) {
  switch (state_) {
    case State::kGround:
      Ground(byte);
      return;
    case State::kAfterEscape:
      Escape(byte);
      return;
    case State::kCsi:
      Csi(byte);
      return;
    case State::kCsiLinux:
      CsiLinux(byte);
      return;
    case State::kSs3:
      Ss3(byte);
      return;
    case State::kUtf8:
      Utf8(byte);
      return;
  }
}

void KeyDecoder::Timeout() {
  if (state_ == State::kAfterEscape) Emit(kEscape);
  state_ = State::kGround;
}

void KeyDecoder::EmitExtended(int scan) {
  if (scan != 0) Emit(kExtendedKey | scan);
  state_ = State::kGround;
}

void KeyDecoder::Abandon(uint8_t byte) {
  state_ = State::kGround;
  Ground(byte);
}

void KeyDecoder::Ground(uint8_t byte) {
  if (byte == kEsc) {
    state_ = State::kAfterEscape;
  } else if (byte == kDel || byte == kBackspace) {
    Emit(8);
  } else if (byte >= 0x80 && utf8_) {
    StartUtf8(byte);
  } else {
    Emit(byte);
  }
}

void KeyDecoder::Escape(uint8_t byte) {
  if (byte == '[') {
    state_ = State::kCsi;
    first_parameter_ = 0;
    in_first_parameter_ = true;
    csi_empty_ = true;
  } else if (byte == 'O') {
    state_ = State::kSs3;
  } else if (byte == kEsc) {
    Emit(kEscape);  // the first ESC stood alone; the second may begin a sequence
  } else {
    // ESC and a key close together (typed fast, or a script): both are keys.
    Emit(kEscape);
    Abandon(byte);
  }
}

void KeyDecoder::Csi(uint8_t byte) {
  bool first_byte = csi_empty_;
  csi_empty_ = false;
  if (byte == '[' && first_byte) {
    state_ = State::kCsiLinux;  // the Linux console's F1-F5: CSI [ A to CSI [ E
  } else if (byte >= '0' && byte <= '9') {
    if (in_first_parameter_ && first_parameter_ < kParameterLimit)
      first_parameter_ = first_parameter_ * 10 + (byte - '0');
  } else if (IsParameterByte(byte) || IsIntermediateByte(byte)) {
    in_first_parameter_ = false;  // ';' and what follows carry modifiers
  } else if (byte == '~') {
    EmitExtended(ScanForTilde(first_parameter_));
  } else if (IsFinalByte(byte)) {
    // Keys put a modifier after a first parameter of 1 (CSI 1;5A); other first parameters
    // are reports (a cursor position report ends in R like F3), not keys.
    EmitExtended(first_parameter_ <= 1 ? ScanForLetter(byte) : 0);
  } else {
    Abandon(byte);
  }
}

void KeyDecoder::CsiLinux(uint8_t byte) {
  if (byte >= 'A' && byte <= 'E') {
    EmitExtended(scan::kF1 + (byte - 'A'));
  } else if (IsFinalByte(byte)) {
    EmitExtended(0);
  } else {
    Abandon(byte);
  }
}

void KeyDecoder::Ss3(uint8_t byte) {
  if (IsParameterByte(byte)) return;  // some terminals put a modifier digit here
  if (byte == 'M') {
    Emit(13);  // keypad Enter in application mode
    state_ = State::kGround;
  } else if (IsFinalByte(byte)) {
    EmitExtended(ScanForLetter(byte));
  } else {
    Abandon(byte);
  }
}

void KeyDecoder::StartUtf8(uint8_t byte) {
  if (byte >= 0xC2 && byte <= 0xDF) {
    code_point_ = byte & 0x1F;
    continuation_left_ = 1;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    code_point_ = byte & 0x0F;
    continuation_left_ = 2;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    code_point_ = byte & 0x07;
    continuation_left_ = 3;
  } else {
    return;  // a stray continuation byte or a byte UTF-8 never uses
  }
  state_ = State::kUtf8;
}

void KeyDecoder::Utf8(uint8_t byte) {
  if ((byte & 0xC0) != 0x80) {
    Abandon(byte);
    return;
  }
  code_point_ = (code_point_ << 6) | (byte & 0x3F);
  if (--continuation_left_ > 0) return;
  state_ = State::kGround;
  int cp437 = UnicodeToCp437(code_point_);
  if (cp437 >= 0x80) Emit(cp437);  // below 0x80 would be an overlong form or a control picture
}

}  // namespace platform
