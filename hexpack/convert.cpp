#include "hexpack/convert.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <string_view>
#include <vector>

namespace hexpack {
namespace {

constexpr uint8_t kFend = 0xC0;
constexpr uint8_t kFesc = 0xDB;
constexpr uint8_t kTfend = 0xDC;
constexpr uint8_t kTfesc = 0xDD;
constexpr uint8_t kKissDataCommand = 0x00;
constexpr size_t kFrameHeadSize = 2;  // FEND and the command byte
constexpr size_t kInitialFrameSize = 32768;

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

inline uint8_t* PutEscaped(uint8_t* dest, uint8_t value) {
  if (value == kFend || value == kFesc) [[unlikely]] {
    *dest++ = kFesc;
    *dest++ = value == kFend ? kTfend : kTfesc;
  } else {
    *dest++ = value;
  }
  return dest;
}

// The fast loops below read a field of two hexadecimal digits with one look-up: the byte it
// gives when that byte stands in a frame as it is, else kNotPlain (a character that is no
// digit, or one of the two bytes that need an escape; the general walk takes those).
// Indexed by PairIndex of the field's two characters.
constexpr uint16_t kNotPlain = 0x100;

inline size_t PairIndex(const uint8_t* field) { return field[0] | size_t{field[1]} << 8; }

const uint16_t* PlainPairs() {
  static const std::array<uint16_t, 1 << 16> table = [] {
    std::array<uint16_t, 1 << 16> pairs;
    for (size_t index = 0; index < pairs.size(); ++index) {
      const uint8_t field[2] = {static_cast<uint8_t>(index), static_cast<uint8_t>(index >> 8)};
      const uint8_t high = kCharClass[field[0]];
      const uint8_t low = kCharClass[field[1]];
      const auto value = static_cast<uint8_t>(high << 4 | low);
      const bool plain = (high | low) < 16 && value != kFend && value != kFesc;
      pairs[PairIndex(field)] = plain ? value : kNotPlain;
    }
    return pairs;
  }();
  return table.data();
}

// A run of fields in one of the two common layouts, taken a whole field at a time with a fixed
// step, so that no step waits for the characters of the one before: " XY" (a blank and two
// hexadecimal digits, as the monitor writes them) with kBlankFirst, "XY" without. Returns where
// the run ends; each field gives what the general walk would.
template <bool kBlankFirst>
inline size_t WalkPlainFields(const uint16_t* plain_pairs, const uint8_t* in, size_t p,
                              size_t available, uint8_t*& out) {
  constexpr size_t kStep = kBlankFirst ? 3 : 2;
  while (available - p >= kStep && (!kBlankFirst || in[p] == ' ')) {
    const uint16_t value = plain_pairs[PairIndex(in + p + kStep - 2)];
    if (value == kNotPlain) break;
    *out++ = static_cast<uint8_t>(value);
    p += kStep;
  }
  return p;
}

class Converter {
 public:
  Converter(ByteSource& input, ByteSink& output, KeySource& keys, Console& console)
      : input_(input), output_(output), keys_(keys), console_(console), frame_(kInitialFrameSize) {
    frame_[0] = kFend;
    frame_[1] = kKissDataCommand;
  }

  ConvertResult Run();

 private:
  size_t ReadBlock();
  int WalkBlock(size_t available);
  size_t SkipToFrame(size_t p, size_t available);
  size_t WalkFields(size_t p, size_t available);
  int EndFrame();
  void ReserveFrame(size_t more);
  void PrintProgress();
  ConvertResult Result(ConvertResult::End end, int error = 0) const {
    return {end, error, byte_count_};
  }

  ByteSource& input_;
  ByteSink& output_;
  KeySource& keys_;
  Console& console_;
  std::array<uint8_t, kBlockSize> block_{};
  std::vector<uint8_t> frame_;
  const uint16_t* plain_pairs_ = PlainPairs();
  size_t w_ = kFrameHeadSize;  // write index into frame_
  bool in_frame_ = false;
  size_t carry_ = 0;  // 1 when a field's first character waits at block_[0]
  uint64_t byte_count_ = 0;
};

ConvertResult Converter::Run() {
  ConvertResult::End end = ConvertResult::End::kInputDone;
  for (;;) {
    const size_t available = ReadBlock();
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

size_t Converter::ReadBlock() {
  const size_t got = input_.Read(block_.data() + carry_, kBlockSize - carry_);
  byte_count_ += got;
  const size_t available = got + carry_;
  carry_ = 0;
  PrintProgress();
  return available;
}

int Converter::WalkBlock(size_t available) {
  // Two characters give at most two bytes, so a block adds at most `available` bytes plus
  // the closing FEND; reserving once keeps the field loop free of bound checks.
  ReserveFrame(available + 1);
  size_t p = 0;
  while (p < available) {
    if (!in_frame_) {
      p = SkipToFrame(p, available);
      continue;
    }
    p = WalkFields(p, available);
    if (!in_frame_) {
      if (const int error = EndFrame()) return error;
    }
  }
  return 0;
}

size_t Converter::SkipToFrame(size_t p, size_t available) {
  const void* close = std::memchr(block_.data() + p, ']', available - p);
  if (close == nullptr) return available;
  in_frame_ = true;
  return static_cast<size_t>(static_cast<const uint8_t*>(close) - block_.data()) + 1;
}

// Walks fields until a CR (which clears in_frame_) or the end of the block.
size_t Converter::WalkFields(size_t p, size_t available) {
  const uint8_t* in = block_.data();
  uint8_t* out = frame_.data() + w_;
  while (p < available) {
    const size_t start = p;
    p = WalkPlainFields<true>(plain_pairs_, in, p, available, out);
    p = WalkPlainFields<false>(plain_pairs_, in, p, available, out);
    // Back to the top after any progress, so that a blank after a bare field (as after a
    // field carried across blocks) starts a run of blanked fields again.
    if (p != start) continue;
    const uint8_t first = kCharClass[in[p]];
    if (first > kOther) {
      ++p;
      if (first == kCr) {
        in_frame_ = false;
        break;
      }
      continue;
    }
    if (p + 1 == available) {
      block_[0] = in[p];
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

void Converter::PrintProgress() {
  char text[24] = {'\r'};
  const auto [end, ec] = std::to_chars(text + 1, text + sizeof text, byte_count_);
  static_cast<void>(ec);  // 24 characters hold any 64-bit count
  console_.Print(std::string_view(text, static_cast<size_t>(end - text)));
}

}  // namespace

ConvertResult Convert(ByteSource& input, ByteSink& output, KeySource& keys, Console& console) {
  return Converter(input, output, keys, console).Run();
}

}  // namespace hexpack
