// Decoding a frame: its header, its type, and its payload as plain values for a FrameVisitor,
// one call per frame.
//
// A frame: 00 00 00 03, the type byte, the payload (at least one byte). Types 1 to 6, 8, 10
// and 11 are accepted; 3, 4 and 5 carry nothing to decode.
//   1, 6  the upper and lower text line: the payload is the text
//   2     telemetry: time stamp (little-endian signed 32-bit seconds since 1970 UTC), then
//         pairs of channel number and raw byte. Channels 0 to 59 name calibration records;
//         255 carries the remote end's calibration version; any other number is passed over,
//         and so is an odd last byte
//   8     recorded data: records of time stamp, set number (one byte) and a raw byte for each
//         entry of the recorded-channel list; the last one may be cut short
//   10    calibration download: records of 34 bytes (channel, 15 name bytes, a0 a1 a2 as
//         little-endian singles, 6 unit bytes); a cut last record is passed over
//   11    channel-list download: the set number, then up to 60 channel numbers
#ifndef CORE_FRAME_DECODER_H_
#define CORE_FRAME_DECODER_H_

#include <cstdint>
#include <vector>

#include "core/reading_texts.h"
#include "core/table_set.h"

namespace statmon {

constexpr int kFrameHeaderLength = 4;
constexpr int kFrameTypeOffset = 4;
constexpr int kPayloadOffset = 5;
constexpr int kMinimumFrameLength = 6;
constexpr int16_t kFrameRejected = 255;

enum FrameType : uint8_t {
  kUpperTextFrame = 1,
  kTelemetryFrame = 2,
  kLowerTextFrame = 6,
  kRecordedDataFrame = 8,
  kCalibrationFrame = 10,
  kChannelListFrame = 11,
};

constexpr int kTimeStampSize = 4;
constexpr int kRecordHeaderSize = 5;  // time stamp and set number
constexpr int kCalibrationRecordSize = 34;
constexpr int kNameFieldSize = 15;
constexpr int kUnitFieldSize = 6;

// Whether frame[0, length) has a whole header: 6 bytes or more, starting 00 00 00 03.
inline bool FrameHeaderIsValid(const uint8_t* frame, int16_t length) {
  return length >= kMinimumFrameLength && frame[0] == 0x00 && frame[1] == 0x00 &&
         frame[2] == 0x00 && frame[3] == 0x03;
}

// Types 1 to 6, 8, 10 and 11; of them, all but 3, 4 and 5 carry something to decode.
constexpr bool FrameTypeAccepted(uint8_t type) {
  return (type >= 1 && type <= 6) || type == kRecordedDataFrame || type == kCalibrationFrame ||
         type == kChannelListFrame;
}
constexpr bool FrameTypeCarriesData(uint8_t type) {
  return FrameTypeAccepted(type) && (type < 3 || type > 5);
}

// A channel and raw byte of a frame, in payload order: a defined channel 0 to 59 with its
// texts (value, limit state, fields), or the version pair (channel kVersionChannel, raw the
// version the station sent, text nullptr).
struct Reading {
  uint8_t channel;
  uint8_t raw;
  ReadingText* text;
};

enum class TextLine : uint8_t { kUpper, kLower };

// One record of recorded data: its readings of the listed channels that are defined, in list
// order, as far as the record goes.
struct RecordedRecord {
  int32_t seconds;
  int set;
  const Reading* readings;
  int count;
};

// The records of a recorded-data payload, decoded one at a time as they are asked for.
class RecordedRecords {
 public:
  // Decodes the next record into *record (its readings valid until the next call); false
  // when no record with a whole time stamp and set number is left.
  bool Next(RecordedRecord* record);

 private:
  friend class FrameDecoder;
  RecordedRecords(const TableSet& tables, ReadingTexts& texts, ValueStyle style,
                  const uint8_t* payload, int16_t length)
      : tables_(tables), texts_(texts), style_(style), payload_(payload), length_(length) {}
  const TableSet& tables_;
  ReadingTexts& texts_;
  ValueStyle style_;
  const uint8_t* payload_;
  int length_;
  int at_ = 0;
  Reading readings_[kRecordedListSize];
};

// One record of a calibration download, decoded; the bytes of its fields as they came.
struct EquationRecord {
  int channel;  // the first byte, signed
  const uint8_t* name;  // kNameFieldSize bytes
  float a0, a1, a2;
  const uint8_t* unit;  // kUnitFieldSize bytes
};

// The whole 34-byte records of a calibration download.
class EquationRecords {
 public:
  EquationRecords(const uint8_t* payload, int16_t length)
      : payload_(payload), count_(length / kCalibrationRecordSize) {}
  int Count() const { return count_; }
  const uint8_t* Bytes(int i) const { return payload_ + i * kCalibrationRecordSize; }
  EquationRecord Record(int i) const;

 private:
  const uint8_t* payload_;
  int count_;
};

// What a program does with each decoded frame. The decoder never shows, writes or waits: the
// visitor decides.
class FrameVisitor {
 public:
  virtual ~FrameVisitor() = default;
  // The text line's whole payload (at least one byte); text is writable one byte past length.
  virtual void Bulletin(TextLine line, uint8_t* text, int16_t length) = 0;
  // A telemetry frame with a whole time stamp: its readings in payload order.
  virtual void Telemetry(int32_t seconds, const Reading* readings, int count) = 0;
  virtual void Recorded(RecordedRecords& records) = 0;
  // A calibration download with at least one whole record.
  virtual void Equations(const EquationRecords& records) = 0;
  // A channel-list download: the set number and the first (up to 60) channel numbers.
  virtual void ChannelList(int set, const uint8_t* channels, int count) = 0;
};

// Decodes frames against the tables in force, with the texts of the readings kept in texts.
class FrameDecoder {
 public:
  FrameDecoder(const TableSet& tables, ReadingTexts& texts);

  // Between the fields of the texts made from now on (the dump and recorded fields).
  void set_separator(char separator) { separator_ = separator; }

  // The frame type for the accepted types, after the visitor's call for it; kFrameRejected
  // (and no call) for a frame whose header is not whole, or of any other type.
  int16_t Decode(uint8_t* frame, int16_t length, FrameVisitor& visitor);
  // The payload of a frame of type with a whole header, as Decode hands it on.
  void DecodePayload(uint8_t type, uint8_t* payload, int16_t length, FrameVisitor& visitor);

 private:
  void DecodeTelemetry(const uint8_t* payload, int16_t length, FrameVisitor& visitor);
  ValueStyle Style() const { return ValueStyle{separator_, tables_.blink_margin}; }

  const TableSet& tables_;
  ReadingTexts& texts_;
  char separator_ = ',';
  std::vector<Reading> readings_;
};

}  // namespace statmon

#endif  // CORE_FRAME_DECODER_H_
