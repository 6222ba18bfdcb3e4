// What live reception against the TNC simulator should capture, worked out from the rules
// alone: for the tests and the benchmark that check the monitor's capture byte for byte.
#ifndef TESTS_E2E_LIVE_PIECES_H_
#define TESTS_E2E_LIVE_PIECES_H_

#include <string>
#include <vector>

namespace e2e {

// What the simulator answers to the monitor's three set-up strings in command mode; they
// stand in the capture in front of the first frame.
inline const std::string kSimulatorSetupReplies =
    "\r\ncmd:\r\ncmd:"
    "KISS ON\r\nKISS on: the next RESTART enters KISS mode\r\ncmd:"
    "RESTART\r\n";

// The stream cut into pieces as live reception cuts it: every byte up to the second FEND
// counted, where two FENDs that start a piece count as one (written once). An incomplete
// piece at the end is left out.
inline std::vector<std::string> LivePieces(const std::string& stream) {
  std::vector<std::string> pieces;
  std::string piece;
  int fends = 0;
  for (char byte : stream) {
    piece += byte;
    if (byte != '\xC0' || ++fends < 2) continue;
    if (piece.size() <= 2) {
      piece = "\xC0";
      fends = 1;
      continue;
    }
    pieces.push_back(piece);
    piece.clear();
    fends = 0;
  }
  return pieces;
}

// How many of the first pieces make up capture exactly; -1 if no run of them does.
inline int WholePieces(const std::vector<std::string>& pieces, const std::string& capture) {
  std::string joined;
  for (size_t count = 0;; ++count) {
    if (joined == capture) return static_cast<int>(count);
    if (count == pieces.size() || joined.size() > capture.size()) return -1;
    joined += pieces[count];
  }
}

// The text-log line of a content, with its time left as a pattern.
inline std::string LogLinePattern(const std::string& content) {
  std::string line = R"(\[[A-Z][a-z]{2} [A-Z][a-z]{2} \d{2} \d{2}:\d{2}:\d{2} \d{4}\])";
  const char* digits = "0123456789ABCDEF";
  for (unsigned char byte : content)
    line += std::string(" ") + digits[byte >> 4] + digits[byte & 15];
  return line + "\r\n";
}

}  // namespace e2e

#endif  // TESTS_E2E_LIVE_PIECES_H_
