#include "statmon/recorded.h"

#include <cerrno>
#include <cmath>
#include <cstring>

#include "core/number_text.h"
#include "core/table_reader.h"
#include "core/texts.h"
#include "core/time_text.h"
#include "platform/files.h"
#include "statmon/capture.h"
#include "statmon/screen.h"

namespace statmon {

namespace {

constexpr int kCoefficientCount = 3;

char Separator(const Context& ctx) { return static_cast<char>(ctx.field_separator); }

// Closes a file a frame wrote; a failure of this or an earlier write is shown once per kind of
// file (*shown), and the run goes on.
void CloseWritten(Context& ctx, std::FILE* file, const char* name, bool* shown,
                  bool rewritten = false) {
  const bool write_failed = std::ferror(file) != 0;
  const int write_error = errno;
  const bool close_failed = (rewritten ? platform::CloseRewritten(file) : std::fclose(file)) != 0;
  if (!write_failed && !close_failed) return;
  const int error = write_failed ? write_error : errno;
  ctx.frame_file_error = error != 0 ? error : EIO;
  ctx.frame_file_name = name;
  if (!*shown) ShowFrameFileFailure(ctx);
  *shown = true;
}

void ShowRecordedOpenFailure(Context& ctx, int error) {
  UseForeground(ctx, kNormalRole);
  ctx.console.ClearWindow();
  ctx.console.GoTo(1, 1);
  UseForeground(ctx, kPromptRole);
  ctx.console.Printf(Text(txt::kRecordedOpenFailedFormat), ctx.recorded_name, std::strerror(error));
  KeyPrompt(ctx);
  UseForeground(ctx, kNormalRole);
  ctx.console.ClearWindow();
  ctx.recorded_name[0] = '\0';
}

// One record's line, after the set-number note if this is the first record of another set.
void WriteRecord(Context& ctx, std::FILE* file, const RecordedRecord& record) {
  if (record.set != ctx.tables.set_number && !ctx.set_mismatch_noted) {
    ctx.set_mismatch_noted = true;
    std::fprintf(file, Text(txt::kSetMismatchNoteFormat), ctx.tables.set_number, record.set);
  }
  char time_text[kTimeTextSize];
  TimeText(record.seconds, time_text);
  std::fprintf(file, Text(txt::kRecordedLineStartFormat), time_text, Separator(ctx),
               static_cast<int>(record.seconds), Separator(ctx), record.set);
  for (int i = 0; i < record.count; ++i) {
    const std::string_view field = record.readings[i].text->RecordedField();
    std::fwrite(field.data(), 1, field.size(), file);
  }
  std::fputs(Text(txt::kLineEnd), file);
}

// A field of a downloaded record as it stands in the line, a line end in it as a blank: a CR or
// LF would end the line there (or, as CR LF, read as one character), so that the reader lost
// the rest of the record and took what follows for a line of its own.
void WriteField(std::FILE* file, const uint8_t* field, int size) {
  char text[kNameFieldSize];
  for (int i = 0; i < size; ++i)
    text[i] = field[i] == '\r' || field[i] == '\n' ? ' ' : static_cast<char>(field[i]);
  std::fwrite(text, 1, static_cast<size_t>(size), file);
}

// A coefficient that is infinite or no number has no text the reader takes: written, it would
// leave the field as it was, and the channel undefined. Such a record is left out, with a note
// that says so in its place.
void WriteEquationLine(std::FILE* file, const EquationRecord& record) {
  static_assert(kUnitFieldSize <= kNameFieldSize);
  const int channel = record.channel;
  const float coefficients[kCoefficientCount] = {record.a0, record.a1, record.a2};
  for (int i = 0; i < kCoefficientCount; ++i) {
    if (std::isfinite(coefficients[i])) continue;
    char text[kNumberTextSize];
    FormatShortest(coefficients[i], text);
    std::fprintf(file, Text(txt::kEquationLeftOutFormat), channel, i, text);
    return;
  }
  std::fprintf(file, Text(txt::kEquationChannelFormat), channel);
  WriteField(file, record.name, kNameFieldSize);
  for (const float coefficient : coefficients) {
    char text[kNumberTextSize];
    FormatWithin(coefficient, kCoefficientTextWidth, text);
    std::fprintf(file, Text(txt::kEquationCoefficientFormat), text);
  }
  WriteField(file, record.unit, kUnitFieldSize);
  std::fputs(Text(txt::kLineEnd), file);
}

// format takes the file's name, then the system's reason.
int16_t ChannelListFailure(Context& ctx, txt::Id format, int error) {
  char message[2 * kNameBufferSize + 128];
  std::snprintf(message, sizeof message, Text(format), ctx.channel_list_name, std::strerror(error));
  ctx.out.Write(message);
  return -1;
}

}  // namespace

int16_t LoadChannelList(Context& ctx) {
  std::FILE* file = platform::OpenFile(ctx.channel_list_name, "rb");
  if (file == nullptr) return ChannelListFailure(ctx, txt::kChannelListOpenFailedFormat, errno);
  TableReader reader(file);
  ReadChannelList(ctx.tables, reader);
  std::fclose(file);
  // A list cut short by a failed read (or none at all, from a directory) is no list.
  if (reader.Error() != 0)
    return ChannelListFailure(ctx, txt::kChannelListReadFailedFormat, reader.Error());
  return 0;
}

void WriteRecorded(Context& ctx, RecordedRecords& records) {
  if (ctx.recorded_name[0] == '\0') return;
  std::FILE* file = platform::OpenFile(ctx.recorded_name, "ab");
  if (file == nullptr) {
    ShowRecordedOpenFailure(ctx, errno);
    return;
  }
  errno = 0;
  for (RecordedRecord record; records.Next(&record);) WriteRecord(ctx, file, record);
  CloseWritten(ctx, file, ctx.recorded_name, &ctx.recorded_failure_shown);
}

void StoreDownloadedChannelList(Context& ctx, int set, const uint8_t* channels, int count) {
  const char* name = Text(txt::kDownloadedChannelListName);
  std::FILE* file = platform::OpenToRewrite(name);
  if (file == nullptr) return;
  errno = 0;
  ctx.tables.set_number = static_cast<int16_t>(set);
  std::fprintf(file, Text(txt::kChannelListNumberFormat), ctx.tables.set_number);
  ctx.tables.list_count = 0;
  for (int i = 0; i < count; ++i) {
    ctx.tables.recorded_channels[ctx.tables.list_count++] = channels[i];
    std::fprintf(file, Text(txt::kChannelListNumberFormat), channels[i]);
  }
  CloseWritten(ctx, file, name, &ctx.download_failure_shown, true);
}

void StoreEquationRecords(Context& ctx, const EquationRecords& records) {
  const char* name = Text(txt::kDownloadedEquationsName);
  std::FILE* file = platform::OpenFile(name, "ab");
  if (file == nullptr) return;
  errno = 0;
  for (int i = 0; i < records.Count(); ++i) WriteEquationLine(file, records.Record(i));
  CloseWritten(ctx, file, name, &ctx.download_failure_shown);
}

}  // namespace statmon
