/*
 * Checks the KISS decoder against hand-written byte spans, and the encoder both against exact
 * bytes and by decoding what it wrote. Decoder calls go through the Unframe helpers, which also
 * verify that the input stays unchanged and that nothing is written beyond the returned length. A
 * test therefore compares only content, while the memory checks run with every call. The round
 * trip at the end joins both directions over pseudo-random content.
 */
#include "core/kiss.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace statmon {
namespace {

using Bytes = std::vector<uint8_t>;

// Unframes span (held in a buffer of exactly its size, so that a read past it is caught by
// the address sanitizer) into a destination guarded by a marker byte.
Bytes Unframe(const Bytes& span, int count) {
  Bytes raw(span);
  // One byte longer than the span, so at least one marker is left to check even if the result were
  // as long as the span.
  Bytes out(span.size() + 1, 0xEE);
  const int16_t n =
      KissUnframe(out.data(), raw.empty() ? nullptr : raw.data(), static_cast<int16_t>(count));
  EXPECT_GE(n, 0);
  EXPECT_EQ(raw, span) << "the span is only read";
  for (size_t i = static_cast<size_t>(n); i < out.size(); ++i)
    EXPECT_EQ(out[i], 0xEE) << "written past the result at " << i;
  out.resize(static_cast<size_t>(n));
  return out;
}

Bytes Unframe(const Bytes& span) { return Unframe(span, static_cast<int>(span.size())); }

TEST(KissUnframe, DecodesTheFirstDataFrameOfASpan) {
  struct Case {
    const char* what;
    Bytes span;
    Bytes content;
  };
  // In "FESC uses up a FEND" the first FEND found is at index 4, but the FESC at index 3 consumes
  // it; decoding resumes at index 5 and closes at index 6, giving 41 C0 42.
  const Case cases[] = {
      // Escapes.
      {"both escapes",
       {0xC0, 0x00, 0x41, 0xDB, 0xDC, 0x42, 0xDB, 0xDD, 0xC0},
       {0x41, 0xC0, 0x42, 0xDB}},
      {"FESC and another byte gives C0",
       {0xC0, 0x00, 0x41, 0xDB, 0x43, 0x42, 0xC0},
       {0x41, 0xC0, 0x42}},
      {"FESC uses up a FEND", {0xC0, 0x00, 0x41, 0xDB, 0xC0, 0x42, 0xC0}, {0x41, 0xC0, 0x42}},
      {"FESC FEND then the frame closes", {0xC0, 0x00, 0xDB, 0xC0, 0xC0, 0x43}, {0xC0}},
      {"TFEND and TFESC alone are content", {0xC0, 0x00, 0xDC, 0xDD, 0xC0}, {0xDC, 0xDD}},
      {"FESC as the last byte", {0xC0, 0x00, 0x41, 0xDB}, {0x41, 0xC0}},
      // Where the frame opens.
      {"doubled FEND", {0xC0, 0xC0, 0x00, 0x41, 0xC0}, {0x41}},
      {"leading bytes skipped, first frame only",
       {0x55, 0x66, 0xC0, 0x00, 0x41, 0xC0, 0x00, 0x42, 0xC0},
       {0x41}},
      {"closing FEND of a non-data frame opens the next",
       {0xC0, 0x01, 0x41, 0xC0, 0x00, 0x42, 0xC0},
       {0x42}},
      {"non-data frame passed over to a later pair",
       {0xC0, 0xFF, 0x00, 0xC0, 0x01, 0xC0, 0x00, 0x43, 0xC0},
       {0x43}},
      {"zero byte without a FEND opens nothing", {0x00, 0x41, 0xC0}, {}},
      // How it ends.
      {"no closing FEND", {0xC0, 0x00, 0x41, 0x42}, {0x41, 0x42}},
      {"empty frame", {0xC0, 0x00, 0xC0}, {}},
      {"bytes after the close are not decoded", {0xC0, 0x00, 0x41, 0xC0, 0x42, 0xDB}, {0x41}},
      {"command byte not zero", {0xC0, 0x01, 0x41, 0xC0}, {}},
      {"FEND as the last byte", {0x41, 0xC0}, {}},
      {"FEND 00 as the last two bytes", {0x41, 0xC0, 0x00}, {}},
      {"no FEND at all", {0x00, 0x41, 0xDB, 0xDC}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Unframe(c.span), c.content) << c.what;
}

TEST(KissUnframe, LooksOnlyAtTheCountedBytes) {
  const Bytes span = {0xC0, 0x00, 0x41, 0x42, 0xC0};
  struct Case {
    int count;
    Bytes content;
  };
  // Count 4 cuts off the closing FEND and still yields both content bytes; count 2 leaves an
  // opened frame without content, and count 1 a FEND with no command byte.
  const Case cases[] = {{5, {0x41, 0x42}}, {4, {0x41, 0x42}}, {3, {0x41}}, {2, {}},
                        {1, {}},           {0, {}},           {-1, {}},    {-32768, {}}};
  for (const Case& c : cases) EXPECT_EQ(Unframe(span, c.count), c.content) << c.count;
}

TEST(KissUnframe, AFullRawBufferOfContentFitsTheDecodedBuffer) {
  // 16384 bytes with no closing FEND: the longest span a caller hands over.
  Bytes span(16384, 0x41);
  span[0] = 0xC0;
  span[1] = 0x00;
  EXPECT_EQ(Unframe(span).size(), 16382u);
  span[16383] = 0xDB;  // an escape as the last byte still gives one byte
  EXPECT_EQ(Unframe(span).back(), 0xC0);
}

TEST(KissFrame, EscapesEverySpecialByteAndKeepsTheRest) {
  const Bytes content = {0xC0, 0xDB, 0x41, 0xDC, 0xDD, 0x00};
  // Six content bytes reserve 2 * 6 + 3 = 15 bytes; only two need escaping, so 11 are used and the
  // resize drops the rest.
  Bytes framed(KissFramedSize(static_cast<int>(content.size())));
  const int n = KissFrame(framed.data(), content.data(), static_cast<int>(content.size()));
  framed.resize(static_cast<size_t>(n));
  EXPECT_EQ(framed, (Bytes{0xC0, 0x00, 0xDB, 0xDC, 0xDB, 0xDD, 0x41, 0xDC, 0xDD, 0x00, 0xC0}));

  Bytes empty(KissFramedSize(0));
  EXPECT_EQ(KissFrame(empty.data(), nullptr, 0), 3);
  EXPECT_EQ(empty, (Bytes{0xC0, 0x00, 0xC0}));
}

TEST(KissFrame, UnframingAFramedFrameGivesItsContentBack) {
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    Bytes content(random() % 300);
    // About a quarter of the bytes are drawn from 0xC0 to 0xDF, which covers FEND, FESC, TFEND and
    // TFESC; uniform bytes would seldom put them side by side.
    for (uint8_t& byte : content)
      byte = static_cast<uint8_t>(random() % 4 == 0 ? 0xC0 + random() % 32 : random());
    Bytes framed(KissFramedSize(static_cast<int>(content.size())));
    framed.resize(static_cast<size_t>(
        KissFrame(framed.data(), content.data(), static_cast<int>(content.size()))));
    // The 0xDB lands directly before the opening FEND: outside a frame it escapes nothing, so that
    // FEND must still open one.
    framed.insert(framed.begin(), {0x55, 0x00, 0xDB});  // bytes before the frame
    framed.push_back(0x77);
    EXPECT_EQ(Unframe(framed), content) << round;
  }
}

}  // namespace
}  // namespace statmon
