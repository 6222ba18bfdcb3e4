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
#include "statmon/slot_cells.h"

namespace statmon {

namespace {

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

// ---- Loading window and viewer --------------------------------------------------------------

// Every line is as wide as the widest, so that a line of the viewer covers the one before.
void PutWindowLine(Context& ctx, const char* line) {
  char shown[kWindowLineSize];
  ShownFixed(line, kWindowLineSize - 1, shown);
  ctx.console.Write(shown);
}

void PutRecordLine(Context& ctx, txt::Id format, int channel) {
  const ChannelCal& cal = ctx.tables.cal_table[channel];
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
  std::snprintf(line, sizeof line, Text(format), line_count, ctx.tables.cal_version);
  PutWindowLine(ctx, line);
}

// Each channel line as the reader reads it.
class LoadingLines : public ChannelLineListener {
 public:
  explicit LoadingLines(Context& ctx) : ctx_(ctx) {}
  void ChannelLineRead(const TableSet&, int channel) override {
    PutRecordLine(ctx_, txt::kLoadingLineFormat, channel);
    ctx_.console.Write(Text(txt::kLineEnd));  // on the last row this scrolls the window
  }

 private:
  Context& ctx_;
};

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
  ReadLimits(ctx.tables, reader, highest_channel);
  std::fclose(file);
}

void EndLoading(Context& ctx) {
  SetCursorVisible(ctx, 1);
  ctx.console.SetWindow(1, 1, platform::kScreenColumns, platform::kScreenRows);
}

}  // namespace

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
  LoadingLines lines(ctx);
  const EquationsRead read = ReadEquations(ctx.tables, reader, &lines);
  std::fclose(file);
  PutSummaryLine(ctx, txt::kSummaryLineFormat, read.line_count);
  LoadLimits(ctx, read.highest_channel);
  RunViewer(ctx, read);
  EndLoading(ctx);
  return 0;
}

}  // namespace statmon
