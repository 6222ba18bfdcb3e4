/*
 * Feeds hand-built frames to FrameDispatcher and compares the return value, the cursor handling
 * and the main window's text with what each frame type should give. Frame() builds the bytes,
 * Dispatch plants marker values around one call and checks them after it, and UpperLine() and
 * LowerLine() spell out a whole expected row. A table covers one frame per fresh window; the later
 * tests send several frames to one window, where what the earlier ones left matters.
 */
#include "statmon/frames.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/texts.h"
#include "statmon/screen.h"
#include "statmon/startup.h"
#include "statmon/test_support.h"

namespace statmon {
namespace {

using Bytes = std::vector<uint8_t>;

// Must differ from kUntouched, because CursorWasHidden() tells the two apart by value.
constexpr uint16_t kShape = 0x0506;
constexpr uint16_t kUntouched = 0x1234;  // kept shape before the call: stays if never hidden

// The main window of a run, and a frame dispatched from the decoded-frame buffer.
struct Dispatch {
  Dispatch() {
    DescrambleTextBlock();
    EXPECT_EQ(AllocateBuffers(m.ctx), 0);
    // The frame takes one cell on each side, so the window inside has 78 columns and 23 rows, and
    // its row 22 is screen row 23.
    OpenFramedWindow(m.ctx, 1, 1, 80, 25, "");
  }
  ~Dispatch() { ReleaseBuffers(m.ctx); }

  int16_t operator()(const Bytes& frame) {
    return operator()(frame, static_cast<int16_t>(frame.size()));
  }
  // The whole frame is copied whatever length says, so a test can claim fewer bytes than the
  // buffer holds.
  int16_t operator()(const Bytes& frame, int16_t length) {
    // data() of an empty vector may be null, which memcpy does not accept even for zero bytes.
    if (!frame.empty()) std::memcpy(m.ctx.decoded, frame.data(), frame.size());
    // A marker behind the frame shows whether the call wrote past its end, for instance to
    // terminate the text in place.
    m.ctx.decoded[frame.size()] = 0x5A;
    m.console.SetCursorShape(kShape);
    m.ctx.kept_cursor_shape = kUntouched;
    const int16_t result = FrameDispatcher(m.ctx, m.ctx.decoded, length);
    EXPECT_EQ(Bytes(m.ctx.decoded, m.ctx.decoded + frame.size()), frame) << "frame changed";
    EXPECT_EQ(m.ctx.decoded[frame.size()], 0x5A) << "byte after the frame changed";
    EXPECT_EQ(m.console.CursorShape(), kShape) << "cursor not restored";
    return result;
  }
  // Hiding the cursor saves the console's shape in kept_cursor_shape, so kShape there shows that
  // the call got that far.
  bool CursorWasHidden() const { return m.ctx.kept_cursor_shape == kShape; }
  // Rows of the main window as they stand, 78 columns.
  std::string Row(int row) const { return m.Text(row + 1, 2, 79); }

