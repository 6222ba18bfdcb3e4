/*
 * Checks where a capture is cut, how its pieces are replayed, and that station frames unframe to
 * the content they were built from. The capture tests use hand-written bytes, with 0xC0 as the
 * FEND; the station test runs a second generator in step with the source.
 */
#include "tools/tnc_frames.h"

#include <gtest/gtest.h>

#include <set>

#include "core/kiss.h"

namespace tncsim {
namespace {

TEST(SplitAtFrameEnds, CutsJustAfterEachClosingFend) {
  struct Case {
    const char* what;
    Bytes capture;
    std::vector<size_t> ends;
  };
  // Each end is the index just past a piece's last byte. Where two frames share a FEND, the one at
  // index 3 closes the first and opens the second, giving ends 4 and 7; the second piece then
  // starts without a FEND of its own.
  const Case cases[] = {
      {"empty", {}, {}},
      {"one frame", {0xC0, 0x00, 0x41, 0xC0}, {4}},
      {"two frames", {0xC0, 0x00, 0x41, 0xC0, 0xC0, 0x00, 0x42, 0xC0}, {4, 8}},
      {"replies in front go with the first", {'c', 'm', 'd', ':', 0xC0, 0x00, 0x41, 0xC0}, {8}},
      {"doubled FEND in front", {0xC0, 0xC0, 0x00, 0x41, 0xC0}, {5}},
      {"two frames sharing a FEND", {0xC0, 0x00, 0x41, 0xC0, 0x00, 0x42, 0xC0}, {4, 7}},
      {"escapes are content", {0xC0, 0x00, 0xDB, 0xDC, 0xC0}, {5}},
      {"no closing FEND", {0xC0, 0x00, 0x41}, {3}},
      {"bytes after the last frame", {0xC0, 0x00, 0x41, 0xC0, 0x7A}, {4, 5}},
      {"a FEND after the last frame", {0xC0, 0x00, 0x41, 0xC0, 0xC0}, {4, 5}},
      {"no FEND at all", {0x41, 0x42}, {2}},
      {"FENDs only", {0xC0, 0xC0}, {2}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitAtFrameEnds(c.capture), c.ends) << c.what;
}

TEST(CaptureSource, SendsTheCaptureInItsFramesThenNothingUntilRestarted) {
  const Bytes capture = {'x', 0xC0, 0x00, 0x41, 0xC0, 0xC0, 0x00, 0x42, 0xC0, 0x7A};
  CaptureSource source(capture);
  const std::vector<Bytes> expected = {
      {'x', 0xC0, 0x00, 0x41, 0xC0}, {0xC0, 0x00, 0x42, 0xC0}, {0x7A}};
  // The second round passes only if Restart goes back to the first piece.
  for (int round = 0; round < 2; ++round) {
    for (const Bytes& piece : expected) {
      Bytes framed;
      ASSERT_TRUE(source.Next(0, &framed)) << round;
      EXPECT_EQ(framed, piece) << round;
    }
    Bytes framed = {1, 2, 3};
    EXPECT_FALSE(source.Next(0, &framed)) << round;
    source.Restart();
  }
}

TEST(CaptureSource, AnEmptyCaptureHasNoFrames) {
  CaptureSource source({});
  Bytes framed;
  EXPECT_FALSE(source.Next(0, &framed));
}

TEST(StationSource, FramesEveryTypeAsTheMonitorUnframesIt) {
  StationSource source;
  station::StationFrames station;  // the same stream, unframed
  constexpr int64_t kNow = 1700000000;
  std::set<int> types;
  for (int i = 0; i < 24; ++i) {
    Bytes framed;
    ASSERT_TRUE(source.Next(kNow + i, &framed));
    // The second generator must get the same times and as many calls as the source for the
    // contents to be comparable.
    const Bytes content = station.NextFrameContent(kNow + i);
    ASSERT_GE(framed.size(), 3u);
    EXPECT_EQ(framed.front(), 0xC0) << i;
    EXPECT_EQ(framed[1], 0x00) << i;
    EXPECT_EQ(framed.back(), 0xC0) << i;
    // A FEND inside would end the frame early for a receiver.
    for (size_t k = 1; k + 1 < framed.size(); ++k) ASSERT_NE(framed[k], 0xC0) << i << " at " << k;
    Bytes unframed(framed.size());
    unframed.resize(static_cast<size_t>(
        statmon::KissUnframe(unframed.data(), framed.data(), static_cast<int16_t>(framed.size()))));
    EXPECT_EQ(unframed, content) << i;
    types.insert(content[4]);
  }
  // Over the 24 frames, the content byte at index 4 must take each of these six values and no
  // other.
  EXPECT_EQ(types, (std::set<int>{1, 2, 6, 8, 10, 11}));
}

}  // namespace
}  // namespace tncsim
