#include "core/piece_cutter.h"

#include <gtest/gtest.h>

#include <vector>

namespace statmon {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Cut {
  std::vector<Bytes> pieces;
  int gathered;
};

Cut CutOf(const Bytes& stream) {
  Bytes raw(kRawBufferSize);
  PieceCutter cutter(raw.data());
  Cut cut;
  for (const uint8_t byte : stream) {
    const int length = cutter.Take(byte);
    if (length > 0) cut.pieces.emplace_back(raw.begin(), raw.begin() + length);
  }
  cut.gathered = cutter.gathered();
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
  const Bytes long_body(kRawBufferSize - 2, 'x');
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
  EXPECT_EQ(cutter.BeforeFrame(), 0);
  // The cut-off frame's rest opens the next piece.
  for (const uint8_t byte : Bytes{0x41, 0xC0, 0x00, 0x42}) EXPECT_EQ(cutter.Take(byte), 0);
  EXPECT_EQ(cutter.BeforeFrame(), 1);
  ASSERT_EQ(cutter.Take(0xC0), 5);
  EXPECT_EQ(Bytes(raw.begin(), raw.begin() + 5), (Bytes{0x41, 0xC0, 0x00, 0x42, 0xC0}));
}

}  // namespace
}  // namespace statmon
