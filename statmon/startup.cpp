/*
 * Carries a run from the command line to the exit status, with one Context holding the buffers,
 * names, tables and colour scheme that the steps share. The text block is made plain first, since
 * defaults, option formats and messages come from it; then buffers are obtained, because name
 * options write into them. Parsing only records choices in Settings and the Context, and
 * RunStatmon acts on them afterwards. Each way out after the allocation passes through
 * ReleaseBuffers.
 */
#include "statmon/startup.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/texts.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "statmon/caltable.h"
#include "statmon/exit_status.h"
#include "statmon/live.h"
#include "statmon/playback.h"
#include "statmon/recorded.h"
#include "statmon/screen.h"

namespace statmon {

namespace {

constexpr int kWhite = 15;
constexpr int kMonoBlackAndWhiteMode = 2;
// Leaves one byte of the name buffer for the terminator.
constexpr int kMaxNameLength = kNameBufferSize - 1;

template <typename T>
T* Obtain(Context& ctx, size_t size) {
  // size counts bytes, not elements, and no constructor runs; callers check for null.
  return static_cast<T*>(ctx.allocator.Allocate(size));
}

// strncpy adds no terminator when source fills all kMaxNameLength characters, so the last byte is
// set by hand.
void CopyName(char* destination, const char* source) {
  std::strncpy(destination, source, kMaxNameLength);
  destination[kMaxNameLength] = '\0';
}

// Stores text upper-cased; a name that does not fit is refused, not cut, since a cut name
// would open or create another file.
bool StoreUpperName(Context& ctx, char* destination, const char* text, Settings& settings) {
  // Tested before anything is written, so a refused name leaves the earlier one in place.
  if (std::strlen(text) > static_cast<size_t>(kMaxNameLength)) {
    ctx.out.Write(Text(txt::kNameTooLongMessage));
    settings.help_requested = true;
    return false;
  }
  size_t i = 0;
  // toupper is undefined for negative values other than EOF, hence the cast for bytes above 127.
  for (; text[i] != '\0'; ++i)
    destination[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
  destination[i] = '\0';
  return true;
}

int16_t Clamp(int value, int low, int high) {
  return static_cast<int16_t>(value < low ? low : value > high ? high : value);
}

// The scan starts from the current port, so an argument without a number keeps it: "-COM3" then
// "-CO" stays 3. "-COM9" reads 9 and is clamped to 4. The length test keeps arg + 4 within the
// string.
void ParsePort(const char* arg, Settings& settings) {
  int port = settings.port;
  // The two characters after the letter ("-COM2") are not examined.
  if (std::strlen(arg) >= 4) std::sscanf(arg + 4, Text(txt::kPortFormat), &port);
  settings.port = Clamp(port, 1, 4);
}

// As with the port, a failed scan keeps the earlier rate: "-R1200" then "-Rfast" stays 1200, while
// "-R110" is raised to 300.
void ParseRate(const char* arg, Settings& settings) {
  int rate = settings.rate;
  std::sscanf(arg + 2, Text(txt::kRateFormat), &rate);
  settings.rate = Clamp(rate, 300, 19200);
}

// One character and nothing after it: a second one would be dropped unseen.
void ParseSeparator(Context& ctx, const char* arg, Settings& settings) {
  char separator = 0;
  // arg[3] is read only after a character was scanned from arg + 2, so it is at worst the
  // terminator. A refusal keeps the earlier separator.
  if (std::sscanf(arg + 2, Text(txt::kSeparatorFormat), &separator) == 1 && arg[3] == '\0') {
    ctx.field_separator = static_cast<unsigned char>(separator);
    return;
  }
  ctx.out.Write(Text(txt::kBadSeparatorMessage));
  settings.help_requested = true;
}

void ParseCapture(Context& ctx, const char* arg, Settings& settings) {
  if (arg[2] == '-') {
    settings.log_mode = kLogNothing;
    return;
  }
  // "-L+" keeps the name given earlier, whereas a bare "-L" stores an empty one.
  if (arg[2] != '+') StoreUpperName(ctx, ctx.capture_name, arg + 2, settings);
  // Only a mode of nothing is changed, so "-OT" followed by "-L" still writes the text log.
  if (settings.log_mode == kLogNothing) settings.log_mode = kLogBinaryCapture;
}

// Replaces whatever mode was set, even by "-L-", so the order of options matters. A missing or
// other letter means binary capture: "-OT" then "-OK" ends at kLogBinaryCapture.
void ParseOutputKind(const char* arg, Settings& settings) {
  switch (std::toupper(static_cast<unsigned char>(arg[2]))) {
    case 'D':
      settings.log_mode = kLogDecodedDump;
      break;
    case 'T':
      settings.log_mode = kLogTextHexLog;
      break;
    default:
      settings.log_mode = kLogBinaryCapture;
      break;
  }
}

void ParseOption(Context& ctx, const char* arg, Settings& settings) {
  // For a lone "-" this points just past the terminator; such an argument reaches the default
  // case, which does not read it.
  const char* rest = arg + 2;
  switch (std::toupper(static_cast<unsigned char>(arg[1]))) {
    case 'B':
      StoreUpperName(ctx, ctx.limits_name, rest, settings);
      break;
    case 'C':
      ParsePort(arg, settings);
      break;
    case 'E':
      StoreUpperName(ctx, ctx.equations_name, rest, settings);
      break;
    case 'K':
      ctx.tnc_setup = false;
      break;
    case 'L':
      ParseCapture(ctx, arg, settings);
      break;
    case 'M':
      // Overrides the scheme that RunStatmon chose from the video mode before parsing.
      ctx.active_scheme = kMonochromeScheme;
      break;
    case 'O':
      ParseOutputKind(arg, settings);
      break;
    case 'R':
      ParseRate(arg, settings);
      break;
    case 'S':
      ParseSeparator(ctx, arg, settings);
      break;
    case 'W':
      // A bare "-W" keeps the earlier name, unlike "-B" and "-E", which then store an empty one.
      if (*rest != '\0') StoreUpperName(ctx, ctx.recorded_name, rest, settings);
      break;
    case 'H':
    case '?':
      settings.help_requested = true;
      break;
    default:
      // Parsing goes on after this, so each unknown option gets its own message.
      ctx.out.Write(Text(txt::kUnknownOptionMessage));
      settings.help_requested = true;
      break;
  }
}

// An argument that starts with "/" is an option unless it is plainly a path: it holds a
// second "/", or it names something that is there ("/COM2" and "/H" stay options).
bool IsOption(const char* arg) {
  if (arg[0] == '-') return true;
  // The file system is asked only when there is no second "/".
  return arg[0] == '/' && std::strchr(arg + 1, '/') == nullptr && !platform::NameExists(arg);
}

void DrawTitleScreen(Context& ctx) {
  struct Line {
    int row;
    ColourRole role;
    txt::Id text;
  };
  // Holds text ids instead of strings; the strings are looked up while drawing, when the text
  // block is plain.
  static constexpr Line kLines[] = {
      {3, kLabelRole, txt::kProgramTitle},     {5, kNormalRole, txt::kTitleLine1},
      {6, kNormalRole, txt::kTitleLine2},      {7, kNormalRole, txt::kTitleLine3},
      {8, kNormalRole, txt::kTitleLine4},      {10, kAboveLimitRole, txt::kTitleLine5},
      {11, kBelowLimitRole, txt::kTitleLine6}, {13, kPromptRole, txt::kTitleLine7},
      {14, kPromptRole, txt::kTitleLine8},     {15, kPromptRole, txt::kTitleLine9},
      {17, kPromptRole, txt::kTitleLine10},
  };
  for (const Line& line : kLines) {
    UseForeground(ctx, line.role);
    PutCentredLine(ctx, line.row, Text(line.text));
  }
}

// Does not clear the screen: after a failed load the message must stay, while a normal end clears
// it separately.
void RestoreScreen(Context& ctx, const platform::ScreenState& saved) {
  ctx.console.SetWindow(1, 1, saved.width, saved.height);
  ctx.console.SetAttribute(saved.attribute);
}

// Positions are relative to the framed window, so GoTo(1, 21) lands on screen column 2, row 22.
// The key prompt follows on the same row.
void ShowEndOfPlayback(Context& ctx) {
  ctx.console.GoTo(1, 21);
  UseForeground(ctx, kPromptRole);
  ctx.console.Printf(Text(txt::kEndOfPlaybackFormat), Text(txt::kEndOfPlaybackText));
  ctx.console.GoTo(15, 21);
  KeyPrompt(ctx);
}

// The run mode's exit status.
int RunMode(Context& ctx, const Settings& settings) {
  if (!settings.playback_requested)
    return RunLiveReception(ctx, settings.port, settings.rate, settings.log_mode);
  // Only the decoded dump mode matters to a replay. The status is held while the prompt waits for
  // a key, which happens after a failed replay too.
  const int status =
      PlayCapture(ctx, settings.playback_name, settings.log_mode == kLogDecodedDump ? 1 : 0);
  ShowEndOfPlayback(ctx);
  return status;
}

}  // namespace

// Needs the plain text block, and must run before ParseArguments, or it would undo a separator
// given with "-S".
void SetInitialValues(Context& ctx) {
  ctx.field_separator = static_cast<unsigned char>(Text(txt::kFieldSeparatorInitial)[0]);
  ctx.tables.cal_version = static_cast<int16_t>(std::atoi(Text(txt::kCalVersionInitial)));
  ctx.tables.set_number = static_cast<int16_t>(std::atoi(Text(txt::kSetNumberInitial)));
  ctx.tables.blink_margin = std::strtof(Text(txt::kBlinkMarginInitial), nullptr);
}

int AllocateBuffers(Context& ctx) {
  ctx.raw = Obtain<uint8_t>(ctx, kRawBufferSize);
  // Shares raw's block, so ReleaseBuffers must free it through raw alone.
  ctx.tables.token_scratch = ctx.raw;  // the equations reader gathers its tokens there
  ctx.decoded = Obtain<uint8_t>(ctx, kDecodedBufferSize);
  bool obtained = ctx.raw != nullptr && ctx.decoded != nullptr;
  if (obtained) {
    char** names[] = {&ctx.equations_name, &ctx.limits_name, &ctx.capture_name, &ctx.recorded_name,
                      &ctx.channel_list_name};
    for (char** name : names) {
      *name = Obtain<char>(ctx, kNameBufferSize);
      // One failure does not stop the loop, but obtained stays false from then on, and the
      // defaults below are copied only if every name has its buffer.
      obtained = obtained && *name != nullptr;
    }
  }
  if (obtained) {
    CopyName(ctx.equations_name, Text(txt::kDefaultEquationsName));
    CopyName(ctx.limits_name, Text(txt::kDefaultLimitsName));
    CopyName(ctx.channel_list_name, Text(txt::kDefaultChannelListName));
    ctx.capture_name[0] = '\0';
    ctx.recorded_name[0] = '\0';
  }
  ctx.tables.recorded_channels = Obtain<uint8_t>(ctx, kRecordedListSize);
  ctx.tables.cal_table = Obtain<ChannelCal>(ctx, sizeof(ChannelCal) * kChannelCount);
  // Cleared, so that nothing reads what the heap left there before the tables are loaded.
  if (ctx.tables.recorded_channels != nullptr) std::memset(ctx.tables.recorded_channels, 0, kRecordedListSize);
  if (ctx.tables.cal_table != nullptr) std::memset(ctx.tables.cal_table, 0, sizeof(ChannelCal) * kChannelCount);
  // Blocks that were obtained stay in ctx for the caller to hand to ReleaseBuffers.
  if (!obtained || ctx.tables.recorded_channels == nullptr || ctx.tables.cal_table == nullptr) {
    ctx.out.Write(Text(txt::kOutOfMemoryMessage));
    return -1;
  }
  return 0;
}

// Each pointer is nulled after its release, so a second call frees nothing twice. A buffer added
// to AllocateBuffers needs an entry here as well.
void ReleaseBuffers(Context& ctx) {
  void** blocks[] = {reinterpret_cast<void**>(&ctx.raw),
                     reinterpret_cast<void**>(&ctx.decoded),
                     reinterpret_cast<void**>(&ctx.equations_name),
                     reinterpret_cast<void**>(&ctx.limits_name),
                     reinterpret_cast<void**>(&ctx.capture_name),
                     reinterpret_cast<void**>(&ctx.recorded_name),
                     reinterpret_cast<void**>(&ctx.channel_list_name),
                     reinterpret_cast<void**>(&ctx.tables.recorded_channels),
                     reinterpret_cast<void**>(&ctx.tables.cal_table)};
  for (void** block : blocks) {
    if (*block != nullptr) ctx.allocator.Release(*block);
    *block = nullptr;
  }
}

void ParseArguments(Context& ctx, int argc, const char* const* argv, Settings& settings) {
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    // Only the first "--" is consumed; with "-- --" the second becomes the capture's name.
    if (!options_ended && std::strcmp(arg, "--") == 0) {
      options_ended = true;
    } else if (!options_ended && IsOption(arg)) {
      ParseOption(ctx, arg, settings);
    } else if (StoreUpperName(ctx, settings.playback_name, arg, settings)) {
      // Reached only when the name was stored. A later name replaces an earlier one.
      settings.playback_requested = true;
    }
  }
}

int RunStatmon(const Platform& os, int argc, const char* const* argv) {
  Context ctx(os);
  // Taken before anything touches the console, since RestoreScreen returns to this size and
  // attribute.
  const platform::ScreenState saved = ctx.console.State();
  const bool mono_mode =
      saved.video_mode == kMonoBlackAndWhiteMode || saved.video_mode == platform::kMonoTextMode;
  ctx.active_scheme = mono_mode ? kMonochromeScheme : kColourScheme;
  DescrambleTextBlock();
  SetInitialValues(ctx);
  if (AllocateBuffers(ctx) != 0) {
    ReleaseBuffers(ctx);
    return kExitStartFailed;
  }

  Settings settings;
  ParseArguments(ctx, argc, argv, settings);
  // Decided before the console or the time zone is changed, so help leaves both alone. Bad options
  // also end here, with kExitDone.
  if (settings.help_requested) {
    ctx.out.Write(Text(txt::kHelpText));
    ReleaseBuffers(ctx);
    return kExitDone;
  }

  platform::SetTimeZone(Text(txt::kTimeZoneAssignment));
  // Colours are set before clearing because the blanks take them: 0x1F in the colour scheme, white
  // 15 on background 1.
  ctx.console.SetForeground(kWhite);
  UseBackground(ctx, kBackgroundRole);
  ctx.console.ClearWindow();
  DrawTitleScreen(ctx);
  ctx.console.Flush();  // on show while the tables load
  // If the channel list fails, the calibration table is not tried.
  if (LoadChannelList(ctx) != 0 || LoadCalTable(ctx) != 0) {
    // The loader's message stays on show: the screen is not cleared.
    RestoreScreen(ctx, saved);
    ctx.console.Flush();
    ReleaseBuffers(ctx);
    return kExitStartFailed;
  }

  OpenFramedWindow(ctx, 1, 1, platform::kScreenColumns, platform::kScreenRows,
                   Text(txt::kProgramTitle));
  const int status = RunMode(ctx, settings);

  // The window must be the whole screen again before ClearWindow, or only the area inside the
  // frame would be cleared.
  RestoreScreen(ctx, saved);
  ctx.console.ClearWindow();
  ctx.console.Flush();
  ReleaseBuffers(ctx);
  return status;
}

}  // namespace statmon
