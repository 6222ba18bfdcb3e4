#include "tools/tnc_simulator.h"

#include "core/kiss.h"

namespace tncsim {

namespace {

constexpr uint8_t kCtrlC = 0x03;
constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kDelete = 0x7F;
constexpr uint8_t kReturnCommand = 0xFF;  // the KISS command that leaves KISS mode

constexpr char kLineEnd[] = "\r\n";
constexpr char kRubOut[] = "\b \b";

// The monitor's set-up strings ("\x03\r", "KISS ON\r", "RESTART\r") use KISS ON and RESTART;
// Ctrl-C and a CR alone need no row. The rest are what an operator at a terminal tries next.
struct CommandRow {
  const char* words;  // upper case, one blank between words
  TncSimulator::Action action;
};

using Action = TncSimulator::Action;
constexpr CommandRow kCommands[] = {
    {"KISS ON", Action::kKissOn},  {"KISS OFF", Action::kKissOff}, {"KISS", Action::kShowKiss},
    {"RESTART", Action::kRestart}, {"RESET", Action::kRestart},
};

constexpr char kKissOnReply[] = "KISS on: the next RESTART enters KISS mode";
constexpr char kKissOffReply[] = "KISS off";
constexpr char kRestartedReply[] = "tncsim restarted in command mode";
constexpr char kUnknownReply[] = "?unknown command";

// Upper case, blanks around the words dropped, one blank between them.
std::string Normalised(const std::string& line) {
  std::string words;
  bool blank = false;
  for (char c : line) {
    if (c == ' ' || c == '\t') {
      blank = !words.empty();
      continue;
    }
    if (blank) words += ' ';
    blank = false;
    words += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return words;
}

bool Printable(uint8_t byte) { return byte >= 0x20 && byte < 0x7F; }

}  // namespace

std::string CommandList() {
  std::string list;
  for (const CommandRow& row : kCommands)
    list += (list.empty() ? "" : ", ") + std::string(row.words);
  return list;
}

TncSimulator::TncSimulator(Mode start) : mode_(start), kiss_on_(start == Mode::kKiss) {}

void TncSimulator::Receive(const uint8_t* bytes, size_t count, std::string* reply) {
  for (size_t i = 0; i < count; ++i) {
    if (mode_ == Mode::kCommand) {
      CommandByte(bytes[i], reply);
    } else {
      KissByte(bytes[i], reply);
    }
  }
}

void TncSimulator::CommandByte(uint8_t byte, std::string* reply) {
  if (byte == '\r') {
    *reply += kLineEnd;
    ActOnLine(reply);
  } else if (byte == kCtrlC) {
    line_.clear();
    *reply += std::string(kLineEnd) + kPrompt;
  } else if (byte == kBackspace || byte == kDelete) {
    if (line_.empty()) return;
    line_.pop_back();
    *reply += kRubOut;
  } else if (Printable(byte) && line_.size() < kLineLimit) {
    line_ += static_cast<char>(byte);
    *reply += static_cast<char>(byte);
  }
}

void TncSimulator::ActOnLine(std::string* reply) {
  const std::string words = Normalised(line_);
  line_.clear();
  if (words.empty()) {
    *reply += kPrompt;
    return;
  }
  for (const CommandRow& row : kCommands) {
    if (words == row.words) {
      Act(row.action, reply);
      return;
    }
  }
  *reply += std::string(kUnknownReply) + kLineEnd + kPrompt;
}

void TncSimulator::Act(Action action, std::string* reply) {
  switch (action) {
    case Action::kKissOn:
      kiss_on_ = true;
      *reply += kKissOnReply;
      break;
    case Action::kKissOff:
      kiss_on_ = false;
      *reply += kKissOffReply;
      break;
    case Action::kShowKiss:
      *reply += kiss_on_ ? "KISS on" : "KISS off";
      break;
    case Action::kRestart:
      if (kiss_on_) {
        // Up again in KISS mode, which has no prompt.
        mode_ = Mode::kKiss;
        frame_state_ = FrameState::kOutside;
        ++kiss_entries_;
        return;
      }
      *reply += kRestartedReply;
      break;
  }
  *reply += std::string(kLineEnd) + kPrompt;
}

void TncSimulator::KissByte(uint8_t byte, std::string* reply) {
  switch (frame_state_) {
    case FrameState::kOutside:
      if (byte == statmon::kFend) frame_state_ = FrameState::kAfterFend;
      break;
    case FrameState::kAfterFend:
      if (byte == statmon::kFend) break;  // doubled FEND: still waiting for the command byte
      command_byte_ = byte;
      frame_state_ = FrameState::kInFrame;
      break;
    case FrameState::kInFrame:
      if (byte != statmon::kFend) break;
      // The closing FEND may open the next frame at once.
      frame_state_ = FrameState::kAfterFend;
      if (command_byte_ == kReturnCommand) {
        mode_ = Mode::kCommand;
        kiss_on_ = false;
        line_.clear();
        *reply += std::string(kLineEnd) + kPrompt;
      }
      break;
  }
}

}  // namespace tncsim
