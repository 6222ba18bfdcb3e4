#include "statmon/caltable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/table_reader.h"
#include "core/texts.h"
#include "statmon/screen.h"
#include "statmon/startup.h"
#include "statmon/test_support.h"

namespace statmon {
namespace {

using testing::MemoryFile;

// A name field of the equations file: 15 characters.
std::string Field(const std::string& name) { return name + std::string(15 - name.size(), ' '); }

// ---- Loading window and viewer ---------------------------------------------------------------

// Keys that arrive at given times of a fake clock; a wait for a key moves the clock to it.
class TimedKeys : public platform::ConsoleBackend {
 public:
  // Keeps a reference, so the clock has to outlive this object.
  explicit TimedKeys(platform::FakeClock& clock) : clock_(clock) {}
  // before, if given, runs when the key is read.
  void At(int64_t ms, int key, std::function<void()> before = {}) {
    // Keys must be added in order of time: KeyWaiting and WaitForKey look only at the front of the
    // queue, so an earlier key behind a later one would be held up by it.
    keys_.push_back({ms, key, std::move(before)});
  }
  size_t KeysLeft() const { return keys_.size(); }
  const platform::Picture& Shown() const { return shown_; }

  int VideoMode() const override { return platform::kColourTextMode; }
  void Present(const platform::Picture& picture) override { shown_ = picture; }
  void Beep() override {}
  int ReadKey() override {
    // Code that reads one key too many gets Escape at once and goes on, instead of waiting for
    // ever.
    if (keys_.empty()) return platform::kEscape;
    // The key leaves the queue and the clock moves before the hook runs, so the hook sees the
    // key's own time and a KeysLeft without it.
    Key key = std::move(keys_.front());
    keys_.pop_front();
    MoveTo(key.ms);
    if (key.before) key.before();
    return key.code;
  }
  bool KeyWaiting() override { return !keys_.empty() && keys_.front().ms <= clock_.NowMs(); }
  bool WaitForKey(int timeout_ms) override {
    // A key due within the timeout, its last millisecond included, moves the clock just to that
    // key; otherwise the whole timeout passes. With the clock at 1000 s and 20000 ms to wait, a
    // key at 1005 s ends the wait there; without one the clock reaches 1020 s, which KeyBefore
    // sees as the deadline.
    if (!keys_.empty() && keys_.front().ms <= clock_.NowMs() + timeout_ms) {
      MoveTo(keys_.front().ms);
      return true;
    }
    clock_.SleepMs(timeout_ms);
    return false;
  }
  // The loaders wait for keys only; no descriptor ever becomes readable here.
  platform::Wake WaitForKeyOrReadable(int, int timeout_ms) override {
    return WaitForKey(timeout_ms) ? platform::Wake::kKey : platform::Wake::kTimeout;
  }

 private:
  void MoveTo(int64_t ms) {
    // A key whose time has already passed does not turn the clock back.
    if (ms > clock_.NowMs()) clock_.SleepMs(static_cast<int>(ms - clock_.NowMs()));
  }
  struct Key {
    int64_t ms;
    int code;
    std::function<void()> before;
  };
  platform::FakeClock& clock_;
  std::deque<Key> keys_;
  platform::Picture shown_;
};

// In seconds, as clock.Set takes it; keys are timed in milliseconds, hence kStart * 1000 in the
// tests.
constexpr int64_t kStart = 1000;
// The viewer gets such a key as two codes, 0 and then the scan code, and so has to read twice.
constexpr int kUp = platform::kExtendedKey | platform::scan::kUp;
constexpr int kDown = platform::kExtendedKey | platform::scan::kDown;
// Set before loading so that it can be recognised afterwards: the loader hides the cursor and must
// put this shape back.
constexpr uint16_t kShape = 0x0607;

// Start-up as it stands before the tables load: buffers, the title screen's colours, the
// tables in a directory of their own.
struct Loading {
  explicit Loading(const std::string& equations, const std::string& limits = "")
      : keys(clock), console(keys), os{console, clock, out, allocator}, ctx(os) {
    DescrambleTextBlock();
    SetInitialValues(ctx);
    EXPECT_EQ(AllocateBuffers(ctx), 0);
    // An empty argument means that no file is written; a test that wants an empty file has to
    // write it itself.
    if (!equations.empty()) testing::WriteFile(dir.File("EQUATION.DAT"), equations);
    if (!limits.empty()) testing::WriteFile(dir.File("LIMITS.DAT"), limits);
    console.SetCursorShape(kShape);
    console.GoTo(5, 17);
  }
  ~Loading() { ReleaseBuffers(ctx); }
  int16_t Load() {
    // Sets the clock again so that Elapsed measures the load alone, whatever the setup did before.
    clock.Set(kStart);
    return LoadCalTable(ctx);
  }
  int64_t Elapsed() const { return clock.NowMs() - kStart * 1000; }
  // Screen row as text, and the three rows inside the loading window, columns 13 to 67.
  std::string Row(int row) const { return console.RowText(row); }
  std::string Inside(int row) const { return Row(19 + row).substr(12, 55); }

