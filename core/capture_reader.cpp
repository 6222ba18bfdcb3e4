#include "core/capture_reader.h"

#include <cerrno>
#include <cstring>

#include "core/kiss.h"

namespace statmon {

namespace {

// A block of the capture: its size, and errno of a failed read (0 when the read only came to
// the end of the file). What a failing read gave still counts.
struct Block {
  int size = 0;
  int error = 0;
};

Block ReadBlock(std::FILE* file, uint8_t* into, int room) {
  errno = 0;
  Block block;
  block.size = static_cast<int>(std::fread(into, 1, static_cast<size_t>(room), file));
  if (block.size < room && std::ferror(file) != 0) block.error = errno != 0 ? errno : EIO;
  return block;
}

// What a reader returns once a read came short: the end of the file, or a failed read.
int ShortReadResult(const Block& block) {
  if (block.error == 0) return kReadToEnd;
  errno = block.error;
  return kReadFailed;
}

// Index of the first FEND in raw[from, total), or -1.
int FindFend(const uint8_t* raw, int from, int total) {
  if (from >= total) return -1;
  const void* found = std::memchr(raw + from, kFend, static_cast<size_t>(total - from));
  return found != nullptr ? static_cast<int>(static_cast<const uint8_t*>(found) - raw) : -1;
}

// Moves the incomplete frame at raw[p, total) to the buffer's start. One that fills the whole
// buffer can never be completed and is dropped.
int Carry(uint8_t* raw, int p, int total) {
  const int carry = total - p;
  if (carry >= kRawBufferSize) return 0;
  std::memmove(raw, raw + p, static_cast<size_t>(carry));
  return carry;
}

// The value of c as a hexadecimal digit, -1 for none.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A pair's byte, read as a hexadecimal number of at most two digits, and whether the pair
// was two hexadecimal digits, so that the byte is no guess.
struct PairByte {
  uint8_t value;
  bool hex;
};

PairByte ReadPair(char first, char second) {
  const int high = HexDigit(first);
  const int low = HexDigit(second);
  if (high < 0) return {0, false};
  if (low < 0) return {static_cast<uint8_t>(high), false};
  return {static_cast<uint8_t>(high * 16 + low), true};
}

}  // namespace

// What the scan of one block leaves: carry, the bytes of an incomplete frame now at the start
// of the raw buffer for the next read to complete; stopped, when the sink said so.
struct BinaryCaptureReader::Scan {
  int carry = 0;
  bool stopped = false;
};

BinaryCaptureReader::Scan BinaryCaptureReader::ScanBlock(int total, FrameSink& sink) {
  uint8_t* const raw = buffers_.raw;
  Scan scan;
  for (int p = FindFend(raw, 0, total); p >= 0; p = FindFend(raw, p, total)) {
    if (p + 1 < total && raw[p + 1] == kFend) {  // of two FENDs, the later one opens
      ++p;
      continue;
    }
    const int q = FindFend(raw, p + 1, total);
    if (q < 0) {  // also a FEND that is the block's last byte
      scan.carry = Carry(raw, p, total);
      break;
    }
    if (raw[p + 1] == kDataFrameCommand) {
      const int16_t length =
          KissUnframe(buffers_.decoded, raw + p, static_cast<int16_t>(q - p + 1));
      if (!sink.Take(buffers_.decoded, length, base_ + q + 1)) {
        scan.stopped = true;
        break;
      }
    }
    p = q + 1;  // the closing FEND never opens the next frame
  }
  return scan;
}

int BinaryCaptureReader::Read(std::FILE* file, FrameSink& sink) {
  std::clearerr(file);  // a file that grows: the end met before is no end now
  for (;;) {
    const Block block = ReadBlock(file, buffers_.raw + carry_, kRawBufferSize - carry_);
    const int total = carry_ + block.size;
    const Scan scan = ScanBlock(total, sink);
    if (scan.stopped) return kReadStopped;
    base_ += total - scan.carry;
    carry_ = scan.carry;
    if (total < kRawBufferSize) return ShortReadResult(block);
  }
}

bool TextLogReader::TakeCharacter(char c, int64_t end, FrameSink& sink) {
  switch (c) {
    case '\n': {
      const bool whole = count_ > 0 && !overlong_;
      const bool damaged = damaged_;
      const auto count = static_cast<int16_t>(count_);
      count_ = 0;
      overlong_ = false;
      damaged_ = false;
      consumed_ = end;
      if (!whole) return true;
      return damaged ? sink.TakeDamaged(buffers_.decoded, count, end)
                     : sink.Take(buffers_.decoded, count, end);
    }
    case ' ':
    case '\r':
      half_count_ = 0;
      return true;
    case '[':
      bracketed_ = true;
      return true;
    case ']':
      bracketed_ = false;
      return true;
    default:
      break;
  }
  if (bracketed_) return true;
  half_[half_count_++] = c;
  if (half_count_ < 2) return true;
  half_count_ = 0;
  if (count_ < kLongestTextFrame) {
    const PairByte pair = ReadPair(half_[0], half_[1]);
    buffers_.decoded[count_++] = pair.value;
    if (!pair.hex) damaged_ = true;
  } else {
    overlong_ = true;
  }
  return true;
}

int TextLogReader::Read(std::FILE* file, FrameSink& sink) {
  std::clearerr(file);  // a file that grows: the end met before is no end now
  for (;;) {
    const Block block = ReadBlock(file, buffers_.raw, kRawBufferSize);
    for (int i = 0; i < block.size; ++i) {
      if (!TakeCharacter(static_cast<char>(buffers_.raw[i]), read_ + i + 1, sink))
        return kReadStopped;
    }
    read_ += block.size;
    if (block.size < kRawBufferSize) return ShortReadResult(block);
  }
}

}  // namespace statmon
