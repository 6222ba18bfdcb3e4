#include "statfeed/capture_decoder.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/frame_decoder.h"
#include "core/reading_texts.h"
#include "core/table_files.h"
#include "statfeed/program.h"

namespace statfeed {

namespace {

constexpr int64_t kNanosecondsASecond = 1000000000;

// The defined channels of the tables in force, as the sinks are told them.
class ChannelsInForce {
 public:
  void Make(const statmon::TableSet& tables) {
    count_ = 0;
    for (int number = 0; number < statmon::kChannelCount; ++number) {
      const statmon::ChannelCal& cal = tables.cal_table[number];
      by_number_[number] = nullptr;
      if (!statmon::IsDefined(cal)) continue;
      Channel& channel = defined_[count_++];
      channel = Channel{};
      channel.number = static_cast<uint8_t>(number);
      channel.name_length = static_cast<uint8_t>(strnlen(cal.name, kChannelNameLength));
      std::memcpy(channel.name, cal.name, channel.name_length);
      channel.unit = static_cast<uint8_t>(cal.unit);
      channel.step = std::fabs(cal.a1);
      channel.low_limit = cal.low_limit;
      channel.high_limit = cal.high_limit;
      by_number_[number] = &channel;
    }
  }
  const Channel* defined() const { return defined_; }
  int count() const { return count_; }
  const Channel* Of(int number) const {
    return number < statmon::kChannelCount ? by_number_[number] : nullptr;
  }

 private:
  Channel defined_[statmon::kChannelCount];
  int count_ = 0;
  const Channel* by_number_[statmon::kChannelCount] = {};
};

// Why frame is bad input before any decoding; false when it is not.
bool Refused(const uint8_t* frame, int length, const statmon::TableSet& tables, std::string* why) {
  if (length < statmon::kMinimumFrameLength) {
    *why = "a frame of " + std::to_string(length) + " bytes, too short for a header and a type";
    return true;
  }
  if (!statmon::FrameHeaderIsValid(frame, static_cast<int16_t>(length))) {
    *why = "no frame header (00 00 00 03)";
    return true;
  }
  const int payload = length - statmon::kPayloadOffset;
  switch (frame[statmon::kFrameTypeOffset]) {
    case statmon::kTelemetryFrame:
      if (payload < statmon::kTimeStampSize) {
        *why = "telemetry without a whole time stamp";
        return true;
      }
      if ((payload - statmon::kTimeStampSize) % 2 != 0) {
        *why = "telemetry with a byte left over after its pairs";
        return true;
      }
      return false;
    case statmon::kRecordedDataFrame:
      if (payload % (statmon::kRecordHeaderSize + tables.list_count) != 0) {
        *why = "recorded data whose last record is cut";
        return true;
      }
      return false;
    default:
      return false;
  }
}

class Decoder : public FrameDecoder, private statmon::FrameVisitor {
 public:
  explicit Decoder(const RunTables& tables) : tables_(tables), decoder_(tables_.set(), texts_) {
    readings_.reserve(256);
  }

  int Begin(PointSink& sinks) override {
    channels_.Make(tables_.set());
    return sinks.TablesChanged(channels_.defined(), channels_.count());
  }

  Outcome Frame(uint8_t* frame, int length, SourcePosition at, PointSink& sinks,
                std::string* why) override {
    if (Refused(frame, length, tables_.set(), why)) return Outcome::kRejected;
    sinks_ = &sinks;
    at_ = at;
    failed_ = false;
    if (decoder_.Decode(frame, static_cast<int16_t>(length), *this) == statmon::kFrameRejected) {
      *why = "frame type " + std::to_string(frame[statmon::kFrameTypeOffset]) +
             ", which the station does not send";
      return Outcome::kRejected;
    }
    return failed_ ? Outcome::kSinkFailed : Outcome::kTaken;
  }

  // At the position of the capture's last frame, through the sinks that frame went to.
  int End(PointSink&) override {
    failed_ = false;
    const int64_t count = static_cast<int64_t>(pending_.size());
    for (int64_t i = 0; i < count; ++i) {
      const PendingBulletin& bulletin = pending_[static_cast<size_t>(i)];
      Status(sinks_->Bulletin(bulletin.line, bulletin.text, i + 1, at_));
    }
    pending_.clear();
    return failed_ ? -1 : 0;
  }

 private:
  struct PendingBulletin {
    TextLine line;
    std::string text;
  };

  void Status(int status) {
    if (status != 0) failed_ = true;
  }

  // The readings of defined channels, as the sinks take them, into readings_.
  int Convert(const statmon::Reading* readings, int count) {
    readings_.clear();
    for (int i = 0; i < count; ++i) {
      const statmon::Reading& reading = readings[i];
      const Channel* channel = channels_.Of(reading.channel);
      if (channel == nullptr || reading.text == nullptr) continue;
      readings_.push_back({channel, reading.raw, reading.text->state(), reading.text->value()});
    }
    return static_cast<int>(readings_.size());
  }

  void Bulletin(statmon::TextLine line, uint8_t* text, int16_t length) override {
    // The screen shows a text up to its first zero byte.
    const char* bytes = reinterpret_cast<const char*>(text);
    const std::string_view shown(bytes, strnlen(bytes, static_cast<size_t>(length)));
    const TextLine which = line == statmon::TextLine::kUpper ? TextLine::kUpper : TextLine::kLower;
    if (!stamped_) {
      pending_.push_back({which, std::string(shown)});
      return;
    }
    // Counted per second, not since the last telemetry: a second that comes again (stamps
    // need not grow) goes on counting, so that no two bulletins of a capture share a stamp.
    const int64_t count = ++bulletins_in_second_[last_stamp_];
    Status(sinks_->Bulletin(which, shown, last_stamp_ * kNanosecondsASecond + count, at_));
  }

