#include "tools/table_apply.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string_view>

#include "core/table_reader.h"
#include "statmon/caltable.h"
#include "statmon/reader_context.h"
#include "statmon/recorded.h"

namespace statapply {

namespace {

using Readers = statmon::ReaderContext;

// Calls read with a reader over text. An empty text reads as a single blank, which every
// reader takes as an empty file (a stream over no bytes cannot be had).
template <typename Read>
void ReadText(const std::string& text, Read read) {
  std::string bytes = text.empty() ? std::string(" ") : text;
  std::FILE* file = fmemopen(bytes.data(), bytes.size(), "rb");
  if (file == nullptr) return;  // no memory: nothing is read, and the check below refuses
  statmon::TableReader reader(file);
  read(reader);
  std::fclose(file);
}

// The lines of text, each with its line end.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    const size_t next = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(at, next - at));
    at = next;
  }
  return lines;
}

bool EndsLine(const std::string& text) { return !text.empty() && text.back() == '\n'; }

// Puts a line end after text unless it has one, so that a line can follow it.
void EndLine(std::string& text) {
  if (!text.empty() && !EndsLine(text)) text += "\r\n";
}

// What the readers take first from line alone: the scan's result and its number.
statmon::Scan FirstNumber(const std::string& line, int32_t* number) {
  statmon::Scan scan = statmon::Scan::kEnd;
  ReadText(line,
           [&](statmon::TableReader& reader) { scan = statmon::ScanInteger(reader, number); });
  return scan;
}

// The channel (0 to 59) that line is the channel line of, or -1.
int ChannelOfLine(const std::string& line) {
  int32_t number = 0;
  const bool channel = FirstNumber(line, &number) == statmon::Scan::kNumber && number >= 0 &&
                       number < statmon::kChannelCount;
  return channel ? number : -1;
}

bool HoldsText(const std::string& line) {
  return line.find_first_not_of(" \t\r\n\v\f") != std::string::npos;
}

std::string WithoutLineEnd(std::string line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

struct Equations {
  Readers readers;
  statmon::EquationsRead read;
};

void ReadEquationsText(const std::string& text, Equations* equations) {
  ReadText(text, [&](statmon::TableReader& reader) {
    equations->read = statmon::ReadEquations(equations->readers.ctx.tables, reader, nullptr);
  });
}

bool SameRecord(const statmon::ChannelCal& a, const statmon::ChannelCal& b) {
  return std::strcmp(a.name, b.name) == 0 && std::memcmp(&a.a0, &b.a0, sizeof a.a0) == 0 &&
         std::memcmp(&a.a1, &b.a1, sizeof a.a1) == 0 &&
         std::memcmp(&a.a2, &b.a2, sizeof a.a2) == 0 && a.unit == b.unit;
}

// Whether merged reads as table with the records of the channels in latest taken from
// download; *reason says where it does not.
bool ReadsAsApplied(const std::string& table, const std::string& download,
                    const std::string& merged, const std::map<int, std::string>& latest,
                    std::string* reason) {
  Equations before, downloaded, after;
  ReadEquationsText(table, &before);
  ReadEquationsText(download, &downloaded);
  ReadEquationsText(merged, &after);
  for (int channel = 0; channel < statmon::kChannelCount; ++channel) {
    const Equations& source = latest.count(channel) != 0 ? downloaded : before;
    if (SameRecord(after.readers.ctx.tables.cal_table[channel], source.readers.ctx.tables.cal_table[channel]))
      continue;
    *reason = "channel " + std::to_string(channel) +
              " would not read as it should: a line of the table runs on into the next one";
    return false;
  }
  int highest = before.read.highest_channel;
  for (const auto& [channel, line] : latest) highest = std::max(highest, channel);
  if (after.readers.ctx.tables.cal_version != before.readers.ctx.tables.cal_version ||
      after.read.highest_channel != highest) {
    *reason = "the calibration version or the channels would not read as they should";
    return false;
  }
  return true;
}

}  // namespace

int ApplyEquations(const std::string& table, const std::string& download, AppliedEquations* applied,
                   std::string* reason) {
  *applied = AppliedEquations();
  // The download's last line of each channel, in the order the channels first come.
  std::map<int, std::string> latest;
  std::vector<int> order;
  for (const std::string& line : Lines(download)) {
    const int channel = ChannelOfLine(line);
    if (channel < 0) {
      if (HoldsText(line)) applied->passed_over.push_back(WithoutLineEnd(line));
      continue;
    }
    if (latest.count(channel) == 0) order.push_back(channel);
    latest[channel] = EndsLine(line) ? line : line + "\r\n";
  }
  if (latest.empty()) {
    *reason = "the download holds no channel line";
    return -1;
  }
  std::string merged;
  for (const std::string& line : Lines(table)) {
    const int channel = ChannelOfLine(line);
    const auto replacing = latest.find(channel);
    if (replacing == latest.end()) {
      merged += line;
    } else if (std::find(applied->replaced.begin(), applied->replaced.end(), channel) ==
               applied->replaced.end()) {
      merged += replacing->second;
      applied->replaced.push_back(channel);
    }
  }
  for (int channel : order) {
    if (std::find(applied->replaced.begin(), applied->replaced.end(), channel) !=
        applied->replaced.end())
      continue;
    EndLine(merged);
    merged += latest[channel];
    applied->added.push_back(channel);
  }
  if (!ReadsAsApplied(table, download, merged, latest, reason)) return -1;
  applied->text = merged;
  return 0;
}

int ApplyChannelList(const std::string& table, const std::string& download, AppliedList* applied,
                     std::string* reason) {
  *applied = AppliedList();
  Readers downloaded;
  downloaded.ctx.tables.list_count = -1;  // stays so when the download holds no number
  ReadText(download,
           [&](statmon::TableReader& reader) { statmon::ReadChannelList(downloaded.ctx.tables, reader); });
  if (downloaded.ctx.tables.list_count < 0) {
    *reason = "the download holds no set number";
    return -1;
  }
  std::string numbers = download;
  std::string merged;
  bool placed = false;
  for (const std::string& line : Lines(table)) {
    int32_t number = 0;
    if (FirstNumber(line, &number) == statmon::Scan::kEnd) {
      merged += line;  // a comment or an empty line
      continue;
    }
    if (placed) continue;
    EndLine(numbers);
    merged += numbers;
    placed = true;
  }
  if (!placed) {
    EndLine(merged);
    merged += numbers;
  }
  Readers after;
  ReadText(merged,
           [&](statmon::TableReader& reader) { statmon::ReadChannelList(after.ctx.tables, reader); });
  const auto list_of = [](const Readers& r) {
    return std::vector<uint8_t>(r.list.begin(),
                                r.list.begin() + std::max<int>(r.ctx.tables.list_count, 0));
  };
  if (after.ctx.tables.set_number != downloaded.ctx.tables.set_number || list_of(after) != list_of(downloaded)) {
    *reason = "the list would not read as the download gives it";
    return -1;
  }
  applied->text = merged;
  applied->set_number = downloaded.ctx.tables.set_number;
  applied->channels = list_of(downloaded);
  return 0;
}

}  // namespace statapply
