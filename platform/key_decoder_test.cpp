#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/console.h"

namespace platform {
namespace {

constexpr int Ext(int scan) { return kExtendedKey | scan; }

// Feeds bytes (and a timeout at the end when asked) and returns the keys that came out.
std::vector<int> Decode(std::string_view bytes, bool timeout = false, bool utf8 = true) {
  KeyDecoder decoder(utf8);
  for (char c : bytes) decoder.Feed(static_cast<uint8_t>(c));
  if (timeout) decoder.Timeout();
  std::vector<int> keys;
  while (decoder.HasKey()) keys.push_back(decoder.TakeKey());
  return keys;
}

struct Case {
  const char* name;
  std::string bytes;
  std::vector<int> keys;
};

// The key sequences of the terminals we meet, all decoded without a timeout.
TEST(KeyDecoderTest, TerminalSequences) {
  const Case cases[] = {
      // Arrows: CSI (xterm, Linux, tmux), SS3 (application cursor mode), with modifiers.
      {"csi arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {Ext(72), Ext(80), Ext(77), Ext(75)}},
      {"ss3 arrows", "\x1bOA\x1bOB\x1bOC\x1bOD", {Ext(72), Ext(80), Ext(77), Ext(75)}},
      {"modified arrows", "\x1b[1;5A\x1b[1;2D\x1b[1;3C", {Ext(72), Ext(75), Ext(77)}},
      // Home and End in all their forms.
      {"home/end csi", "\x1b[H\x1b[F", {Ext(71), Ext(79)}},
      {"home/end ss3", "\x1bOH\x1bOF", {Ext(71), Ext(79)}},
      {"home/end tilde", "\x1b[1~\x1b[4~\x1b[7~\x1b[8~", {Ext(71), Ext(79), Ext(71), Ext(79)}},
      {"modified home", "\x1b[1;5H", {Ext(71)}},
      // The editing keypad.
      {"ins del pgup pgdn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {Ext(82), Ext(83), Ext(73), Ext(81)}},
      {"modified del", "\x1b[3;5~", {Ext(83)}},
      // F1-F10: SS3 P-S, CSI 11~-15~ and 17~-21~, the Linux console's CSI [A-[E.
      {"f1-f4 ss3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {Ext(59), Ext(60), Ext(61), Ext(62)}},
      {"f1-f5 vt220",
       "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~",
       {Ext(59), Ext(60), Ext(61), Ext(62), Ext(63)}},
      {"f6-f10",
       "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
       {Ext(64), Ext(65), Ext(66), Ext(67), Ext(68)}},
      {"f1-f5 linux",
       "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
       {Ext(59), Ext(60), Ext(61), Ext(62), Ext(63)}},
      {"modified f-keys", "\x1b[1;2P\x1b[15;5~\x1bO5S", {Ext(59), Ext(63), Ext(62)}},
      // Plain keys: Enter, both backspaces, controls and text pass as their codes.
      {"enter", "\r", {13}},
      {"backspaces", "\x7f\x08", {8, 8}},
      {"text and controls", "aZ9 \t\x01\x1a", {'a', 'Z', '9', ' ', 9, 1, 26}},
      {"ctrl-c is a key here", "\x03", {3}},
      {"keypad enter", "\x1bOM", {13}},
      // ESC followed at once by something that is no sequence: ESC and that key.
      {"esc esc", "\x1b\x1b[A", {27, Ext(72)}},
      {"esc letter", "\x1bq", {27, 'q'}},
      // Sequences that name no key vanish whole, and the next key still decodes.
      {"unknown tilde", "\x1b[99~x", {'x'}},
      {"f-key gap", "\x1b[16~\x1b[22~x", {'x'}},
      {"bracketed paste mark", "\x1b[200~x", {'x'}},
      {"mouse report", "\x1b[<0;12;5Mx", {'x'}},
      {"position report", "\x1b[24;80Rx", {'x'}},
      {"device attributes", "\x1b[?1;2cx", {'x'}},
      {"shift tab", "\x1b[Zx", {'x'}},
      {"unknown ss3", "\x1bOjx", {'x'}},
      {"unknown linux", "\x1b[[Zx", {'x'}},
      {"huge parameter", "\x1b[99999999999999999999~x", {'x'}},
      // A control byte inside a sequence ends it and counts as itself.
      {"control inside csi", "\x1b[1\x03\x1b[B", {3, Ext(80)}},
      {"esc inside csi", "\x1b[1\x1b[B", {Ext(80)}},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.keys) << c.name;
}

// ESC alone is told from the start of a sequence only by the silence after it.
TEST(KeyDecoderTest, TimeoutDecidesAboutHeldBytes) {
  const Case cases[] = {
      {"lone esc", "\x1b", {27}},         {"esc after a key", "a\x1b", {'a', 27}},
      {"unfinished csi", "\x1b[", {}},    {"unfinished parameters", "\x1b[1;5", {}},
      {"unfinished ss3", "\x1bO", {}},    {"unfinished utf-8", "\xe2\x95", {}},
      {"nothing held", "ab", {'a', 'b'}},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes, /*timeout=*/true), c.keys) << c.name;

  KeyDecoder decoder(true);
  decoder.Feed(0x1B);
  EXPECT_TRUE(decoder.Pending());
  EXPECT_FALSE(decoder.HasKey());
  decoder.Feed('[');
  decoder.Feed('A');
  EXPECT_FALSE(decoder.Pending());
  EXPECT_EQ(decoder.TakeKey(), Ext(72));
  EXPECT_EQ(decoder.TakeKey(), -1);
}

// Typed characters come back as code page 437 bytes; what it lacks is dropped.
TEST(KeyDecoderTest, Utf8InputBecomesCodePage437) {
  const Case cases[] = {
      {"accented", "\xc3\xa9\xc3\x87", {0x82, 0x80}},
      {"box and greek", "\xe2\x95\x94\xce\xb1", {0xC9, 0xE0}},
      {"degree and pound", "\xc2\xb0\xc2\xa3", {0xF8, 0x9C}},
      {"no such glyph",
       "\xe2\x82\xac"
       "a",
       {'a'}},  // euro sign
      {"control pictures",
       "\xe2\x98\xba"
       "a",
       {'a'}},  // never typed as Ctrl-A
      {"four-byte",
       "\xf0\x9f\x98\x80"
       "a",
       {'a'}},
      {"stray continuation",
       "\x80\xbf"
       "a",
       {'a'}},
      {"cut short",
       "\xc3"
       "a",
       {'a'}},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.keys) << c.name;
  EXPECT_EQ(Decode("\xe9\x82", false, /*utf8=*/false), (std::vector<int>{0xE9, 0x82}));
}

// Whatever arrives, only key codes come out: 0-255 or an extended key with a known scan code.
TEST(KeyDecoderTest, RandomBytesGiveOnlyKeyCodes) {
  const std::vector<int> scans = {59, 60, 61, 62, 63, 64, 65, 66, 67, 68,
                                  71, 72, 73, 75, 77, 79, 80, 81, 82, 83};
  std::mt19937 rng(7);
  const std::string alphabet = "\x1b\x1b\x1b[[O~;0123456789ABCDHFPQRSM\x7f\x03a\xc3\xa9\xe2\x95";
  for (bool utf8 : {true, false}) {
    KeyDecoder decoder(utf8);
    for (int i = 0; i < 200000; ++i) {
      decoder.Feed(
          static_cast<uint8_t>(rng() % 4 == 0 ? rng() % 256 : alphabet[rng() % alphabet.size()]));
      if (rng() % 50 == 0) decoder.Timeout();
      while (decoder.HasKey()) {
        int key = decoder.TakeKey();
        bool plain = key >= 0 && key <= 255;
        bool extended = (key & kExtendedKey) != 0 &&
                        std::find(scans.begin(), scans.end(), key & 0xFF) != scans.end() &&
                        (key & ~(kExtendedKey | 0xFF)) == 0;
        ASSERT_TRUE(plain || extended) << key;
        ASSERT_NE(key, 0x7F);  // DEL is a backspace
      }
    }
  }
}

}  // namespace
}  // namespace platform
