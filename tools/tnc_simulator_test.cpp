/*
 * Checks TncSimulator from outside: bytes go in through Receive, and the exact reply, the mode,
 * the KISS setting and the count of KISS entries are compared. Two tests are tables of Case rows
 * run by Check, one for command mode and one mainly for leaving KISS mode. The others cut the exit
 * frame at each possible place and compare the command list. Each row and each way of cutting
 * starts with a new simulator, so no state carries over.
 */
#include "tools/tnc_simulator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tncsim {
namespace {

using namespace std::string_literals;  // byte strings that hold 0x00

// The answers, written out by hand.
const std::string kFreshPrompt = "\r\ncmd:";
// This and the next two begin with the CR LF that echoes the typed CR, so an expected reply is the
// typed text followed directly by the answer.
const std::string kKissOnAnswer = "\r\nKISS on: the next RESTART enters KISS mode\r\ncmd:";
const std::string kUnknownAnswer = "\r\n?unknown command\r\ncmd:";
const std::string kRestartedAnswer = "\r\ntncsim restarted in command mode\r\ncmd:";

// Returns just what this call appended, as reply starts empty. The size is passed along, so a 0x00
// in the middle doesn't end the input.
std::string Feed(TncSimulator& tnc, const std::string& bytes) {
  std::string reply;
  tnc.Receive(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &reply);
  return reply;
}

// One row: the simulator's start mode, what it is fed, and the state expected after the last read.
struct Case {
  const char* what;
  Mode start;
  std::vector<std::string> reads;  // as they arrive, one Receive each
  std::string reply;               // all the answers together
  Mode mode;
  bool kiss_on;
  // Counts entries made by RESTART or RESET; starting in KISS mode leaves it at 0.
  int kiss_entries;
};

// Replies are joined before comparing, so a row fixes their order but not which read brought which
// part. EXPECT rather than ASSERT lets the remaining checks and rows run after a mismatch.
void Check(const Case& c) {
  TncSimulator tnc(c.start);
  std::string reply;
  for (const std::string& read : c.reads) reply += Feed(tnc, read);
  EXPECT_EQ(reply, c.reply) << c.what;
  EXPECT_EQ(tnc.mode(), c.mode) << c.what;
  EXPECT_EQ(tnc.kiss_on(), c.kiss_on) << c.what;
  EXPECT_EQ(tnc.kiss_entries(), c.kiss_entries) << c.what;
}

constexpr Mode kCmd = Mode::kCommand;
constexpr Mode kKiss = Mode::kKiss;

TEST(TncSimulator, CommandModeEchoesAndAnswersEachLine) {
  // In the first row Ctrl-C and the CR each bring a fresh prompt, hence two, while RESTART ends in
  // a bare CR LF because KISS mode has no prompt. A rubbed-out byte stays in the expected text,
  // followed by backspace, blank, backspace. Of the 200 K's, 128 are echoed and kept and 72 vanish
  // without echo; the CR still ends the line.
  const Case cases[] = {
      // What the monitor sends to set the TNC up.
      {"the set-up strings",
       kCmd,
       {"\x03\r", "KISS ON\r", "RESTART\r"},
       kFreshPrompt + kFreshPrompt + "KISS ON" + kKissOnAnswer + "RESTART\r\n",
       kKiss,
       true,
       1},
      {"RESET restarts too",
       kCmd,
       {"KISS ON\rRESET\r"},
       "KISS ON" + kKissOnAnswer + "RESET\r\n",
       kKiss,
       true,
       1},
      {"CR LF line ends: the LF after RESTART is read in KISS mode",
       kCmd,
       {"KISS ON\r\n", "RESTART\r\n"},
       "KISS ON" + kKissOnAnswer + "RESTART\r\n",
       kKiss,
       true,
       1},
      // Harmless bytes.
      {"CR alone", kCmd, {"\r"}, "\r\ncmd:", kCmd, false, 0},
      {"LF alone", kCmd, {"\n\n"}, "", kCmd, false, 0},
      {"Ctrl-C alone", kCmd, {"\x03"}, kFreshPrompt, kCmd, false, 0},
      {"Ctrl-C drops a half line",
       kCmd,
       {"KISS O", "\x03", "N\r"},
       "KISS O" + kFreshPrompt + "N" + kUnknownAnswer,
       kCmd,
       false,
       0},
      {"other control bytes, FEND and high bytes are not echoed",
       kCmd,
       {std::string("\x01K\xC0I\x80SS\x1b ON\r")},
       "KISS ON" + kKissOnAnswer,
       kCmd,
       true,
       0},
      // Case, blanks and rubbing out.
      {"any case, blanks around and between words",
       kCmd,
       {"  kiss   On \r", "Restart\r"},
       "  kiss   On " + kKissOnAnswer + "Restart\r\n",
       kKiss,
       true,
       1},
      {"BS rubs out", kCmd, {"KISS OM\bN\r"}, "KISS OM\b \bN" + kKissOnAnswer, kCmd, true, 0},
      {"DEL rubs out", kCmd, {"KISS ONN\x7f\r"}, "KISS ONN\b \b" + kKissOnAnswer, kCmd, true, 0},
      {"rubbing out an empty line does nothing", kCmd, {"\b\x7f\r"}, "\r\ncmd:", kCmd, false, 0},
      // The other commands.
      {"RESTART without KISS ON stays in command mode",
       kCmd,
       {"RESTART\r"},
       "RESTART" + kRestartedAnswer,
       kCmd,
       false,
       0},
      {"KISS shows the setting, KISS OFF undoes KISS ON",
       kCmd,
       {"kiss\r", "KISS ON\r", "kiss\r", "KISS OFF\r", "RESTART\r"},
       "kiss\r\nKISS off\r\ncmd:KISS ON" + kKissOnAnswer +
           "kiss\r\nKISS on\r\ncmd:" + "KISS OFF\r\nKISS off\r\ncmd:RESTART" + kRestartedAnswer,
       kCmd,
       false,
       0},
      // Lines that are no command.
      {"no blank between the words", kCmd, {"KISSON\r"}, "KISSON" + kUnknownAnswer, kCmd, false, 0},
      {"a word too many", kCmd, {"KISS ON NOW\r"}, "KISS ON NOW" + kUnknownAnswer, kCmd, false, 0},
      {"another TNC's command",
       kCmd,
       {"MYCALL N0CALL\r"},
       "MYCALL N0CALL" + kUnknownAnswer,
       kCmd,
       false,
       0},
      {"a line is cut at 128 bytes",
       kCmd,
       {std::string(200, 'K') + "\r"},
       std::string(128, 'K') + kUnknownAnswer,
       kCmd,
       false,
       0},
  };
  for (const Case& c : cases) Check(c);
}

TEST(TncSimulator, KissModeLeavesOnlyOnTheExitFrame) {
  // Rows with a 0x00 need the s suffix, or the string would end there. Letters after a hex escape
  // matter too: A to F would be read as part of it, so the data byte is written \x41 rather than
  // A. In C0 00 41 C0 FF C0 the second C0 closes the data frame and opens the next, whose command
  // byte is FF; the last C0 then brings the prompt. DB DC holds no C0, so that frame stays open.
  // The last row ends in command mode with one entry counted, the sole trace of its stay in KISS
  // mode.
  const Case cases[] = {
      // The exit frame.
      {"C0 C0 FF C0", kKiss, {"\xC0\xC0\xFF\xC0"}, kFreshPrompt, kCmd, false, 0},
      {"C0 FF C0", kKiss, {"\xC0\xFF\xC0"}, kFreshPrompt, kCmd, false, 0},
      {"FF with bytes after it", kKiss, {"\xC0\xFF\x41\xC0"}, kFreshPrompt, kCmd, false, 0},
      {"after a data frame whose closing FEND it shares",
       kKiss,
       {"\xC0\x00\x41\xC0\xFF\xC0"s},
       kFreshPrompt,
       kCmd,
       false,
       0},
      {"then commands in the same read",
       kKiss,
       {"\xC0\xFF\xC0KISS ON\rRESTART\r"},
       kFreshPrompt + "KISS ON" + kKissOnAnswer + "RESTART\r\n",
       kKiss,
       true,
       1},
      {"leaves KISS off: RESTART alone stays in command mode",
       kKiss,
       {"\xC0\xFF\xC0", "RESTART\r"},
       kFreshPrompt + "RESTART" + kRestartedAnswer,
       kCmd,
       false,
       0},
      // Everything else is ignored.
      {"the set-up strings", kKiss, {"\x03\rKISS ON\rRESTART\r"}, "", kKiss, true, 0},
      {"FF outside a frame", kKiss, {"\xFF\xC0"}, "", kKiss, true, 0},
      {"FF as data of a data frame", kKiss, {"\xC0\x00\xFF\xC0"s}, "", kKiss, true, 0},
      {"another command byte", kKiss, {"\xC0\x01\x19\xC0"}, "", kKiss, true, 0},
      {"exit frame without its closing FEND", kKiss, {"\xC0\xFF"}, "", kKiss, true, 0},
      {"escaped FEND is no end", kKiss, {"\xC0\xFF\xDB\xDC"}, "", kKiss, true, 0},
      // Into KISS mode and out within one read.
      {"in and out at once",
       kCmd,
       {"KISS ON\rRESTART\r\xC0\xFF\xC0\r"},
       "KISS ON" + kKissOnAnswer + "RESTART\r\n" + kFreshPrompt + "\r\ncmd:",
       kCmd,
       false,
       1},
  };
  for (const Case& c : cases) Check(c);
}

TEST(TncSimulator, ExitFrameSplitAnywhereAcrossReads) {
  const std::string exit = "\xC0\xC0\xFF\xC0";
  // Each of the 8 ways to cut the four bytes into reads: bit i set cuts after byte i.
  for (int cuts = 0; cuts < 8; ++cuts) {
    // Made anew for each way of cutting, since the frame before has already left KISS mode.
    TncSimulator tnc(kKiss);
    std::string read;
    for (size_t i = 0; i < exit.size(); ++i) {
      read += exit[i];
      const bool last = i + 1 == exit.size();
      // Keeps collecting until a cut. With cuts = 5, bits 0 and 2, the reads are C0, then C0 FF,
      // then C0. The last byte is fed whatever the bits say, so three bits are enough for four
      // bytes.
      if (!last && (cuts & (1 << i)) == 0) continue;
      const std::string reply = Feed(tnc, read);
      read.clear();
      // Nothing may be answered and the mode may not change before the closing FEND, however the
      // bytes in front of it were split.
      EXPECT_EQ(reply, last ? kFreshPrompt : "") << cuts << " at " << i;
      EXPECT_EQ(tnc.mode(), last ? kCmd : kKiss) << cuts << " at " << i;
    }
  }
}

// The order is that of the command table, so adding or moving a row there means changing this text
// as well.
TEST(TncSimulator, TheCommandListNamesEveryCommand) {
  EXPECT_EQ(CommandList(), "KISS ON, KISS OFF, KISS, RESTART, RESET");
}

}  // namespace
}  // namespace tncsim
