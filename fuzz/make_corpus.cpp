// Writes the harnesses' seed corpora from the samples: slices of the sample captures that
// make_captures writes (DEMO.KSS, DEMO.LOG, STATION.KSS), the sample tables, and key
// sequences of the terminals the key decoder knows, each in the input format of its harness.
// A few small files each, so that a run starts from real frames, lines and tables.
//
// Usage: make_corpus CAPTURES_DIR SAMPLES_DIR OUT_DIR   (writes OUT_DIR/<harness>/<seed>)
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

constexpr uint8_t kFend = 0xC0;

Bytes Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes Of(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Bytes Slice(const Bytes& bytes, size_t from, size_t count) {
  from = std::min(from, bytes.size());
  count = std::min(count, bytes.size() - from);
  return Bytes(bytes.begin() + static_cast<long>(from),
               bytes.begin() + static_cast<long>(from + count));
}

// The pieces of a binary capture up to each frame's closing FEND.
std::vector<Bytes> Frames(const Bytes& capture) {
  std::vector<Bytes> frames;
  Bytes frame;
  int fends = 0;
  for (uint8_t byte : capture) {
    frame.push_back(byte);
    if (byte == kFend && ++fends == 2) {
      frames.push_back(frame);
      frame.clear();
      fends = 0;
    }
  }
  return frames;
}

int Digit(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The frame contents of a text hex log, one a line.
std::vector<Bytes> Contents(const Bytes& log) {
  std::vector<Bytes> contents(1);
  bool bracketed = false;
  for (size_t i = 0; i < log.size(); ++i) {
    const uint8_t c = log[i];
    if (c == '[' || c == ']') {
      bracketed = c == '[';
    } else if (c == '\n') {
      contents.emplace_back();
    } else if (!bracketed && Digit(c) >= 0 && i + 1 < log.size() && Digit(log[i + 1]) >= 0) {
      contents.back().push_back(static_cast<uint8_t>(Digit(c) * 16 + Digit(log[++i])));
    }
  }
  contents.pop_back();
  return contents;
}

// A channel definition of the dispatcher harness: the channel, a0, a1, a2, low and high limit.
Bytes Definition(uint8_t channel, std::initializer_list<float> fields) {
  Bytes definition = {channel};
  for (float field : fields) {
    const auto bits = std::bit_cast<uint32_t>(field);
    for (int i = 0; i < 4; ++i) definition.push_back(static_cast<uint8_t>(bits >> (8 * i)));
  }
  return definition;
}

// Frames as the dispatcher harness takes them, after the settings and the channel definitions:
// each behind its 16-bit little-endian length.
Bytes Counted(uint8_t settings, const std::vector<Bytes>& frames,
              const std::vector<Bytes>& definitions = {}) {
  Bytes input = {settings, static_cast<uint8_t>(definitions.size())};
  for (const Bytes& definition : definitions)
    input.insert(input.end(), definition.begin(), definition.end());
  for (const Bytes& frame : frames) {
    input.push_back(static_cast<uint8_t>(frame.size()));
    input.push_back(static_cast<uint8_t>(frame.size() >> 8));
    input.insert(input.end(), frame.begin(), frame.end());
  }
  return input;
}

// Bytes as bursts of the live harness, at most 192 bytes each.
Bytes Bursts(const Bytes& bytes) {
  Bytes events;
  for (size_t at = 0; at < bytes.size(); at += 192) {
    const Bytes burst = Slice(bytes, at, 192);
    events.push_back(static_cast<uint8_t>(burst.size() - 1));
    events.insert(events.end(), burst.begin(), burst.end());
  }
  return events;
}

// The prefix of the capture-reader harnesses: the filler's length, then the stop and filler.
Bytes Shifted(unsigned shift, uint8_t flags, const Bytes& bytes) {
  return Join({{static_cast<uint8_t>(shift), static_cast<uint8_t>(shift >> 8), flags}, bytes});
}

class Writer {
 public:
  explicit Writer(fs::path out) : out_(std::move(out)) {}
  void Seed(const std::string& harness, const std::string& name, const Bytes& bytes) {
    const fs::path dir = out_ / harness;
    fs::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    ok_ = ok_ && fs::file_size(dir / name) == bytes.size();
  }
  bool ok() const { return ok_; }

 private:
  fs::path out_;
  bool ok_ = true;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_corpus CAPTURES_DIR SAMPLES_DIR OUT_DIR\n");
    return 2;
  }
  const fs::path captures = argv[1], samples = argv[2];
  const Bytes demo = Read(captures / "DEMO.KSS");
  const Bytes log = Read(captures / "DEMO.LOG");
  const Bytes station = Read(captures / "STATION.KSS");
  const Bytes equations = Read(samples / "EQUATION.DAT");
  const Bytes limits = Read(samples / "LIMITS.DAT");
  const Bytes channels = Read(samples / "CHANNELS.DAT");
  if (demo.empty() || log.empty() || station.empty() || equations.empty() || limits.empty() ||
      channels.empty()) {
    std::fprintf(stderr, "make_corpus: a sample is missing or empty\n");
    return 1;
  }
  const std::vector<Bytes> frames = Frames(demo);
  const std::vector<Bytes> contents = Contents(log);
  Writer w(argv[3]);

  // The first piece holds the TNC's replies; the ninth the escapes; the third telemetry.
  w.Seed("kiss_unframe_fuzz", "replies-then-frame", frames.at(0));
  w.Seed("kiss_unframe_fuzz", "telemetry", frames.at(2));
  w.Seed("kiss_unframe_fuzz", "escapes", frames.at(8));
  w.Seed("kiss_unframe_fuzz", "demo-start", Slice(demo, 0, 400));

  w.Seed("binary_reader_fuzz", "demo", Shifted(0, 0x00, demo));
  w.Seed("binary_reader_fuzz", "demo-across-a-read", Shifted(16300, 0x00, demo));
  w.Seed("binary_reader_fuzz", "station-stop-at-3", Shifted(0, 0x03, Slice(station, 0, 1500)));
  w.Seed("binary_reader_fuzz", "long-frame", Shifted(16370, 0x10, Slice(demo, 60, 200)));

  w.Seed("text_reader_fuzz", "demo", Shifted(0, 0x00, log));
  w.Seed("text_reader_fuzz", "demo-across-a-read", Shifted(16350, 0x02, Slice(log, 0, 1200)));
  w.Seed("text_reader_fuzz", "long-line", Shifted(16380, 0x10, Slice(log, 0, 300)));
  w.Seed("text_reader_fuzz", "damaged-pairs",
         Shifted(0, 0x00, Join({Slice(log, 0, 300), Of("[t] 41 5G 4\r\n[t] G5 [5G] 41\r\n")})));

  w.Seed("hexpack_fuzz", "demo", Join({{0x00}, log}));
  w.Seed("hexpack_fuzz", "two-lines", Join({{0x00}, Slice(log, 0, 400)}));
  w.Seed("hexpack_fuzz", "dos-path", Join({{0x01}, Of("C:\\DATA\\0612.LOG")}));
  w.Seed("hexpack_fuzz", "kss-path", Join({{0x01}, Of("captures/day.7.kss")}));

  w.Seed("key_decoder_fuzz", "xterm", Of("\x01\x1b[A\x1b[B\x1b[1;5C\x1bOP\x1b[15~\x1b[H\x1b"));
  w.Seed("key_decoder_fuzz", "vt220-linux",
         Of(std::string("\x00\x1b[2~\x1b[[A\x1b[11~\x1b[5~q\x1b", 18)));
  w.Seed("key_decoder_fuzz", "utf8-timeouts", Of("\x07\xc3\xa9\xe2\x94\x80\x1b\x1bx"));

  // A partial write naming a line; a state file; a name and a text full of what must be escaped.
  w.Seed("statfeed_fuzz", "refused",
         Of(std::string("\x00partial write: unable to parse 'a b': bad dropped=0\x00"
                        "a b\ntelemetry,ch=0 value=1 1\n", 82)));
  w.Seed("statfeed_fuzz", "state",
         Of("\x01{\"statfeed_state\": 1, \"sources\": [{\"path\": \"/c/A.KSS\", \"device\": 1, "
            "\"inode\": 2, \"prefix_length\": 0, \"prefix_hash\": 14695981039346656037, \"done\": "
            "0}], \"sinks\": [{\"key\": \"line:-\", \"length\": 0, \"format_state\": \"\", "
            "\"offsets\": [[0, 100]]}]}"));
  w.Seed("statfeed_fuzz", "texts", Of("\x02" "A,B=C D\\\\" "\xf8" " x\"y\r\n\x1b[2J\xff"));

  w.Seed("tables_fuzz", "EQUATION.DAT", equations);
  w.Seed("tables_fuzz", "LIMITS.DAT", limits);
  w.Seed("tables_fuzz", "CHANNELS.DAT", channels);

  // Colour, recording and the dump; monochrome with ';' and no version; no recording, '|'.
  w.Seed("dispatcher_fuzz", "demo-colour-recording-dump", Counted(0x07, contents));
  w.Seed("dispatcher_fuzz", "demo-mono-no-version", Counted(0x5A, contents));
  w.Seed("dispatcher_fuzz", "demo-bars-hidden-cursor", Counted(0xA5, contents));
  // Channels of the sample station's telemetry: one that overflows, one with no number.
  w.Seed("dispatcher_fuzz", "demo-overflow-and-nan",
         Counted(0x07, contents,
                 {Definition(4, {0, 1e37f, 1e36f, -1, 1}), Definition(20, {NAN, 0.5f, 0, 0, 1})}));

  // Binary capture with y at the end; text log with keys between the bursts; a lost device
  // and a piece beyond the raw buffer.
  const Bytes half = Slice(demo, 0, 420), rest = Slice(demo, 420, demo.size());
  w.Seed("live_fuzz", "demo-capture-yes", Join({{0x05}, Bursts(demo)}));
  w.Seed("live_fuzz", "demo-log-keys",
         Join({{0x02}, Bursts(half), {0xC0, 'a', 0xD0, 59, 0xE0}, Bursts(rest)}));
  w.Seed("live_fuzz", "station-lost-overlong",
         Join({{0x09},
               Bursts(Slice(station, 0, 700)),
               {0xF0, 0xF8},
               Bursts(frames.at(1)),
               {0xFC, 0x10, 0x40, 'A'},
               Bursts(Slice(station, 700, 600))}));
  // The simulator's line: each piece a head byte (length, and kind: 0 raw, 2 the set-up
  // strings, 3 the KISS exit) and the peer's room; the set-up typed, then frames taken in
  // small and large turns, then the exit.
  w.Seed("tnc_line_fuzz", "set-up-frames-exit",
         {0x40, 0x20, 0x00, 0x7F, 0x00, 0x02, 0x00, 0x7F, 0x00, 0xFF, 0x60, 0xFF, 0x00, 0xFF});
  w.Seed("tnc_line_fuzz", "typed-set-up",
         Join({{0x08, 0x10}, Of("KISS ON\r"), {0x08, 0x10}, Of("RESTART\r"), {0x00, 0x7F},
               {0x04, 0x7F, 0xC0, 0xC0, 0xFF, 0xC0}, {0x00, 0xFF}}));
  return w.ok() ? 0 : 1;
}
