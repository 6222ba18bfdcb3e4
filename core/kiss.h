// KISS framing: the byte format in which every frame reaches the monitor, live from the TNC or
// from a binary capture.
//
//   FEND, command byte (0x00: a data frame for TNC port 0), escaped content, FEND
//
// A content byte 0xC0 travels as FESC TFEND, 0xDB as FESC TFESC, every other byte as itself,
// so escaped content never holds a FEND.
#ifndef CORE_KISS_H_
#define CORE_KISS_H_

#include <cstdint>

namespace statmon {

constexpr uint8_t kFend = 0xC0;
constexpr uint8_t kFesc = 0xDB;
constexpr uint8_t kTfend = 0xDC;
constexpr uint8_t kTfesc = 0xDD;
constexpr uint8_t kDataFrameCommand = 0x00;

// Decodes the first data frame that opens in span[0, count) into destination and returns the
// number of content bytes written (never more than count - 2).
//
// Bytes before the frame are skipped; a FEND opens a frame only when 0x00 follows it. Decoding
// stops at the first FEND that no escape uses up, and nothing after it is read. A span that
// ends before the closing FEND gives what was decoded so far. FESC followed by anything but
// TFESC decodes as 0xC0 (a FEND used up that way does not close the frame); a FESC that is the
// span's last byte decodes as 0xC0 too. 0 when the span holds no frame start or count <= 0.
//
// destination must hold count - 2 bytes; there is no capacity check of its own. A 16-bit
// count holds any span of the 16384-byte raw buffer.
int16_t KissUnframe(uint8_t* destination, const uint8_t* span, int16_t count);

// Room KissFrame needs for count content bytes: both FENDs, the command byte, every byte
// escaped.
constexpr int KissFramedSize(int count) { return 2 * count + 3; }

// Writes content[0, count) as one framed data frame (FEND, 0x00, escaped content, FEND) into
// destination, which holds KissFramedSize(count) bytes, and returns the bytes written. The
// monitor itself never frames; the tools that write captures do.
int KissFrame(uint8_t* destination, const uint8_t* content, int count);

}  // namespace statmon

#endif  // CORE_KISS_H_
