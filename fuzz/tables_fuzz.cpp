// The three table readers (equations, limits, channel list) on any file, against a plain
// reading of their grammars over the whole text at once (CR LF made LF first). What they
// load must be the same, record by record.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/number_text.h"
#include "core/table_reader.h"
#include "core/texts.h"
#include "fuzz/statmon_fuzz_support.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/headless.h"
#include "statmon/caltable.h"
#include "statmon/context.h"
#include "statmon/recorded.h"

namespace {

constexpr int kLimit = statmon::kIntegerLimit;

// ---- The plain reading ----------------------------------------------------------------------

struct Plain {
  // Only a CR directly before an LF goes: in "a\r\r\nb" the first CR stays and later counts as
  // white space.
  explicit Plain(const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
      if (data[i] == '\r' && i + 1 < size && data[i + 1] == '\n') continue;
      t.push_back(static_cast<char>(data[i]));
    }
  }
  bool End() const { return p >= t.size(); }
  bool Space() const { return !End() && std::isspace(static_cast<unsigned char>(t[p])); }
  // Only white space between the start of p's line and p.
  bool FirstWordOfLine() const {
    for (size_t i = p; i > 0 && t[i - 1] != '\n'; --i)
      if (!std::isspace(static_cast<unsigned char>(t[i - 1]))) return false;
    return true;
  }
  // A digit, or a point and a digit, after an optional sign.
  bool NumberBegins() const {
    // Looks ahead without moving p. ".5" passes here although Integer returns 0 for it, so callers
    // still have to skip after a 0.
    size_t i = p;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (i < t.size() && t[i] == '.') ++i;
    return i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]));
  }
  // White space, and every line whose first word is no number.
  void SkipSpace() {
    // Loops because the line after a skipped one may start with a word too: from the start of "x
    // 5\n 7", p ends on the 7. After the 5 of "5 x" it stops on the x, which is not first on its
    // line, and leaves it to the caller.
    for (;;) {
      while (Space()) ++p;
      if (End() || !FirstWordOfLine() || NumberBegins()) return;
      SkipLine();
    }
  }
  void SkipBlanks() {
    while (!End() && t[p] == ' ') ++p;
  }
  void SkipLine() {
    // The LF is taken too, so p ends on the next line's first character.
    while (!End() && t[p++] != '\n') {
    }
  }
  void SkipWord() {
    while (!End() && !Space()) ++p;
  }
  // After white space: 1 a number, 0 none (a sign taken), -1 the end.
  int Integer(int32_t* value) {
    SkipSpace();
    if (End()) return -1;
    bool negative = false;
    // The sign stays taken when no digit follows: "-x" returns 0 with p on the x and *value
    // untouched.
    if (t[p] == '+' || t[p] == '-') negative = t[p++] == '-';
    if (End() || !std::isdigit(static_cast<unsigned char>(t[p]))) return 0;
    // Held in 64 bits so that the step times ten cannot overflow before it is capped. Digits past
    // the cap are still consumed.
    int64_t magnitude = 0;
    while (!End() && std::isdigit(static_cast<unsigned char>(t[p])))
      magnitude = std::min<int64_t>(kLimit, magnitude * 10 + (t[p++] - '0'));
    *value = static_cast<int32_t>(negative ? -magnitude : magnitude);
    return 1;
  }
  int Decimal(float* value) {
    SkipSpace();
    if (End()) return -1;
    statmon::DecimalScanner scanner;
    for (size_t i = p; i < t.size() && scanner.Take(t[i]); ++i) {
    }
    // p moves by the length of the number found, which need not be the count of characters the
    // scanner took.
    p += static_cast<size_t>(scanner.NumberLength());
    return scanner.Value(value) ? 1 : 0;
  }
  // The token: its first character and up to 9 more, ended by a blank (taken).
  bool Token(float* value) {
    SkipBlanks();
    if (End()) return false;
    // An LF does not end a token, only a blank or the tenth character does. "0.123456789" gives
    // "0.12345678" and leaves the 9 to start the next field.
    std::string token(1, t[p++]);
    while (token.size() < 10 && !End()) {
      const char c = t[p++];
      if (c == ' ') break;
      token.push_back(c);
    }
    return statmon::ParseDecimal(token, value);
  }

  std::string t;
  size_t p = 0;
};

