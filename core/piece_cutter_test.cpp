/*
 * Feeds byte streams to the cutter one byte at a time and checks the pieces that come out, the
 * bytes left gathered and whether a frame is still open. The table-driven tests go through CutOf,
 * which runs a whole stream through a new cutter. Two tests drive a cutter by hand instead,
 * because they restart it in mid-stream. The overlong streams are sized from kRawBufferSize, so
 * they follow it when it changes.
 */
#include "core/piece_cutter.h"

#include <gtest/gtest.h>

#include <vector>

namespace statmon {
namespace {

using Bytes = std::vector<uint8_t>;

// The left operand is taken by value and extended, so the streams that several cases share stay as
// they are.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Cut {
  std::vector<Bytes> pieces;
  int gathered;
  bool inside_frame = false;
};

enum class Start { kAfresh, kInsideFrame };

Cut CutOf(const Bytes& stream, Start start = Start::kAfresh) {
  Bytes raw(kRawBufferSize);
  PieceCutter cutter(raw.data());
  if (start == Start::kInsideFrame) cutter.StartInsideFrame();
  Cut cut;
  for (const uint8_t byte : stream) {
    const int length = cutter.Take(byte);
    // The piece is copied out at once, since the next Take writes over raw from its start.
    if (length > 0) cut.pieces.emplace_back(raw.begin(), raw.begin() + length);
  }
  cut.gathered = cutter.gathered();
  cut.inside_frame = cutter.InsideFrame();
  return cut;
}

TEST(PieceCutter, EachPieceEndsAtTheSecondFendCountedInIt) {
  struct Case {
    const char* what;
    Bytes stream;
    std::vector<Bytes> pieces;
    int gathered;
  };
  const Bytes frame = {0xC0, 0x00, 0x41, 0xC0};
  // With the 0xC0 0x00 before it this body fills the buffer exactly, so its last 'x' starts the
  // skip. The further 'x' and the 0xC0 after it are then left out, and the next frame starts with
  // nothing gathered.
  const Bytes long_body(kRawBufferSize - 2, 'x');
  // The longest piece has 2 + (kRawBufferSize - 3) + 1 bytes, a full buffer: Take looks for the
  // second FEND before it looks at the fill, so the piece comes out whole. In the case with the
  // FEND in the last place, that FEND moves to raw[0], and the three bytes after it make a piece
  // of 4.
  const Case cases[] = {
      {"one frame", frame, {frame}, 0},
      {"a doubled FEND counts once", Bytes{0xC0} + frame, {frame}, 0},
      {"bytes before the first FEND belong to the piece", Bytes{'O', 'K'} + frame,
       {Bytes{'O', 'K'} + frame}, 0},
      {"an empty data frame", {0xC0, 0x00, 0xC0}, {{0xC0, 0x00, 0xC0}}, 0},
      // The closing FEND is the piece's: the next piece runs to the FEND after the next.
      {"two frames sharing a FEND",
       {0xC0, 0x00, 0x61, 0xC0, 0x00, 0x62, 0xC0, 0xC0, 0x00, 0x63, 0xC0},
       {{0xC0, 0x00, 0x61, 0xC0}, {0x00, 0x62, 0xC0, 0xC0}},
       3},
      {"a piece not yet ended", {0xC0, 0x00, 0x41}, {}, 3},
      // A piece that fills the buffer without its second FEND.
      {"an open frame is skipped through its closing FEND",
       Bytes{0xC0, 0x00} + long_body + Bytes{'x', 0xC0} + frame, {frame}, 0},
      {"a FEND in the last place opens the next frame",
       Bytes(kRawBufferSize - 1, 'j') + Bytes{0xC0, 0x00, 0x41, 0xC0},
       {frame}, 0},
      {"bytes without a FEND are dropped", Bytes(kRawBufferSize, 'j') + frame, {frame}, 0},
      {"the longest piece is kept whole", Bytes{0xC0, 0x00} + Bytes(kRawBufferSize - 3, 'y') +
       Bytes{0xC0}, {Bytes{0xC0, 0x00} + Bytes(kRawBufferSize - 3, 'y') + Bytes{0xC0}}, 0},
  };
  for (const Case& c : cases) {
    const Cut cut = CutOf(c.stream);
    EXPECT_EQ(cut.pieces, c.pieces) << c.what;
    // Compared as well as the pieces, because a stray byte left gathered would otherwise show only
    // in a later piece.
    EXPECT_EQ(cut.gathered, c.gathered) << c.what;
  }
}

TEST(PieceCutter, StartingAfreshJoinsNothingGatheredBeforeToWhatFollows) {
  Bytes raw(kRawBufferSize);
  PieceCutter cutter(raw.data());
  for (const uint8_t byte : Bytes{'O', 'K', 0xC0, 0x00}) EXPECT_EQ(cutter.Take(byte), 0);
  EXPECT_EQ(cutter.gathered(), 4);
  EXPECT_EQ(cutter.BeforeFrame(), 2);
  cutter.StartAfresh();
  EXPECT_EQ(cutter.gathered(), 0);
  // The old 0xC0 still lies at raw[2], but the search covers only the gathered bytes, now none.
  EXPECT_EQ(cutter.BeforeFrame(), 0);
  // The cut-off frame's rest opens the next piece.
  for (const uint8_t byte : Bytes{0x41, 0xC0, 0x00, 0x42}) EXPECT_EQ(cutter.Take(byte), 0);
  EXPECT_EQ(cutter.BeforeFrame(), 1);
  // The 0xC0 at index 1 was the first FEND since the restart and this is the second. Had the
  // earlier count of 1 survived, that first one would already have been taken as the second.
  ASSERT_EQ(cutter.Take(0xC0), 5);
  EXPECT_EQ(Bytes(raw.begin(), raw.begin() + 5), (Bytes{0x41, 0xC0, 0x00, 0x42, 0xC0}));
}

TEST(PieceCutter, KnowsWhetherAFrameIsOpen) {
  struct Case {
    const char* what;
    Bytes stream;
    bool inside_frame;
  };
  // In the overlong cases the buffer is full after the 0xC0 and kRawBufferSize - 1 of the 'x'
  // bytes, and the last 'x' is already skipped. The FEND count is back at 0 by then, so the frame
  // counts as open through the skip alone.
  const Case cases[] = {
      {"nothing yet", {}, false},
      {"bytes before a frame", {'O', 'K'}, false},
      {"an opening FEND alone", {0xC0}, true},
      {"half a frame", {'O', 'K', 0xC0, 0x00, 0x41}, true},
      {"a whole frame", {0xC0, 0x00, 0x41, 0xC0}, false},
      {"an overlong frame being skipped", Bytes{0xC0} + Bytes(kRawBufferSize, 'x'), true},
      {"an overlong frame skipped through its end",
       Bytes{0xC0} + Bytes(kRawBufferSize, 'x') + Bytes{0xC0}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(CutOf(c.stream).inside_frame, c.inside_frame) << c.what;
}

// Where an earlier reception stopped inside a frame, the next one starts inside it: the rest
// of that frame, if it comes, is left out, and the frames after it come whole.
TEST(PieceCutter, StartingInsideAFrameLeavesItsRestOutAndKeepsTheFendAfterIt) {
  struct Case {
    const char* what;
    Bytes stream;
    std::vector<Bytes> pieces;
    int gathered;
    bool inside_frame;
  };
  const Bytes frame = {0xC0, 0x00, 0x43, 0xC0};
  const Bytes rest = {0x41, 0x42, 0xC0};  // the cut frame's last bytes and its closing FEND
  // The kept FEND counts as gathered, which is the 1 after the rest alone. Each extra FEND after
  // it brings the piece back to one byte until a 0x00 comes. Skipped bytes are not stored, so a
  // rest longer than the buffer cannot fill it.
  const Case cases[] = {
      {"the rest, then the next frame", rest + frame, {frame}, 0, false},
      // The first FEND is the next frame's opening one.
      {"the rest lost", frame, {frame}, 0, false},
      {"the rest lost, the next frame after a doubled FEND", Bytes{0xC0} + frame, {frame}, 0,
       false},
      {"the rest, then FENDs doubled and tripled", rest + Bytes{0xC0, 0xC0} + frame + frame,
       {frame, frame}, 0, false},
      {"the rest alone", rest, {}, 1, true},
      {"the rest not yet ended", {0x41, 0x42}, {}, 0, true},
      {"the rest, then half a frame", rest + Bytes{0xC0, 0x00}, {}, 2, true},
      {"a rest longer than any piece", Bytes(kRawBufferSize + 10, 'x') + Bytes{0xC0} + frame,
       {frame}, 0, false},
  };
  for (const Case& c : cases) {
    const Cut cut = CutOf(c.stream, Start::kInsideFrame);
    EXPECT_EQ(cut.pieces, c.pieces) << c.what;
    EXPECT_EQ(cut.gathered, c.gathered) << c.what;
    EXPECT_EQ(cut.inside_frame, c.inside_frame) << c.what;
  }
}

TEST(PieceCutter, StartingAfreshEndsTheLeavingOutOfARest) {
  Bytes raw(kRawBufferSize);
  PieceCutter cutter(raw.data());
  cutter.StartInsideFrame();
  EXPECT_TRUE(cutter.InsideFrame());
  cutter.StartAfresh();
  EXPECT_FALSE(cutter.InsideFrame());
  // The bytes before the FEND stand in front of the frame again, kept.
  for (const uint8_t byte : Bytes{'O', 'K', 0xC0, 0x00}) EXPECT_EQ(cutter.Take(byte), 0);
  // Were the leaving out still on, 'O' and 'K' would be gone and this piece would be 3 bytes long,
  // 0xC0 0x00 0xC0.
  ASSERT_EQ(cutter.Take(0xC0), 5);
  EXPECT_EQ(Bytes(raw.begin(), raw.begin() + 5), (Bytes{'O', 'K', 0xC0, 0x00, 0xC0}));
}

}  // namespace
}  // namespace statmon