  // The order of these members matters, as they are constructed from top to bottom: keys takes
  // clock, console takes keys, os takes console, clock, out and allocator, and ctx takes os.
  // Destruction runs the other way, so the directory goes last.
  testing::RunDirectory dir{testing::RunDirectory::kNoTables};
  platform::FakeClock clock{kStart};
  TimedKeys keys;
  platform::Console console;
  testing::StringOutput out;
  testing::TestAllocator allocator;
  Platform os;
  Context ctx;
};

// A loading or viewer line: 53 characters, then the window's last two columns untouched.
std::string Line(const std::string& text) { return text + std::string(55 - text.size(), ' '); }

// The a1 of channel 2 is exactly ten characters long: the longest token the reader takes whole,
// and a number that fills its column.
const std::string kFiveChannels = "255 V: 3 \n" + ("0 " + Field("ZERO:") + " 0 0.5 0 V\n") +
                                  ("1 " + Field("ONE:") + " -40 0.25 0.001 C\n") +
                                  ("2 " + Field("TWO:") + " 0 0.01960784 0 %\n") +
                                  ("3 " + Field("THREE:") + " 0 1 0 A\n") +
                                  ("4 " + Field("FOUR:") + " 900 0.5 0 h\n");
// The loading lines of kFiveChannels: channel, name, a0, a1, a2 (10 columns each), unit.
const std::string kLine0 = " 0 ZERO                     0        0.5          0 V";
const std::string kLine1 = " 1 ONE                    -40       0.25      0.001 C";
const std::string kLine2 = " 2 TWO                      0 0.01960784          0 %";
const std::string kLine3 = " 3 THREE                    0          1          0 A";
const std::string kLine4 = " 4 FOUR                   900        0.5          0 h";
const std::string kSummary = "5 channel lines; calibration version 3";
// The viewer's summary is indented and in brackets, so the last row tells whether the viewer has
// drawn or the loading lines still stand.
const std::string kViewerSummary = "   (5 channel lines; calibration version 3)";

TEST(LoadCalTable, ShowsEachChannelLineInTheLoadingWindowThenTheHint) {
  Loading loading(kFiveChannels, "0 10 20\n4 950 1050\n");
  loading.keys.At(kStart * 1000, 'x');
  ASSERT_EQ(loading.Load(), 0);
  // The frame at (12, 19)-(68, 23) with its inside scrolled to the last lines.
  EXPECT_EQ(static_cast<uint8_t>(loading.Row(19)[11]), 0xC9);
  EXPECT_EQ(static_cast<uint8_t>(loading.Row(23)[67]), 0xBC);
  EXPECT_EQ(loading.Row(19).substr(68), std::string(12, ' '));
  EXPECT_EQ(loading.Inside(1), Line(kLine3));
  EXPECT_EQ(loading.Inside(2), Line(kLine4));
  EXPECT_EQ(loading.Inside(3), Line(kSummary));
  EXPECT_EQ(loading.console.At(13, 20).attr, 0x1F);  // white on the background
  // The hint, centred on row 24 in the prompt colour.
  const std::string hint = Text(txt::kViewerHint);
  const size_t column = (80 - hint.size()) / 2;
  EXPECT_EQ(loading.Row(24).substr(column - 1, hint.size()), hint);
  EXPECT_EQ(loading.console.At(static_cast<int>(column), 24).attr, 0x1E);
  // The table, the limits, the key that ended the viewer.
  EXPECT_EQ(loading.ctx.tables.lowest_channel, 0);
  EXPECT_EQ(loading.ctx.tables.cal_version, 3);
  EXPECT_EQ(loading.ctx.tables.cal_table[4].low_limit, 950);
  EXPECT_EQ(loading.ctx.tables.cal_table[4].high_limit, 1050);
  EXPECT_EQ(loading.keys.KeysLeft(), 0u);
  // Afterwards: the whole screen as window, the cursor shape back.
  EXPECT_EQ(loading.console.CursorShape(), kShape);
  loading.console.GoTo(80, 25);
  EXPECT_EQ(loading.console.WhereX(), 80);
}

TEST(LoadCalTable, FewLinesAndNoLines) {
  Loading one("0 " + Field("ZERO:") + " 0 0.5 0 V\n");
  ASSERT_EQ(one.Load(), 0);
  EXPECT_EQ(one.Inside(1), Line(kLine0));
  EXPECT_EQ(one.Inside(2), Line("1 channel lines; calibration version -1"));
  EXPECT_EQ(one.Inside(3), Line(""));

  Loading none("");
  testing::WriteFile(none.dir.File("EQUATION.DAT"), "");
  ASSERT_EQ(none.Load(), 0);
  EXPECT_EQ(none.Inside(1), Line("0 channel lines; calibration version -1"));
  EXPECT_EQ(none.Inside(2), Line(""));
  EXPECT_EQ(none.ctx.tables.lowest_channel, kNoChannel);
}

TEST(StartupViewer, UpAndDownScrollWithinTheTable) {
  struct Case {
    const char* what;
    std::vector<int> keys;
    std::string rows[3];
  };
  // The highest channel is 4, so top starts at 3 with nothing drawn yet. The first Down makes it
  // 4, which is clamped to 3 and still drawn, because 3 differs from the initial -1. Six Ups go 2,
  // 1, 0 and stay at 0. Two Ups and four Downs go 2, 1, 2, 3 and stay at 3.
  const Case cases[] = {
      {"no key: the loading lines stay", {}, {kLine3, kLine4, kSummary}},
      {"the first Down: top at the highest channel minus one",
       {kDown},
       {kLine3, kLine4, kViewerSummary}},
      {"Up", {kUp}, {kLine2, kLine3, kLine4}},
      {"Up held at 0", {kUp, kUp, kUp, kUp, kUp, kUp}, {kLine0, kLine1, kLine2}},
      {"Down held at the highest minus one",
       {kUp, kUp, kDown, kDown, kDown, kDown},
       {kLine3, kLine4, kViewerSummary}},
  };
  for (const Case& c : cases) {
    Loading loading(kFiveChannels);
    // The first key comes at once and the others a second apart, so six keys end at second 5 and
    // the viewer at second 25.
    for (size_t i = 0; i < c.keys.size(); ++i) loading.keys.At(kStart * 1000 + 1000 * i, c.keys[i]);
    ASSERT_EQ(loading.Load(), 0);
    for (int row = 1; row <= 3; ++row)
      EXPECT_EQ(loading.Inside(row), Line(c.rows[row - 1])) << c.what << ", row " << row;
    // 20 seconds after the last key the viewer ends by itself.
    EXPECT_EQ(loading.Elapsed(),
              1000 * static_cast<int64_t>(c.keys.empty() ? 0 : c.keys.size() - 1) + 20000)
        << c.what;
  }
}

// With highest_channel 0, top starts at -1; Up makes it -2, which is clamped to 0. Row 1 then
// shows the cleared record 0, and rows 2 and 3 stand for channels 1 and 2, above the highest, so
// both show the summary.
TEST(StartupViewer, WithNoChannelLinesTheViewShowsRecordZeroAndTheCount) {
  Loading loading("255 V: 9 \n");
  loading.keys.At(kStart * 1000, kUp);
  ASSERT_EQ(loading.Load(), 0);
  EXPECT_EQ(loading.Inside(1), Line(" 0                          0          0          0  "));
  EXPECT_EQ(loading.Inside(2), Line("   (0 channel lines; calibration version 9)"));
  EXPECT_EQ(loading.Inside(3), Line("   (0 channel lines; calibration version 9)"));
}

TEST(StartupViewer, AKeyAtAnEndRedrawsNothingButRenewsTheDeadline) {
  Loading loading(kFiveChannels);
  // Up five times reaches top 0 at the third; a mark put in the window after the view was
  // drawn shows whether a later key drew it again.
  loading.keys.At(kStart * 1000, kUp);
  loading.keys.At(kStart * 1000 + 1000, kUp);
  loading.keys.At(kStart * 1000 + 2000, kUp);
  // The hook runs while the viewer reads this key, after the view with top 0 was drawn and before
  // the key is acted on. Top goes to -1 and back to 0, equal to drawn, so the mark must survive;
  // the deadline still moves to second 39.
  loading.keys.At(kStart * 1000 + 19000, kUp, [&] {  // second 19: 20 more seconds from there
    loading.console.GoTo(1, 1);
    loading.console.Write("#");
  });
  ASSERT_EQ(loading.Load(), 0);
  EXPECT_EQ(loading.Elapsed(), 39000);
  // The mark has replaced the blank in the first column; the rest of the line is as drawn.
  EXPECT_EQ(loading.Inside(1), "#" + Line(kLine0).substr(1));
  EXPECT_EQ(loading.Inside(2), Line(kLine1));
}

TEST(StartupViewer, AnyOtherKeyEndsItAndIsUsedUp) {
  struct Case {
    int key;
    size_t keys_left;  // of the key and a 'z' behind it
  };
  const Case cases[] = {
      {'q', 1},
      {27, 1},
      {platform::kExtendedKey | platform::scan::kLeft, 1},  // both codes read
      {platform::kExtendedKey | platform::scan::kF1, 1},
  };
  for (const Case& c : cases) {
    Loading loading(kFiveChannels);
    loading.keys.At(kStart * 1000 + 5000, c.key);
    // Must stay in the queue: the viewer may take only the key that ends it.
    loading.keys.At(kStart * 1000 + 6000, 'z');
    ASSERT_EQ(loading.Load(), 0);
    EXPECT_EQ(loading.Elapsed(), 5000) << c.key;
    EXPECT_EQ(loading.keys.KeysLeft(), c.keys_left) << c.key;
    // The 'z' is due at second 6 and the clock stands at 5, so a key waiting here could only be
    // the unread half of an extended key.
    EXPECT_FALSE(loading.console.KeyWaiting()) << "no second code left over";
    EXPECT_EQ(loading.Inside(3), Line(kSummary)) << c.key;
  }
}

TEST(LoadCalTable, AMissingEquationsFileIsNamedAtTheCursorAndAKeyOr20SecondsWaited) {
  struct Case {
    std::vector<int> keys;
    int64_t elapsed_ms;
  };
  const Case cases[] = {
      {{}, 20000},
      {{'k'}, 3000},
      {{platform::kExtendedKey | platform::scan::kDown}, 3000},  // its second code read too
  };
  for (const Case& c : cases) {
    Loading loading("");
    for (int key : c.keys) loading.keys.At(kStart * 1000 + 3000, key);
    // The failure message is written without setting a colour, so the colour chosen here must show
    // up in its attribute, 14 being 0x0E.
    loading.ctx.console.SetForeground(14);
    EXPECT_EQ(loading.Load(), -1);
    EXPECT_EQ(loading.Elapsed(), c.elapsed_ms);
    EXPECT_FALSE(loading.console.KeyWaiting());
    // The message from the cursor on (5, 17), in the colour in force; no loading window.
    const std::string message =
        "Cannot open the equations file EQUATION.DAT: No such file or directory";
    // The end of the message is the C library's own text for the error, so the comparison depends
    // on its wording.
    EXPECT_EQ(loading.Row(19).substr(1, message.size()), message) << loading.Row(19);
    EXPECT_EQ(loading.console.At(2, 19).attr, 0x0E);
    // The loading frame would have its bottom edge on this row.
    EXPECT_EQ(loading.Row(23), std::string(80, ' '));
    EXPECT_EQ(loading.console.CursorShape(), kShape);
    loading.console.GoTo(80, 25);
    EXPECT_EQ(loading.console.WhereX(), 80);
  }
}

TEST(LoadCalTable, WithoutALimitsFileAllLimitsAreZero) {
  Loading loading(kFiveChannels);
  testing::WriteFile(loading.dir.File("LIMITS.DAT"), "0 1 2\n");
  std::strcpy(loading.ctx.limits_name, "");  // -B alone
  ASSERT_EQ(loading.Load(), 0);
  for (int channel = 0; channel < kChannelCount; ++channel) {
    EXPECT_EQ(loading.ctx.tables.cal_table[channel].low_limit, 0);
    EXPECT_EQ(loading.ctx.tables.cal_table[channel].high_limit, 0);
  }
}

// Names as the files hold them: upper-case, found whatever their case on disk.
TEST(LoadCalTable, TheSampleTablesLoad) {
  Loading loading("");
  testing::WriteFile(loading.dir.File("equation.dat"),
                     testing::ReadFile(SAMPLES_DIR "/EQUATION.DAT"));
  testing::WriteFile(loading.dir.File("Limits.Dat"), testing::ReadFile(SAMPLES_DIR "/LIMITS.DAT"));
  ASSERT_EQ(loading.Load(), 0);
  EXPECT_EQ(loading.ctx.tables.cal_version, 12);
  EXPECT_EQ(loading.ctx.tables.lowest_channel, 0);
  EXPECT_EQ(std::string(loading.ctx.tables.cal_table[22].name), "PANEL TEMP");
  EXPECT_EQ(loading.ctx.tables.cal_table[22].a2, -0.0004f);
  EXPECT_EQ(loading.ctx.tables.cal_table[40].low_limit, 960);
  EXPECT_EQ(loading.ctx.tables.cal_table[46].unit, 'd');
  EXPECT_EQ(loading.Inside(3), Line("30 channel lines; calibration version 12"));
}

}  // namespace
}  // namespace statmon