// The starting values are what a file without records must leave. With highest at 0, Limits still
// accepts channel 0 when no equation was read.
struct Loaded {
  std::vector<statmon::ChannelCal> table = std::vector<statmon::ChannelCal>(statmon::kChannelCount);
  int lowest = statmon::kNoChannel, highest = 0, lines = 0;
  int16_t version = statmon::kNoVersion, set = 0;
  std::vector<uint8_t> list;
};

void ChannelLine(Plain& in, statmon::ChannelCal& cal) {
  in.SkipBlanks();
  std::string name;
  // The name field is 15 characters wide whatever it holds: a colon after the first character cuts
  // the name, but the rest is still taken. "AB:CDEFGHIJKLMNOP" gives the name "AB", and the next
  // field starts at the O.
  bool cut = false;
  for (int i = 0; i < 15 && !in.End(); ++i) {
    const char c = in.t[in.p++];
    cut = cut || (i > 0 && c == ':');
    if (!cut) name.push_back(c);
  }
  // A channel may come twice, so a longer name from its earlier line is cleared first.
  std::memset(cal.name, 0, sizeof cal.name);
  std::memcpy(cal.name, name.data(), name.size());
  for (float* field : {&cal.a0, &cal.a1, &cal.a2}) {
    in.SkipBlanks();
    if (in.End()) {
      *field = 0;
      continue;
    }
    float value = 0;
    // A token that does not parse leaves the field as it was, perhaps from an earlier line for
    // this channel; only the end of the text sets it to 0.
    if (in.Token(&value)) *field = value;
  }
  in.SkipBlanks();
  if (in.End()) {
    cal.unit = 0;
    return;
  }
  const char unit = in.t[in.p++];
  cal.unit = unit == '\n' ? 0 : unit;
  // When the unit was the LF, the line is already used up, and skipping again would lose the next
  // one.
  if (unit != '\n') in.SkipLine();
}

// The text is passed by value, so each of the three readings starts at its beginning.
void Equations(Plain in, Loaded& loaded) {
  for (;;) {
    int32_t number = 0;
    const int got = in.Integer(&number);
    if (got < 0) return;
    if (got == 1 && number >= 0 && number < statmon::kChannelCount) {
      statmon::ChannelCal& cal = loaded.table[static_cast<size_t>(number)];
      ChannelLine(in, cal);
      // A channel with a zero a1 does not count for the lowest, but does for the highest and the
      // line count.
      if (cal.a1 != 0 && number < loaded.lowest) loaded.lowest = number;
      loaded.highest = std::max(loaded.highest, static_cast<int>(number));
      ++loaded.lines;
    } else if (got == 1 && number == statmon::kVersionChannel) {
      for (int i = 0; i < 14 && !in.End(); ++i)
        if (in.t[in.p++] == ':') break;
      float version = 0;
      if (in.Token(&version)) {
        // Keeps the low 16 bits of the whole part, read as signed: 70000.9 gives 4464, 40000 gives
        // -25536, and -1 becomes 65535 and then -1 again.
        double low = std::fmod(std::trunc(static_cast<double>(version)), 65536.0);
        if (low < 0) low += 65536.0;
        loaded.version = static_cast<int16_t>(static_cast<uint16_t>(low));
      }
      in.SkipLine();
    } else {
      in.SkipLine();
    }
  }
}

// Runs after Equations, whose highest channel bounds the index here. The three numbers may stand
// on different lines.
void Limits(Plain in, Loaded& loaded) {
  for (;;) {
    int32_t channel = 0;
    float low = 0, high = 0;
    int got = in.Integer(&channel);
    if (got == 1) got = in.Decimal(&low);
    if (got == 1) got = in.Decimal(&high);
    // The end inside a record drops that record whole.
    if (got < 0) return;
    if (got == 0) {
      in.SkipLine();
      continue;
    }
    // The line is not skipped: the next record may follow on it.
    if (channel < 0 || channel > loaded.highest) continue;
    loaded.table[static_cast<size_t>(channel)].low_limit = low;
    loaded.table[static_cast<size_t>(channel)].high_limit = high;
  }
}

