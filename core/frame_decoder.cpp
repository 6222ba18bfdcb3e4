/*
 * Turns a received frame into at most one call on a FrameVisitor. The header and type are checked
 * first, then the payload is handed on by type. Telemetry is decoded whole into a buffer that the
 * next telemetry frame overwrites, while recorded data and calibration records are decoded one at
 * a time as the visitor asks for them. Text lines, names, units and channel lists are passed as
 * pointers into the caller's frame, so they last only as long as that buffer.
 */
#include "core/frame_decoder.h"

#include <bit>
#include <cstdint>

#include "core/time_text.h"

namespace statmon {

namespace {

constexpr int kSetOffset = 4;
constexpr int kNameOffset = 1;
constexpr int kCoefficientOffset = 16;
constexpr int kUnitOffset = 28;
// Room for every pair that a frame of the longest length can hold.
constexpr size_t kMostReadings = INT16_MAX / 2 + 1;

// Builds the bits from the highest byte down, so the host's byte order does not matter: 00 00 C0
// 3F gives 0x3FC00000, which is 1.5.
float LittleEndianFloat(const uint8_t* bytes) {
  uint32_t bits = 0;
  for (int i = 3; i >= 0; --i) bits = bits << 8 | bytes[i];
  return std::bit_cast<float>(bits);
}

}  // namespace

bool RecordedRecords::Next(RecordedRecord* record) {
  if (length_ - at_ < kRecordHeaderSize) return false;
  const uint8_t* bytes = payload_ + at_;
  const int size = length_ - at_;
  record->seconds = ReadTimeStamp(bytes);
  record->set = bytes[kSetOffset];
  int count = 0;
  int used = kRecordHeaderSize;
  // Every entry of the list takes its byte, whether its channel is defined or not.
  for (int entry = 0; entry < tables_.list_count && used < size; ++entry, ++used) {
    const int channel = tables_.recorded_channels[entry];
    if (channel >= kChannelCount || !IsDefined(tables_.cal_table[channel])) continue;
    const uint8_t raw = bytes[used];
    readings_[count++] = Reading{static_cast<uint8_t>(channel), raw,
                                 &texts_.Of(tables_.cal_table[channel], channel, raw, style_)};
  }
  // At least the five header bytes are consumed, so repeated calls come to an end. With three list
  // entries a whole record takes 8 bytes.
  at_ += used;
  record->readings = readings_;
  record->count = count;
  return true;
}

EquationRecord EquationRecords::Record(int i) const {
  const uint8_t* bytes = Bytes(i);
  return EquationRecord{static_cast<int8_t>(bytes[0]),
                        bytes + kNameOffset,
                        LittleEndianFloat(bytes + kCoefficientOffset),
                        LittleEndianFloat(bytes + kCoefficientOffset + 4),
                        LittleEndianFloat(bytes + kCoefficientOffset + 8),
                        bytes + kUnitOffset};
}

FrameDecoder::FrameDecoder(const TableSet& tables, ReadingTexts& texts)
    : tables_(tables), texts_(texts), readings_(kMostReadings) {}

int16_t FrameDecoder::Decode(uint8_t* frame, int16_t length, FrameVisitor& visitor) {
  if (!FrameHeaderIsValid(frame, length)) return kFrameRejected;
  const uint8_t type = frame[kFrameTypeOffset];
  if (!FrameTypeAccepted(type)) return kFrameRejected;
  // The header check has ensured six bytes or more, so at least one is left here. The type is
  // returned even when the payload proves too short for a visitor call.
  DecodePayload(type, frame + kPayloadOffset, static_cast<int16_t>(length - kPayloadOffset),
                visitor);
  return type;
}

void FrameDecoder::DecodePayload(uint8_t type, uint8_t* payload, int16_t length,
                                 FrameVisitor& visitor) {
  switch (type) {
    case kUpperTextFrame:
      visitor.Bulletin(TextLine::kUpper, payload, length);
      return;
    case kLowerTextFrame:
      visitor.Bulletin(TextLine::kLower, payload, length);
      return;
    case kTelemetryFrame:
      DecodeTelemetry(payload, length, visitor);
      return;
    case kRecordedDataFrame: {
      // Lives on the stack for this call only, so the visitor must read the records before it
      // returns.
      RecordedRecords records(tables_, texts_, Style(), payload, length);
      visitor.Recorded(records);
      return;
    }
    case kCalibrationFrame:
      if (length >= kCalibrationRecordSize) visitor.Equations(EquationRecords(payload, length));
      return;
    case kChannelListFrame:
      if (length >= 1) {
        const int count = length - 1 < kRecordedListSize ? length - 1 : kRecordedListSize;
        visitor.ChannelList(payload[0], payload + 1, count);
      }
      return;
    default:
      return;
  }
}

void FrameDecoder::DecodeTelemetry(const uint8_t* payload, int16_t length, FrameVisitor& visitor) {
  if (length < kTimeStampSize) return;
  const ValueStyle style = Style();
  // The loop needs no bound check: even a payload of 32767 bytes holds 16381 pairs after its time
  // stamp, and there are 16384 places.
  Reading* readings = readings_.data();
  int count = 0;
  for (int i = kTimeStampSize; i + 1 < length; i += 2) {
    const uint8_t channel = payload[i];
    const uint8_t raw = payload[i + 1];
    if (channel == kVersionChannel) {
      readings[count++] = Reading{channel, raw, nullptr};
    } else if (channel < kChannelCount && IsDefined(tables_.cal_table[channel])) {
      readings[count++] =
          Reading{channel, raw, &texts_.Of(tables_.cal_table[channel], channel, raw, style)};
    }
  }
  visitor.Telemetry(ReadTimeStamp(payload), readings, count);
}

}  // namespace statmon
