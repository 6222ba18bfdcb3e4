// statfeed's readers of outside bytes: the answers of an InfluxDB server, the state file, and
// the bytes the radio sends into the texts of the points. The first byte picks the reader.
// Checked: a server's message holds no control byte but line ends; refused lines are line
// starts of the body; every point of line protocol is one line with nothing that breaks it;
// every JSON line is valid JSON (and so valid UTF-8).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "fuzz/expect.h"
#include "statfeed/checkpoint.h"
#include "statfeed/influx_response.h"
#include "statfeed/jsonl_format.h"
#include "statfeed/line_format.h"

namespace {

void Answer(std::string_view input) {
  const size_t cut = input.find('\0');
  const std::string_view message = input.substr(0, cut);
  const std::string_view body = cut == std::string_view::npos ? "" : input.substr(cut + 1);
  const statfeed::WriteVerdict verdict = statfeed::JudgeWrite({400, body, message, message}, 0);
  for (const char c : verdict.message)
    fuzz::Expect(static_cast<uint8_t>(c) >= 0x20 || c == '\n', "a message without control bytes");
  const statfeed::Refusal refusal = statfeed::RefusedLines(message, body);
  for (const size_t line : refusal.lines)
    fuzz::Expect(line < body.size() && (line == 0 || body[line - 1] == '\n'),
                 "refused lines are lines of the body");
}

void State(std::string_view input) {
  statfeed::Checkpoint checkpoint;
  std::string error;
  checkpoint.Read(std::string(input), &error);
}

void Texts(std::string_view input) {
  statfeed::Channel channel;
  channel.number = static_cast<uint8_t>(input.empty() ? 0 : input[0] % 60);
  const std::string_view name = input.substr(0, std::min<size_t>(input.size(), 15));
  channel.name_length = static_cast<uint8_t>(name.size());
  name.copy(channel.name, name.size());
  channel.unit = static_cast<uint8_t>(input.size() > 15 ? input[15] : 'V');
  const std::string_view text = input.substr(std::min<size_t>(input.size(), 16));
  const statfeed::Reading reading{&channel, 1, statfeed::LimitState::kAbove, 1.5f};
  statfeed::LineFormatter line("HOME 1");  // the station's name is the operator's, not received
  statfeed::JsonLinesFormatter json("HOME 1");
  statfeed::TextBuffer lines, objects;
  int points = 0;
  for (statfeed::PointFormatter* format : {static_cast<statfeed::PointFormatter*>(&line),
                                           static_cast<statfeed::PointFormatter*>(&json)}) {
    statfeed::TextBuffer& out = format == &line ? lines : objects;
    format->TablesChanged(&channel, 1);
    points = format->Telemetry(0, &reading, 1, &out) + format->Recorded(0, 3, &reading, 1, &out) +
             format->Bulletin(statfeed::TextLine::kUpper, text, 5, &out);
  }
  size_t ends = 0;
  for (const char c : lines.view()) {
    fuzz::Expect(static_cast<uint8_t>(c) >= 0x20 || c == '\n', "no control byte in a point");
    ends += c == '\n';
  }
  fuzz::Expect(ends == static_cast<size_t>(points), "one line a point");
  std::string_view rest = objects.view();
  for (size_t end = rest.find('\n'); end != std::string_view::npos; end = rest.find('\n')) {
    fuzz::Expect(nlohmann::json::accept(rest.substr(0, end)), "valid JSON and UTF-8");
    rest.remove_prefix(end + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      Answer(input);
      break;
    case 1:
      State(input);
      break;
    default:
      Texts(input);
      break;
  }
  return 0;
}
