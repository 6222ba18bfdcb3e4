#include "hexpack/frame_walker.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "hexpack/hex_fields.h"

namespace hexpack {
namespace {

constexpr uint8_t kKissDataCommand = 0x00;

// Character classes: 0 to 15 are the values of hexadecimal digits.
constexpr uint8_t kOther = 16;
constexpr uint8_t kBlank = 17;
constexpr uint8_t kCr = 18;

constexpr std::array<uint8_t, 256> MakeCharClasses() {
  std::array<uint8_t, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    if (c >= '0' && c <= '9') {
      classes[c] = static_cast<uint8_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      classes[c] = static_cast<uint8_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      classes[c] = static_cast<uint8_t>(c - 'A' + 10);
    } else {
      classes[c] = kOther;
    }
  }
  classes[' '] = kBlank;
  classes['\r'] = kCr;
  return classes;
}

constexpr std::array<uint8_t, 256> kCharClass = MakeCharClasses();

inline uint8_t FieldValue(uint8_t first_class, uint8_t second) {
  if (first_class == kOther) return 0;
  const uint8_t low = kCharClass[second];
  return low < 16 ? static_cast<uint8_t>(first_class << 4 | low) : first_class;
}

}  // namespace

FrameWalker::FrameWalker(FrameSink* sink, bool keep_frames, uint64_t position)
    : sink_(sink),
      keep_frames_(keep_frames),
      position_(position),
      read_blanked_(BlankedFieldReader()) {}

void FrameWalker::Reset(uint64_t position) {
  frame_start_ = 0;
  w_ = 0;
  in_frame_ = false;
  waiting_class_ = kNoneWaiting;
  position_ = position;
}

int FrameWalker::Walk(const uint8_t* in, size_t size) {
  // Two characters give at most three bytes ("]" and CR, the head and the closing FEND), one
  // waiting character two; the field readers write a little past what they give. Reserving
  // once keeps the field loop free of bound checks.
  Reserve(2 * size + 2 + kFieldsPastEnd);
  size_t p = 0;
  if (waiting() && size > 0) {
    w_ = static_cast<size_t>(PutEscaped(out_.data() + w_, FieldValue(waiting_class_, in[0])) -
                             out_.data());
    waiting_class_ = kNoneWaiting;
    p = 1;
  }
  while (p < size) {
    if (!in_frame_) {
      const void* close = std::memchr(in + p, ']', size - p);
      if (close == nullptr) break;
      p = static_cast<size_t>(static_cast<const uint8_t*>(close) - in) + 1;
      BeginFrame(position_ + p);
      continue;
    }
    p = WalkFields(in, p, size);
    if (!in_frame_) {
      if (const int error = EndFrame(position_ + p - 1)) return error;
    }
  }
  position_ += size;
  return 0;
}

int FrameWalker::Finish() {
  if (open_size() <= 2) return 0;
  Reserve(1);
  return EndFrame(position_);
}

FrameSpan FrameWalker::OpenSpan() const {
  return {out_.data() + frame_start_, open_size(), fields_from_, run_end_, run_stride_, position_};
}

void FrameWalker::Reserve(size_t more) {
  if (out_.size() - w_ < more) out_.resize(std::max(out_.size() * 2, w_ + more));
}

void FrameWalker::BeginFrame(uint64_t fields_from) {
  frame_start_ = w_;
  out_[w_++] = kFend;
  out_[w_++] = kKissDataCommand;
  in_frame_ = true;
  fields_from_ = fields_from;
  run_end_ = fields_from;
  run_stride_ = 0;
  run_noted_ = false;
}

// The first run of a line, read at its start.
void FrameWalker::NoteRun(uint8_t stride, uint64_t from, size_t fields) {
  run_noted_ = true;
  if (fields == 0 || from != fields_from_) return;
  run_stride_ = stride;
  run_end_ = from + stride * fields;
}

// Walks fields until a CR (which clears in_frame_) or the end of the piece.
size_t FrameWalker::WalkFields(const uint8_t* in, size_t p, size_t size) {
  uint8_t* out = out_.data() + w_;
  while (p < size) {
    // A run of fields in the monitor's layout; what ends it is no such field, so then a run of
    // bare fields or one step of the general walk. After a bare run a blank may start a
    // blanked run again (as after a field carried across pieces).
    const FieldsRead blanked = read_blanked_(in + p, size - p, out);
    if (!run_noted_ && blanked.fields > 0) NoteRun(3, position_ + p, blanked.fields);
    p += 3 * blanked.fields;
    out = blanked.out;
    if (p == size) break;
    if (const FieldsRead bare = ReadBareFields(in + p, size - p, out); bare.fields > 0) {
      if (!run_noted_) NoteRun(2, position_ + p, bare.fields);
      p += 2 * bare.fields;
      out = bare.out;
      continue;
    }
    run_noted_ = true;
    const uint8_t first = kCharClass[in[p]];
    if (first > kOther) {
      ++p;
      if (first == kCr) {
        in_frame_ = false;
        break;
      }
      continue;
    }
    if (p + 1 == size) {  // its second character comes with the next piece
      waiting_class_ = first;
      p = size;
      break;
    }
    out = PutEscaped(out, FieldValue(first, in[p + 1]));
    p += 2;
  }
  run_noted_ = true;
  w_ = static_cast<size_t>(out - out_.data());
  return p;
}

int FrameWalker::EndFrame(uint64_t end) {
  out_[w_++] = kFend;
  const FrameSpan frame = {
      out_.data() + frame_start_, w_ - frame_start_, fields_from_, run_end_, run_stride_, end};
  in_frame_ = false;
  if (!keep_frames_) w_ = 0;
  frame_start_ = w_;
  return sink_->TakeFrame(frame);
}

}  // namespace hexpack