void ChannelList(Plain in, Loaded& loaded) {
  bool set_read = false;
  for (;;) {
    int32_t number = 0;
    const int got = in.Integer(&number);
    if (got < 0) return;
    if (got == 0) {
      // Only the word goes, so in "3 x 7" the 7 is still listed under set 3.
      in.SkipWord();
      continue;
    }
    if (!set_read) {
      loaded.set = static_cast<int16_t>(std::clamp<int32_t>(number, INT16_MIN, INT16_MAX));
      loaded.list.clear();
      set_read = true;
      continue;
    }
    // Checked once a further number is read, so a full list ignores whatever follows.
    if (loaded.list.size() == statmon::kRecordedListSize) return;
    // Numbers outside a byte, such as -1 and 300, both become 255.
    loaded.list.push_back(number >= 0 && number <= 255 ? static_cast<uint8_t>(number) : 255);
  }
}

// ---- The readers ----------------------------------------------------------------------------

template <typename Read>
void ReadWith(const uint8_t* data, size_t size, Read read) {
  // fmemopen may refuse a size of zero, so an empty input is read from an empty temporary file.
  // The cast is sound because "rb" only reads.
  std::FILE* file = size > 0 ? fmemopen(const_cast<uint8_t*>(data), size, "rb") : std::tmpfile();
  if (file == nullptr) std::abort();
  statmon::TableReader reader(file);
  read(reader);
  std::fclose(file);
}

// An empty list has no bytes to compare (and may have no storage).
bool SameBytes(const void* a, const void* b, size_t size) {
  return size == 0 || std::memcmp(a, b, size) == 0;
}

void Expect(bool same) { fuzz::Expect(same, "the tables read are the plain reading's"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  statmon::DescrambleTextBlock();
  fuzz::Tables tables;
  statmon::Context& ctx = tables.ctx;
  // Matches the version Loaded starts with, for inputs that hold no version line.
  ctx.tables.cal_version = statmon::kNoVersion;
  statmon::EquationsRead read;
  ReadWith(data, size, [&](statmon::TableReader& reader) {
    read = statmon::ReadEquations(ctx.tables, reader, nullptr);
  });
  // Needs the highest channel from the equations, so this order must stay. Each reading opens the
  // data afresh.
  ReadWith(data, size, [&](statmon::TableReader& reader) {
    statmon::ReadLimits(ctx.tables, reader, read.highest_channel);
  });
  ReadWith(data, size,
           [&](statmon::TableReader& reader) { statmon::ReadChannelList(ctx.tables, reader); });

  Loaded loaded;
  const Plain plain(data, size);
  Equations(plain, loaded);
  Limits(plain, loaded);
  ChannelList(plain, loaded);

  Expect(read.highest_channel == loaded.highest && read.line_count == loaded.lines);
  Expect(ctx.tables.lowest_channel == loaded.lowest && ctx.tables.cal_version == loaded.version);
  for (int channel = 0; channel < statmon::kChannelCount; ++channel) {
    const statmon::ChannelCal& got = ctx.tables.cal_table[channel];
    const statmon::ChannelCal& want = loaded.table[static_cast<size_t>(channel)];
    Expect(std::strcmp(got.name, want.name) == 0 && got.unit == want.unit);
    // Compared as bytes, so 0 and -0 differ, while a NaN equals one with the same bits.
    for (auto field : {&statmon::ChannelCal::a0, &statmon::ChannelCal::a1, &statmon::ChannelCal::a2,
                       &statmon::ChannelCal::low_limit, &statmon::ChannelCal::high_limit})
      Expect(SameBytes(&(got.*field), &(want.*field), sizeof(float)));
  }
  Expect(ctx.tables.set_number == loaded.set);
  // The sizes are compared first, so the byte comparison never runs on lists of unequal length.
  Expect(static_cast<size_t>(ctx.tables.list_count) == loaded.list.size() &&
         SameBytes(ctx.tables.recorded_channels, loaded.list.data(), loaded.list.size()));
  return 0;
}
