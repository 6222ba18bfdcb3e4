#include "hexpack/convert.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "hexpack/hex_fields.h"

namespace hexpack {
namespace {

constexpr uint8_t kKissDataCommand = 0x00;
constexpr size_t kFrameHeadSize = 2;  // FEND and the command byte
constexpr size_t kInitialFrameSize = 32768;
// The input is read this much at a time and walked block by block where it lies.
constexpr size_t kReadSize = 128 * kBlockSize;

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

class Converter {
 public:
  Converter(ByteSource& input, ByteSink& output, KeySource& keys, Console& console)
      : input_(input),
        output_(output),
        keys_(keys),
        console_(console),
        input_buffer_(kBlockSize + kReadSize + kFieldsPastEnd),
        frame_(kInitialFrameSize) {
    frame_[0] = kFend;
    frame_[1] = kKissDataCommand;
  }

  ConvertResult Run();

 private:
  size_t NextBlock();
  void Refill();
  int WalkBlock(size_t available);
  size_t SkipToFrame(const uint8_t* in, size_t p, size_t available);
  size_t WalkFields(const uint8_t* in, size_t p, size_t available);
  int EndFrame();
  void ReserveFrame(size_t more);
  void NoteProgress();
  void PrintProgress();
  ConvertResult Result(ConvertResult::End end, int error = 0) {
    PrintProgress();
    return {end, error, byte_count_};
  }

  ByteSource& input_;
  ByteSink& output_;
  KeySource& keys_;
  Console& console_;
  // What was read and not yet walked lies in input_buffer_ from start_ (a block's carried
  // character first) to end_. Blocks are walked where they lie, not copied.
  std::vector<uint8_t> input_buffer_;
  size_t start_ = 0;
  size_t end_ = 0;
  bool input_ended_ = false;
  std::vector<uint8_t> frame_;
  size_t w_ = kFrameHeadSize;  // write index into frame_
  bool in_frame_ = false;
  size_t carry_ = 0;  // 1 when a field's first character waits at start_
  uint64_t byte_count_ = 0;
  std::string progress_;  // the counts of the blocks walked since the last print
  const FieldReader read_blanked_ = BlankedFieldReader();
};

ConvertResult Converter::Run() {
  ConvertResult::End end = ConvertResult::End::kInputDone;
  for (;;) {
    const size_t available = NextBlock();
    if (const int error = WalkBlock(available)) {
      return Result(ConvertResult::End::kWriteFailed, error);
    }
    if (keys_.EscPressed()) {
      end = ConvertResult::End::kEscPressed;
      break;
    }
    if (available < kBlockSize) break;
  }
  if (w_ > kFrameHeadSize) {
    ReserveFrame(1);
    if (const int error = EndFrame()) return Result(ConvertResult::End::kWriteFailed, error);
  }
  return Result(end);
}

// The next block: up to kBlockSize - carry_ bytes more behind the carried character, as one
// read of that many would give them. Returns how many bytes it holds, the carried one too.
size_t Converter::NextBlock() {
  const size_t want = kBlockSize - carry_;
  if (end_ - start_ - carry_ < want && !input_ended_) Refill();
  const size_t got = std::min(want, end_ - start_ - carry_);
  byte_count_ += got;
  const size_t available = got + carry_;
  carry_ = 0;
  NoteProgress();
  return available;
}

// Moves what is left (less than a block) to the front and reads behind it; a short read is the
// end of the input.
void Converter::Refill() {
  std::memmove(input_buffer_.data(), input_buffer_.data() + start_, end_ - start_);
  end_ -= start_;
  start_ = 0;
  const size_t got = input_.Read(input_buffer_.data() + end_, kReadSize);
  end_ += got;
  input_ended_ = got < kReadSize;
  PrintProgress();
}

int Converter::WalkBlock(size_t available) {
  // Two characters give at most two bytes, so a block adds at most `available` bytes plus
  // the closing FEND; reserving once keeps the field loop free of bound checks. The field
  // readers write a little past what they give.
  ReserveFrame(available + 1 + kFieldsPastEnd);
  const uint8_t* in = input_buffer_.data() + start_;
  size_t p = 0;
  while (p < available) {
    if (!in_frame_) {
      p = SkipToFrame(in, p, available);
      continue;
    }
    p = WalkFields(in, p, available);
    if (!in_frame_) {
      if (const int error = EndFrame()) return error;
    }
  }
  start_ += available - carry_;
  return 0;
}

size_t Converter::SkipToFrame(const uint8_t* in, size_t p, size_t available) {
  const void* close = std::memchr(in + p, ']', available - p);
  if (close == nullptr) return available;
  in_frame_ = true;
  return static_cast<size_t>(static_cast<const uint8_t*>(close) - in) + 1;
}

// Walks fields until a CR (which clears in_frame_) or the end of the block.
size_t Converter::WalkFields(const uint8_t* in, size_t p, size_t available) {
  uint8_t* out = frame_.data() + w_;
  while (p < available) {
    // A run of fields in the monitor's layout; what ends it is no such field, so then a run of
    // bare fields or one step of the general walk. After a bare run a blank may start a
    // blanked run again (as after a field carried across blocks).
    const FieldsRead blanked = read_blanked_(in + p, available - p, out);
    p += 3 * blanked.fields;
    out = blanked.out;
    if (p == available) break;
    if (const FieldsRead bare = ReadBareFields(in + p, available - p, out); bare.fields > 0) {
      p += 2 * bare.fields;
      out = bare.out;
      continue;
    }
    const uint8_t first = kCharClass[in[p]];
    if (first > kOther) {
      ++p;
      if (first == kCr) {
        in_frame_ = false;
        break;
      }
      continue;
    }
    if (p + 1 == available) {  // its second character comes with the next block
      carry_ = 1;
      p = available;
      break;
    }
    out = PutEscaped(out, FieldValue(first, in[p + 1]));
    p += 2;
  }
  w_ = static_cast<size_t>(out - frame_.data());
  return p;
}

int Converter::EndFrame() {
  frame_[w_++] = kFend;
  const int error = output_.Write(frame_.data(), w_);
  w_ = kFrameHeadSize;
  return error;
}

void Converter::ReserveFrame(size_t more) {
  if (frame_.size() - w_ < more) frame_.resize(std::max(frame_.size() * 2, w_ + more));
}

// The count after each block, printed a read at a time: every count is printed, in order.
void Converter::NoteProgress() {
  char text[24] = {'\r'};
  const auto [end, ec] = std::to_chars(text + 1, text + sizeof text, byte_count_);
  static_cast<void>(ec);  // 24 characters hold any 64-bit count
  progress_.append(text, static_cast<size_t>(end - text));
}

void Converter::PrintProgress() {
  if (progress_.empty()) return;
  console_.Print(progress_);
  progress_.clear();
}

}  // namespace

ConvertResult Convert(ByteSource& input, ByteSink& output, KeySource& keys, Console& console) {
  return Converter(input, output, keys, console).Run();
}

}  // namespace hexpack
