#include "statmon/caltable.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/number_text.h"
#include "core/table_reader.h"
#include "core/texts.h"
#include "platform/console.h"
#include "platform/files.h"
#include "statmon/context.h"
#include "statmon/screen.h"

namespace statmon {

namespace {

constexpr int kNameFieldLength = 15;
constexpr int kVersionPrefixLength = 14;
constexpr int kTokenLength = 10;
constexpr int kBlank = ' ';
constexpr int kColon = ':';
constexpr int kLineEnd = '\n';

constexpr int kWhite = 15;  // the loading window's text, in both schemes
constexpr int kWaitSeconds = 20;
constexpr int kHintRow = 24;
constexpr int kCoefficientWidth = 10;
// A line of the loading window stops short of its 55th column, so that it never wraps.
constexpr int kWindowLineSize = 54;

struct Rect {
  int left, top, right, bottom;
};
constexpr Rect kLoadingFrame = {12, 19, 68, 23};
constexpr Rect kLoadingInside = {13, 20, 67, 22};

void ReadNameField(TableReader& reader, char* name) {
  reader.SkipBlanks();
  int length = 0;
  bool cut = false;
  for (int i = 0; i < kNameFieldLength; ++i) {
    const int c = reader.Get();
    if (c == TableReader::kEnd) break;
    cut = cut || (i > 0 && c == kColon);
    if (!cut) name[length++] = static_cast<char>(c);
  }
  name[length] = '\0';
}

// A field the end of the file cuts off reads as zero.
void ReadCoefficient(Context& ctx, TableReader& reader, float* field) {
  if (reader.SkipBlanks() == TableReader::kEnd)
    *field = 0;
  else
    ReadNumberToken(ctx, reader, field);
}

// The unit is the first character after blanks. A line that ends before it has no unit, and
// its line end is its own: the next line is not taken for the rest of this one.
void ReadUnit(TableReader& reader, char* unit) {
  reader.SkipBlanks();
  const int c = reader.Get();
  const bool line_ended = c == TableReader::kEnd || c == kLineEnd;
  *unit = line_ended ? '\0' : static_cast<char>(c);
  if (!line_ended) reader.SkipLine();
}

void ReadChannelLine(Context& ctx, TableReader& reader, int channel) {
  ChannelCal& cal = ctx.cal_table[channel];
  ReadNameField(reader, cal.name);
  ReadCoefficient(ctx, reader, &cal.a0);
  ReadCoefficient(ctx, reader, &cal.a1);
  ReadCoefficient(ctx, reader, &cal.a2);
  ReadUnit(reader, &cal.unit);
}

// Truncated toward zero, then its low 16 bits.
int16_t VersionOf(float value) {
  double low = std::fmod(std::trunc(static_cast<double>(value)), 65536.0);
  if (low < 0) low += 65536.0;
  return static_cast<int16_t>(static_cast<uint16_t>(low));
}

void ReadVersionLine(Context& ctx, TableReader& reader) {
  for (int i = 0; i < kVersionPrefixLength; ++i) {
    const int c = reader.Get();
    if (c == TableReader::kEnd || c == kColon) break;
  }
  float version = 0;
  if (ReadNumberToken(ctx, reader, &version) == 1) ctx.cal_version = VersionOf(version);
  reader.SkipLine();
}

// ---- Loading window and viewer --------------------------------------------------------------

// Every line is as wide as the widest, so that a line of the viewer covers the one before.
void PutWindowLine(Context& ctx, const char* line) {
  char shown[kWindowLineSize];
  ShownFixed(line, kWindowLineSize - 1, shown);
  ctx.console.Write(shown);
}

void PutRecordLine(Context& ctx, txt::Id format, int channel) {
  const ChannelCal& cal = ctx.cal_table[channel];
  char a0[kNumberTextSize], a1[kNumberTextSize], a2[kNumberTextSize];
  FormatWithin(cal.a0, kCoefficientWidth, a0);
  FormatWithin(cal.a1, kCoefficientWidth, a1);
  FormatWithin(cal.a2, kCoefficientWidth, a2);
  char line[kWindowLineSize];
  std::snprintf(line, sizeof line, Text(format), channel, cal.name, a0, a1, a2,
                ShownCharacter(cal.unit));
  PutWindowLine(ctx, line);
}

void PutSummaryLine(Context& ctx, txt::Id format, int line_count) {
  char line[kWindowLineSize];
  std::snprintf(line, sizeof line, Text(format), line_count, ctx.cal_version);
  PutWindowLine(ctx, line);
}

void ShowLoadingLine(Context& ctx, int channel) {
  PutRecordLine(ctx, txt::kLoadingLineFormat, channel);
  ctx.console.Write(Text(txt::kLineEnd));  // on the last row this scrolls the window
}

void OpenLoadingWindow(Context& ctx) {
  OpenFramedWindow(ctx, kLoadingFrame.left, kLoadingFrame.top, kLoadingFrame.right,
                   kLoadingFrame.bottom, "");
  SetCursorVisible(ctx, 0);
  ctx.console.SetForeground(kWhite);
  ctx.console.ClearWindow();
}

// Waits until a key is waiting (true) or the clock reaches deadline (false), whichever it
// sees first when it reads the clock. *now is the clock as last read, with the key waiting.
bool KeyBefore(Context& ctx, int64_t deadline, int64_t* now) {
  for (;;) {
    *now = ctx.clock.Now();
    if (*now >= deadline) return false;
    if (ctx.console.KeyWaiting()) return true;
    const int64_t left_ms = (deadline - *now) * 1000;
    ctx.console.WaitForKey(left_ms < INT_MAX ? static_cast<int>(left_ms) : INT_MAX);
  }
}

void DrawView(Context& ctx, const EquationsRead& read, int top) {
  for (int i = top; i <= top + 2; ++i) {
    ctx.console.GoTo(1, i - top + 1);
    if (i > read.highest_channel)
      PutSummaryLine(ctx, txt::kViewerSummaryFormat, read.line_count);
    else
      PutRecordLine(ctx, txt::kViewerLineFormat, i);
  }
}

int Clamped(int top, int highest_channel) {
  if (top > highest_channel - 1) top = highest_channel - 1;
  return top < 0 ? 0 : top;
}

void RunViewer(Context& ctx, const EquationsRead& read) {
  platform::Console& con = ctx.console;
  int64_t now = ctx.clock.Now();
  int64_t deadline = now + kWaitSeconds;
  const int column = con.WhereX();
  const int row = con.WhereY();
  con.SetWindow(1, 1, platform::kScreenColumns, platform::kScreenRows);
  UseForeground(ctx, kPromptRole);
  PutCentredLine(ctx, kHintRow, Text(txt::kViewerHint));
  con.SetWindow(kLoadingInside.left, kLoadingInside.top, kLoadingInside.right,
                kLoadingInside.bottom);
  con.GoTo(column, row);
  con.SetForeground(kWhite);

  int top = read.highest_channel - 1;
  int drawn = -1;
  while (KeyBefore(ctx, deadline, &now)) {
    if (con.ReadKey() != 0) return;
    const int code = con.ReadKey();
    if (code == platform::scan::kUp)
      --top;
    else if (code == platform::scan::kDown)
      ++top;
    else
      return;
    deadline = now + kWaitSeconds;
    top = Clamped(top, read.highest_channel);
    if (top == drawn) continue;
    DrawView(ctx, read, top);
    drawn = top;
  }
}

// The equations file cannot be had: its name at the cursor, then a key or 20 seconds. format
// takes the name, then the system's reason.
void ShowEquationsFailure(Context& ctx, txt::Id format, int error) {
  ctx.console.Printf(Text(format), ctx.equations_name, std::strerror(error));
  int64_t now = 0;
  if (KeyBefore(ctx, ctx.clock.Now() + kWaitSeconds, &now) && ctx.console.ReadKey() == 0)
    ctx.console.ReadKey();  // the second code of an extended key
}

void LoadLimits(Context& ctx, int highest_channel) {
  std::FILE* file = platform::OpenFile(ctx.limits_name, "rb");
  if (file == nullptr) return;
  TableReader reader(file);
  ReadLimits(ctx, reader, highest_channel);
  std::fclose(file);
}

void EndLoading(Context& ctx) {
  SetCursorVisible(ctx, 1);
  ctx.console.SetWindow(1, 1, platform::kScreenColumns, platform::kScreenRows);
}

}  // namespace

float CalibratedValue(const ChannelCal& cal, uint8_t raw) {
  const double x = raw;
  return static_cast<float>((static_cast<double>(cal.a1) + static_cast<double>(cal.a2) * x) * x +
                            static_cast<double>(cal.a0));
}

float CalibratedValue(const Context& ctx, int channel, uint8_t raw) {
  return CalibratedValue(ctx.cal_table[channel], raw);
}

LimitState LimitStateOf(const ChannelCal& cal, float value, float blink_margin) {
  if (cal.high_limit == cal.low_limit) return LimitState::kInside;
  // A falling calibration (a1 < 0) has raw steps as wide as a rising one.
  const double margin = std::fabs(static_cast<double>(cal.a1)) * blink_margin;
  const double y = value;
  if (y > cal.high_limit)
    return y > cal.high_limit + margin ? LimitState::kFarAbove : LimitState::kAbove;
  if (y < cal.low_limit)
    return y < cal.low_limit - margin ? LimitState::kFarBelow : LimitState::kBelow;
  return LimitState::kInside;
}

int ReadNumberToken(Context& ctx, TableReader& reader, float* destination) {
  char* token = reinterpret_cast<char*>(ctx.raw);
  if (reader.SkipBlanks() == TableReader::kEnd) return 0;
  int length = 0;
  token[length++] = static_cast<char>(reader.Get());
  while (length < kTokenLength) {
    const int c = reader.Get();
    if (c == TableReader::kEnd || c == kBlank) break;
    token[length++] = static_cast<char>(c);
  }
  return ParseDecimal(std::string_view(token, static_cast<size_t>(length)), destination) ? 1 : 0;
}

EquationsRead ReadEquations(Context& ctx, TableReader& reader,
                            void (*on_line)(Context& ctx, int channel)) {
  std::memset(ctx.cal_table, 0, sizeof(ChannelCal) * kChannelCount);
  ctx.lowest_channel = kNoChannel;
  EquationsRead read;
  for (;;) {
    int32_t number = 0;
    const Scan scan = ScanInteger(reader, &number);
    if (scan == Scan::kEnd) break;
    if (scan == Scan::kNumber && number >= 0 && number < kChannelCount) {
      ReadChannelLine(ctx, reader, number);
      if (IsDefined(ctx.cal_table[number]) && number < ctx.lowest_channel)
        ctx.lowest_channel = static_cast<int16_t>(number);
      if (number > read.highest_channel) read.highest_channel = number;
      if (read.line_count < INT_MAX) ++read.line_count;
      if (on_line != nullptr) on_line(ctx, number);
    } else if (scan == Scan::kNumber && number == kVersionChannel) {
      ReadVersionLine(ctx, reader);
    } else {
      reader.SkipLine();  // another number, a negative one, or no number at all
    }
  }
  return read;
}

void ReadLimits(Context& ctx, TableReader& reader, int highest_channel) {
  for (;;) {
    int32_t channel = 0;
    float low = 0, high = 0;
    Scan scan = ScanInteger(reader, &channel);
    if (scan == Scan::kNumber) scan = ScanDecimal(reader, &low);
    if (scan == Scan::kNumber) scan = ScanDecimal(reader, &high);
    if (scan == Scan::kEnd) return;
    if (scan == Scan::kNotANumber) {
      reader.SkipLine();
      continue;
    }
    if (channel < 0 || channel > highest_channel) continue;
    ctx.cal_table[channel].low_limit = low;
    ctx.cal_table[channel].high_limit = high;
  }
}

int16_t LoadCalTable(Context& ctx) {
  std::FILE* file = platform::OpenFile(ctx.equations_name, "rb");
  if (file == nullptr) {
    ShowEquationsFailure(ctx, txt::kEquationsOpenFailedFormat, errno);
    EndLoading(ctx);
    return -1;
  }
  TableReader reader(file);
  // A file that opens but cannot be read at all (a directory) is no table, as one that does
  // not open; a read that fails later ends the file there.
  reader.Peek();
  if (reader.Error() != 0) {
    std::fclose(file);
    ShowEquationsFailure(ctx, txt::kEquationsReadFailedFormat, reader.Error());
    EndLoading(ctx);
    return -1;
  }
  OpenLoadingWindow(ctx);
  const EquationsRead read = ReadEquations(ctx, reader, ShowLoadingLine);
  std::fclose(file);
  PutSummaryLine(ctx, txt::kSummaryLineFormat, read.line_count);
  LoadLimits(ctx, read.highest_channel);
  RunViewer(ctx, read);
  EndLoading(ctx);
  return 0;
}

}  // namespace statmon