  // Declared before m, so it is made first and destroyed last: the directory outlives the monitor.
  testing::RunDirectory dir{testing::RunDirectory::kNoTables};  // where downloads land
  testing::TestMonitor m;
};

// Four good header bytes and the type come first, so the payload starts at index 5: Frame(1, "HI")
// has 7 bytes.
Bytes Frame(uint8_t type, const std::string& payload) {
  Bytes frame = {0x00, 0x00, 0x00, 0x03, type};
  for (char c : payload) frame.push_back(static_cast<uint8_t>(c));
  return frame;
}

// text may have at most 78 characters, since the subtraction is unsigned and would wrap.
std::string Padded(const std::string& text) { return text + std::string(78 - text.size(), ' '); }

std::string UpperLine(const std::string& text) { return Padded(Text(txt::kUpperLineLabel) + text); }

// The column counts from 1 and the string from 0, hence the - 1. Replacing as many characters as
// text has keeps the row at 78 as long as text fits in it.
std::string LowerLine(const std::string& text) {
  char label[80];
  std::snprintf(label, sizeof label, Text(txt::kLowerLineFormat), Text(txt::kLowerLineArgument));
  std::string line = Padded(label);
  return line.replace(kLowerTextColumn - 1, text.size(), text);
}

const std::string kBlank(78, ' ');
// Longer than the 68 characters that a text line shows, with the cut falling just after the '('.
const std::string kHundred =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
    "!#$%&()*+,-./:;<=>?@0123456789012345678901234567";

TEST(FrameDispatcher, ChecksTheHeaderRunsTheTypeAndShowsTheTextLines) {
  // Needed before the table, whose expected rows call Text() before the first Dispatch exists.
  DescrambleTextBlock();
  struct Case {
    const char* what;
    Bytes frame;
    int16_t result;
    // Separates the two ways to get 255: a bad header is refused with the cursor untouched, an
    // unknown type only after the cursor was hidden.
    bool hidden;  // cursor hidden and restored
    std::string row22, row23;
  };
  // Each header row spoils one byte of an otherwise good frame. Payloads with a zero byte are
  // given with their length, because a string made from a plain literal would end at the zero.
  const Case cases[] = {
      // Refused before anything happens.
      {"no payload", {0x00, 0x00, 0x00, 0x03, 0x01}, 255, false, kBlank, kBlank},
      {"header byte 2", {0x00, 0x00, 0x01, 0x03, 0x01, 0x41}, 255, false, kBlank, kBlank},
      {"header byte 0", {0x01, 0x00, 0x00, 0x03, 0x01, 0x41}, 255, false, kBlank, kBlank},
      {"header byte 1", {0x00, 0x80, 0x00, 0x03, 0x01, 0x41}, 255, false, kBlank, kBlank},
      {"header byte 3", {0x00, 0x00, 0x00, 0x02, 0x01, 0x41}, 255, false, kBlank, kBlank},
      {"empty", {}, 255, false, kBlank, kBlank},
      // Text lines.
      {"upper line", Frame(1, "HI"), 1, true, UpperLine("HI"), kBlank},
      {"upper line of 68", Frame(1, kHundred.substr(0, 68)), 1, true,
       UpperLine(kHundred.substr(0, 68)), kBlank},
      {"upper line cut at 68", Frame(1, kHundred), 1, true, UpperLine(kHundred.substr(0, 68)),
       kBlank},
      {"upper line ends at a zero", Frame(1, std::string("abc\0def", 7)), 1, true, UpperLine("abc"),
       kBlank},
      {"lower line of one byte", Frame(6, "x"), 6, true, kBlank, LowerLine("x")},
      {"lower line cut at 68", Frame(6, kHundred), 6, true, kBlank,
       LowerLine(kHundred.substr(0, 68))},
      {"lower line starting with a zero", Frame(6, std::string("\0z", 2)), 6, true, kBlank,
       LowerLine("")},
      // Accepted, nothing shown here.
      {"type 3", Frame(3, "a"), 3, true, kBlank, kBlank},
      {"type 4", Frame(4, "a"), 4, true, kBlank, kBlank},
      {"type 5", Frame(5, "a"), 5, true, kBlank, kBlank},
      {"type 2 without a time stamp", Frame(2, "abc"), 2, true, kBlank, kBlank},
      {"type 8", Frame(8, "abcde"), 8, true, kBlank, kBlank},
      {"type 10", Frame(10, "a"), 10, true, kBlank, kBlank},
      {"type 11", Frame(11, "a"), 11, true, kBlank, kBlank},
      // Not accepted, but the header was good.
      {"type 0", Frame(0, "HI"), 255, true, kBlank, kBlank},
      {"type 7", Frame(7, "HI"), 255, true, kBlank, kBlank},
      {"type 9", Frame(9, "HI"), 255, true, kBlank, kBlank},
      {"type 12", Frame(12, "HI"), 255, true, kBlank, kBlank},
      {"type 255", Frame(255, "HI"), 255, true, kBlank, kBlank},
  };
  for (const Case& c : cases) {
    // A new window for each case, so that no text of the case before is left on the rows.
    Dispatch dispatch;
    EXPECT_EQ(dispatch(c.frame), c.result) << c.what;
    EXPECT_EQ(dispatch.CursorWasHidden(), c.hidden) << c.what;
    EXPECT_EQ(dispatch.Row(22), c.row22) << c.what;
    EXPECT_EQ(dispatch.Row(23), c.row23) << c.what;
    for (int row = 1; row <= 21; ++row) EXPECT_EQ(dispatch.Row(row), kBlank) << c.what;
  }
}

TEST(FrameDispatcher, LengthDecidesNotTheBytesBeyondIt) {
  Dispatch dispatch;
  const Bytes frame = Frame(1, "HIJK");
  EXPECT_EQ(dispatch(frame, 5), 255);  // the payload lies beyond the length
  // Read as unsigned, -1 would be 65535 and pass for a long frame.
  EXPECT_EQ(dispatch(frame, -1), 255);
  EXPECT_EQ(dispatch.Row(22), kBlank);
  // Seven bytes leave two of payload, so "JK" must stay off the screen although it is in the
  // buffer.
  EXPECT_EQ(dispatch(frame, 7), 1);
  EXPECT_EQ(dispatch.Row(22), UpperLine("HI"));
}

TEST(FrameDispatcher, TextLinesOverwriteWithoutClearingAndLeaveNormalColourAtTheirEnd) {
  Dispatch dispatch;
  dispatch(Frame(6, "a long lower text line"));
  dispatch(Frame(1, "a long upper text line"));
  dispatch(Frame(6, "short"));
  // The upper line comes last, so the attribute and cursor position checked at the end are the
  // ones it left.
  dispatch(Frame(1, "up"));
  EXPECT_EQ(dispatch.Row(22), UpperLine("up" + std::string("a long upper text line").substr(2)));
  // "short" covers "a lon" and the rest of the older text stays.
  EXPECT_EQ(dispatch.Row(23), LowerLine("shortg lower text line"));

  const size_t label = std::strlen(Text(txt::kUpperLineLabel));
  // Column 1 is the frame, so the label starts in column 2 and the text follows it directly.
  const int text_column = 2 + static_cast<int>(label);  // screen column of the first character
  const std::string label_colour = "1F", normal_colour = "1A";  // colour scheme
  std::string expected;
  for (size_t i = 0; i < label; ++i) expected += label_colour;
  // Two hex digits for each cell: the label's cells, then the two of "up".
  expected += normal_colour + normal_colour;
  EXPECT_EQ(dispatch.m.Attributes(23, 2, text_column + 1), expected);
  EXPECT_EQ(dispatch.m.Attributes(24, kLowerTextColumn + 1, kLowerTextColumn + 5), "1A1A1A1A1A");
  EXPECT_EQ(dispatch.m.console.Attribute(), 0x1A);
  EXPECT_EQ(dispatch.m.console.WhereY(), kUpperTextRow);
  // Window columns leave out the frame: label, two characters, then the cursor one past them.
  EXPECT_EQ(dispatch.m.console.WhereX(), static_cast<int>(label) + 3);
}

TEST(FrameDispatcher, TelemetryStartsAtTheTopLeftOfTheMainWindow) {
  Dispatch dispatch;
  // Moved away first, so that finding the cursor at 1, 1 proves that the call put it there.
  dispatch.m.console.GoTo(30, 12);
  EXPECT_EQ(dispatch(Frame(2, "abc")), 2);  // too short to show anything that moves it
  EXPECT_EQ(dispatch.m.console.WhereX(), 1);
  EXPECT_EQ(dispatch.m.console.WhereY(), 1);
}

}  // namespace
}  // namespace statmon