  void Telemetry(int32_t seconds, const statmon::Reading* readings, int count) override {
    if (!stamped_) {
      // The bulletins before the first telemetry, stamped just before it and at its position
      // (positions never go back: a sink counts what it has by them).
      const int64_t waiting = static_cast<int64_t>(pending_.size());
      for (int64_t i = 0; i < waiting; ++i) {
        const PendingBulletin& bulletin = pending_[static_cast<size_t>(i)];
        Status(sinks_->Bulletin(bulletin.line, bulletin.text,
                                seconds * kNanosecondsASecond - (waiting - i), at_));
      }
      pending_.clear();
      stamped_ = true;
    }
    last_stamp_ = seconds;
    const int converted = Convert(readings, count);  // before readings_.data(): it may grow
    Status(sinks_->Telemetry(seconds, readings_.data(), converted, at_));
    const int16_t local = tables_.set().cal_version;
    if (local == statmon::kNoVersion) return;
    for (int i = 0; i < count; ++i)
      if (readings[i].channel == statmon::kVersionChannel)
        Status(sinks_->Calibration(readings[i].raw, local, seconds, at_));
  }

  void Recorded(statmon::RecordedRecords& records) override {
    statmon::RecordedRecord record;
    while (records.Next(&record)) {
      const int count = Convert(record.readings, record.count);
      Status(sinks_->Recorded(record.seconds, record.set, readings_.data(), count, at_));
    }
  }

  // Each record takes the place of its channel's calibration for the frames after it: the
  // name and unit as the equations file's reader takes them from its fields, the
  // coefficients as sent; the limits stay. A station sends the same tables again and again:
  // when nothing changed, what the sinks made from the tables (their texts) holds.
  void Equations(const statmon::EquationRecords& records) override {
    bool changed = false;
    for (int i = 0; i < records.Count(); ++i) {
      const statmon::EquationRecord record = records.Record(i);
      if (record.channel < 0 || record.channel >= statmon::kChannelCount) continue;
      statmon::ChannelCal read;
      if (ReadNameAndUnit(record, &read) != 0) continue;
      statmon::ChannelCal& cal = tables_.set().cal_table[record.channel];
      if (std::memcmp(cal.name, read.name, sizeof cal.name) == 0 && cal.unit == read.unit &&
          Same(cal.a0, record.a0) && Same(cal.a1, record.a1) && Same(cal.a2, record.a2))
        continue;
      std::memcpy(cal.name, read.name, sizeof cal.name);
      cal.unit = read.unit;
      cal.a0 = record.a0;
      cal.a1 = record.a1;
      cal.a2 = record.a2;
      changed = true;
    }
    if (!changed) return;
    channels_.Make(tables_.set());
    Status(sinks_->TablesChanged(channels_.defined(), channels_.count()));
  }

  // The same coefficient to the bit (-0 is not 0 to the texts).
  static bool Same(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

  // The record's name and unit fields read as an equations-file line holding them.
  static int ReadNameAndUnit(const statmon::EquationRecord& record, statmon::ChannelCal* read) {
    std::string line = std::to_string(record.channel) + " ";
    line.append(reinterpret_cast<const char*>(record.name), statmon::kNameFieldSize);
    line += " 0 1 0 ";
    line.append(reinterpret_cast<const char*>(record.unit), statmon::kUnitFieldSize);
    line += "\n";
    std::FILE* file = fmemopen(line.data(), line.size(), "r");
    if (file == nullptr) return -1;
    RunTables scratch;
    {
      statmon::TableReader reader(file);
      statmon::ReadEquations(scratch.set(), reader);
    }
    std::fclose(file);
    *read = scratch.set().cal_table[record.channel];
    return 0;
  }

  void ChannelList(int set, const uint8_t* channels, int count) override {
    statmon::TableSet& tables = tables_.set();
    tables.set_number = static_cast<int16_t>(set);
    tables.list_count = static_cast<int16_t>(count);
    std::memcpy(tables.recorded_channels, channels, static_cast<size_t>(count));
  }

  RunTables tables_;
  statmon::ReadingTexts texts_;
  statmon::FrameDecoder decoder_;  // on tables_ and texts_
  ChannelsInForce channels_;
  std::vector<Reading> readings_;
  // The frame being decoded.
  PointSink* sinks_ = nullptr;
  SourcePosition at_;
  bool failed_ = false;
  // The bulletins' stamps.
  bool stamped_ = false;  // a telemetry frame has come
  int64_t last_stamp_ = 0;
  std::map<int64_t, int64_t> bulletins_in_second_;  // stamped after it so far
  std::vector<PendingBulletin> pending_;
};

}  // namespace

std::unique_ptr<FrameDecoder> CaptureDecoderMaker::Make() const {
  return std::make_unique<Decoder>(tables_);
}

std::unique_ptr<FrameDecoderMaker> LoadTables(const Options& options, std::string* error) {
  RunTables tables;
  if (tables.Load(options, error) != 0) return nullptr;
  return std::make_unique<CaptureDecoderMaker>(tables);
}

}  // namespace statfeed
