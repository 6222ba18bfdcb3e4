// Fuzzes the converter. The first byte picks the target:
//   even: the log walk, block by block and in chunks on threads (of a size the first byte
//         picks), whose output must equal a plain character-by-character reading of the same
//         rules, with no blocks, and be well-formed KISS frames;
//   odd:  the output name rule and the key decoder on the rest as a path / as key bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/expect.h"
#include "hexpack/convert.h"
#include "hexpack/keyboard.h"
#include "hexpack/memory_io.h"
#include "hexpack/out_name.h"

namespace {

int HexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void AppendFrame(std::string& out, const std::string& content) {
  out += '\xC0';
  out += '\x00';
  for (const char byte : content) {
    if (byte == '\xC0') {
      out += "\xDB\xDC";
    } else if (byte == '\xDB') {
      out += "\xDB\xDD";
    } else {
      out += byte;
    }
  }
  out += '\xC0';
}

std::string ReadPlainly(std::string_view log) {
  std::string out;
  std::string content;
  bool in_frame = false;
  size_t i = 0;
  while (i < log.size()) {
    const auto c = static_cast<unsigned char>(log[i]);
    if (!in_frame || c == ' ' || c == '\r') {
      if (in_frame && c == '\r') {
        AppendFrame(out, content);
        content.clear();
      }
      in_frame = in_frame ? c != '\r' : c == ']';
      ++i;
      continue;
    }
    if (i + 1 == log.size()) break;
    const int high = HexValue(c);
    const int low = HexValue(static_cast<unsigned char>(log[i + 1]));
    content += static_cast<char>(high < 0 ? 0 : low < 0 ? high : high * 16 + low);
    i += 2;
  }
  if (!content.empty()) AppendFrame(out, content);
  return out;
}

// Every frame opens with C0 00, holds no C0, escapes only with DB DC or DB DD, closes with C0.
bool WellFormed(std::string_view capture) {
  size_t i = 0;
  while (i < capture.size()) {
    if (capture.size() - i < 3 || capture.substr(i, 2) != std::string_view("\xC0\x00", 2)) {
      return false;
    }
    for (i += 2; capture[i] != '\xC0'; ++i) {
      if (capture[i] == '\xDB' &&
          (++i >= capture.size() || (capture[i] != '\xDC' && capture[i] != '\xDD'))) {
        return false;
      }
      if (i + 1 >= capture.size()) return false;
    }
    ++i;
  }
  return true;
}

struct Converted {
  std::string capture;
  std::string console;
};

Converted Convert(std::string_view log, const hexpack::ConvertOptions& options) {
  hexpack::MemoryIo io;
  hexpack::MemorySource input{std::string(log)};
  hexpack::ScriptedKeys keys;
  auto output = io.CreateOutput("out");
  const hexpack::ConvertResult result = hexpack::Convert(input, *output, keys, io, options);
  fuzz::Expect(
      result.end == hexpack::ConvertResult::End::kInputDone && result.bytes_read == log.size(),
      "the whole log is read");
  return {*io.File("out"), io.Stdout()};
}

void FuzzConvert(std::string_view log, size_t chunk_size) {
  const Converted blocks = Convert(log, {0, 0});
  fuzz::Expect(blocks.capture == ReadPlainly(log), "the capture is the plain reading's");
  fuzz::Expect(WellFormed(blocks.capture), "the capture is well-formed KISS frames");
  const Converted chunks = Convert(log, {2, chunk_size});
  fuzz::Expect(chunks.capture == blocks.capture, "chunks give the capture blocks give");
  fuzz::Expect(chunks.console == blocks.console, "chunks give the counts blocks give");
}

void FuzzNameAndKeys(std::string_view bytes) {
  const std::string output = hexpack::OutputPath(bytes);
  fuzz::Expect(output.ends_with(".kss") && bytes.starts_with(output.substr(0, output.size() - 4)),
               "the output name is the input's base name and .kss");
  fuzz::Expect(!hexpack::HasCaptureExtension(bytes) || output.size() == bytes.size(),
               "a .kss input keeps its name");
  hexpack::HoldsLoneEsc(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0) {
    FuzzConvert(rest, 1 + size_t{data[0]} / 2 * 7);
  } else {
    FuzzNameAndKeys(rest);
  }
  return 0;
}
