#include "statmon/startup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/texts.h"
#include "statmon/screen.h"
#include "statmon/test_support.h"

namespace statmon {
namespace {

using testing::TestMonitor;

int Count(const std::string& text, const std::string& what) {
  int count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

struct Parsed {
  Settings settings;
  std::string capture, recorded, limits, equations, out;
  int scheme;
  char separator;
};

Parsed Parse(const std::vector<std::string>& args) {
  DescrambleTextBlock();
  TestMonitor m;
  EXPECT_EQ(AllocateBuffers(m.ctx), 0);
  std::vector<const char*> argv{"STATMON"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  Parsed parsed;
  ParseArguments(m.ctx, static_cast<int>(argv.size()), argv.data(), parsed.settings);
  parsed.capture = m.ctx.capture_name;
  parsed.recorded = m.ctx.recorded_name;
  parsed.limits = m.ctx.limits_name;
  parsed.equations = m.ctx.equations_name;
  parsed.scheme = m.ctx.active_scheme;
  parsed.separator = static_cast<char>(m.ctx.field_separator);
  parsed.out = m.out.text();
  ReleaseBuffers(m.ctx);
  return parsed;
}

TEST(StartupArguments, PortAndRateAreClampedAndKeptWhenNotANumber) {
  struct Case {
    std::vector<std::string> args;
    int port, rate;
  };
  const Case cases[] = {
      {{}, 1, 4800},
      // The two characters after the letter are not looked at.
      {{"-Cxx3"}, 3, 4800},
      {{"-COM9"}, 4, 4800},
      {{"-cab0"}, 1, 4800},
      {{"-COM3", "-CO"}, 3, 4800},  // fewer than five characters: the earlier port stays
      {{"-COM2", "-COMx"}, 2, 4800},
      {{"-R110"}, 1, 300},
      {{"-R300"}, 1, 300},
      {{"-r9600"}, 1, 9600},
      {{"-R20000"}, 1, 19200},
      {{"-R99999999999"}, 1, 19200},
      {{"-R1200", "-Rfast"}, 1, 1200},
  };
  for (const Case& c : cases) {
    Parsed p = Parse(c.args);
    EXPECT_EQ(p.settings.port, c.port) << ::testing::PrintToString(c.args);
    EXPECT_EQ(p.settings.rate, c.rate) << ::testing::PrintToString(c.args);
    EXPECT_FALSE(p.settings.help_requested);
  }
}

TEST(StartupArguments, CaptureOptionsSetTheLogModeAndName) {
  struct Case {
    std::vector<std::string> args;
    int log_mode;
    std::string capture;
  };
  const Case cases[] = {
      {{}, 1, ""},
      {{"-L-"}, 0, ""},
      {{"-L-", "-L"}, 1, ""},
      {{"-Lrun.kss"}, 1, "RUN.KSS"},
      {{"-Lrun.kss", "-L"}, 1, ""},
      {{"-Lrun.kss", "-L+"}, 1, "RUN.KSS"},
      {{"-L-", "-L+"}, 1, ""},
      {{"-L-", "-Lx"}, 1, "X"},
      {{"-OT", "-L"}, 2, ""},
      {{"-OD", "-Lname"}, 3, "NAME"},
      {{"-L-", "-OT"}, 2, ""},
      {{"-O"}, 1, ""},
      {{"-OX"}, 1, ""},
      {{"-Od"}, 3, ""},
      {{"/oD"}, 3, ""},
      {{"-OT", "-OK"}, 1, ""},
  };
  for (const Case& c : cases) {
    Parsed p = Parse(c.args);
    EXPECT_EQ(p.settings.log_mode, c.log_mode) << ::testing::PrintToString(c.args);
    EXPECT_EQ(p.capture, c.capture) << ::testing::PrintToString(c.args);
  }
}

TEST(StartupArguments, NameOptionsDifferWhenNothingFollows) {
  Parsed defaults = Parse({});
  EXPECT_EQ(defaults.limits, "LIMITS.DAT");
  EXPECT_EQ(defaults.equations, "EQUATION.DAT");
  EXPECT_EQ(defaults.recorded, "");

  Parsed named = Parse({"-bmy.lim", "-Eeq/cal.dat", "/Wrec.txt"});
  EXPECT_EQ(named.limits, "MY.LIM");
  EXPECT_EQ(named.equations, "EQ/CAL.DAT");
  EXPECT_EQ(named.recorded, "REC.TXT");

  Parsed emptied = Parse({"-Wrec.txt", "-W", "-B", "-E"});
  EXPECT_EQ(emptied.recorded, "REC.TXT");  // -W alone keeps the earlier name
  EXPECT_EQ(emptied.limits, "");
  EXPECT_EQ(emptied.equations, "");
}

TEST(StartupArguments, PlaybackNamesAreUpperCasedAndTheLastOneWins) {
  Parsed one = Parse({"capture.log"});
  EXPECT_TRUE(one.settings.playback_requested);
  EXPECT_STREQ(one.settings.playback_name, "CAPTURE.LOG");
  Parsed two = Parse({"first.kss", "-M", "second.kss"});
  EXPECT_STREQ(two.settings.playback_name, "SECOND.KSS");
  EXPECT_EQ(two.scheme, kMonochromeScheme);
}

// "/" starts an option only where the argument is no path; "--" ends the options.
TEST(StartupArguments, SlashArgumentsThatArePathsAndTheEndOfTheOptions) {
  struct Case {
    std::vector<std::string> args;
    const char* playback;  // nullptr: none requested
    int port;
    bool help;
    int unknown;  // unrecognised-option messages
  };
  const Case cases[] = {
      // A second "/" makes a path, whether or not it is there.
      {{"/tmp/caps/70040907.KSS"}, "/TMP/CAPS/70040907.KSS", 1, false, 0},
      {{"/no/such/dir/"}, "/NO/SUCH/DIR/", 1, false, 0},
      {{"/Eeq/cal.dat"}, "/EEQ/CAL.DAT", 1, false, 0},  // a value with "/" needs "-E"
      // One "/": a path if it names something that is there, found whatever its case.
      {{"/etc"}, "/ETC", 1, false, 0},
      {{"/ETC"}, "/ETC", 1, false, 0},
      {{"/"}, "/", 1, false, 0},
      // Else an option, as before.
      {{"/com2"}, nullptr, 2, false, 0},
      {{"/h"}, nullptr, 1, true, 0},
      {{"/nosuchfile.kss"}, nullptr, 1, true, 1},  // there is no option N
      // After "--" everything is a name; a second "--" too.
      {{"--", "-X"}, "-X", 1, false, 0},
      {{"--", "/h"}, "/H", 1, false, 0},
      {{"-COM3", "--", "-COM2"}, "-COM2", 3, false, 0},
      {{"--", "--"}, "--", 1, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Parsed p = Parse(c.args);
    EXPECT_EQ(p.settings.playback_requested, c.playback != nullptr);
    if (c.playback != nullptr) {
      EXPECT_STREQ(p.settings.playback_name, c.playback);
    }
    EXPECT_EQ(p.settings.port, c.port);
    EXPECT_EQ(p.settings.help_requested, c.help);
    EXPECT_EQ(Count(p.out, Text(txt::kUnknownOptionMessage)), c.unknown);
  }
}

TEST(StartupArguments, OverlongNamesAreRefusedNotCut) {
  const std::string name79(79, 'a'), name80(80, 'a');
  Parsed fits = Parse({name79, "-L" + name79});
  EXPECT_FALSE(fits.settings.help_requested);
  EXPECT_EQ(std::string(fits.settings.playback_name), std::string(79, 'A'));
  EXPECT_EQ(fits.capture, std::string(79, 'A'));

  for (const std::string& arg :
       {name80, "-L" + name80, "-B" + name80, "-E" + name80, "-W" + name80}) {
    Parsed refused = Parse({"-Lkeep", "-Bkeep", "-Ekeep", "-Wkeep", arg});
    EXPECT_TRUE(refused.settings.help_requested) << arg;
    EXPECT_FALSE(refused.settings.playback_requested);
    EXPECT_EQ(Count(refused.out, Text(txt::kNameTooLongMessage)), 1);
    for (const std::string& kept :
         {refused.capture, refused.limits, refused.equations, refused.recorded})
      EXPECT_EQ(kept, "KEEP") << arg;
  }
}

TEST(StartupArguments, SeparatorAndUnknownOptions) {
  Parsed semicolon = Parse({"-S;"});
  EXPECT_EQ(semicolon.separator, ';');
  EXPECT_FALSE(semicolon.settings.help_requested);
  EXPECT_EQ(Parse({}).separator, ',');

  // Exactly one character: none, or a second one, is refused.
  for (const char* refused : {"-S", "-Sab", "-S;;", "/s\t,"}) {
    Parsed bad = Parse({"-S|", refused});
    EXPECT_TRUE(bad.settings.help_requested) << refused;
    EXPECT_EQ(Count(bad.out, Text(txt::kBadSeparatorMessage)), 1) << refused;
    EXPECT_EQ(bad.separator, '|') << refused;
  }

  Parsed unknown = Parse({"-X", "-", "/Q"});
  EXPECT_TRUE(unknown.settings.help_requested);
  EXPECT_EQ(Count(unknown.out, Text(txt::kUnknownOptionMessage)), 3);
  for (const char* help : {"-H", "-h", "/h", "-?"})
    EXPECT_TRUE(Parse({help}).settings.help_requested) << help;
}

TEST(Startup, HelpGoesToStandardOutputAndLeavesScreenAndTimeZoneAlone) {
  setenv("TZ", "EST5EDT", 1);
  TestMonitor m;
  EXPECT_EQ(m.Run({"-X", "-Y", "capture.kss"}), 0);
  EXPECT_EQ(Count(m.out.text(), Text(txt::kUnknownOptionMessage)), 2);
  EXPECT_EQ(Count(m.out.text(), Text(txt::kHelpText)), 1);
  EXPECT_EQ(m.backend.Presents(), 0);
  EXPECT_EQ(m.Row(1), std::string(80, ' '));
  EXPECT_STREQ(std::getenv("TZ"), "EST5EDT");
  EXPECT_EQ(m.allocator.live(), 0u);
}

TEST(Startup, AnyFailedAllocationEndsWith255BeforeTheArgumentsAreRead) {
  int allocations;
  {
    TestMonitor counting;
    AllocateBuffers(counting.ctx);
    allocations = counting.allocator.allocations();
    ReleaseBuffers(counting.ctx);
  }
  EXPECT_EQ(allocations, 9);
  for (int fail_at = 1; fail_at <= allocations; ++fail_at) {
    TestMonitor m(platform::kColourTextMode, fail_at);
    EXPECT_EQ(m.Run({"-H"}), 255) << fail_at;
    EXPECT_EQ(m.out.text(), Text(txt::kOutOfMemoryMessage)) << fail_at;
    EXPECT_EQ(m.backend.Presents(), 0);
    EXPECT_EQ(m.allocator.live(), 0u);
  }
}

TEST(Startup, TitleScreenLinesAreCentredInTheirRoleColours) {
  testing::RunDirectory dir;
  TestMonitor m;
  m.Run({"capture.kss"});
  ASSERT_GE(m.backend.History().size(), 1u);
  const platform::Picture& title = m.backend.History().front();
  auto centred_at = [&](int row, txt::Id id, ColourRole role) {
    const std::string text = Text(id);
    const int column = (80 - static_cast<int>(text.size())) / 2;
    std::string shown;
    for (size_t i = 0; i < text.size(); ++i)
      shown += static_cast<char>(title.At(column + static_cast<int>(i), row).ch);
    EXPECT_EQ(shown, text) << row;
    EXPECT_EQ(title.At(column, row).attr, 0x10 | RoleColour(m.ctx, role)) << row;
    EXPECT_EQ(title.At(column - 1, row).ch, ' ');
  };
  centred_at(3, txt::kProgramTitle, kLabelRole);
  centred_at(5, txt::kTitleLine1, kNormalRole);
  centred_at(8, txt::kTitleLine4, kNormalRole);
  centred_at(10, txt::kTitleLine5, kAboveLimitRole);
  centred_at(11, txt::kTitleLine6, kBelowLimitRole);
  centred_at(13, txt::kTitleLine7, kPromptRole);
  centred_at(17, txt::kTitleLine10, kPromptRole);
  // The rest of the screen is cleared in white on the background colour.
  EXPECT_EQ(title.At(1, 1), (platform::Cell{' ', 0x1F}));
  EXPECT_EQ(title.At(80, 25), (platform::Cell{' ', 0x1F}));
}

TEST(Startup, ReplayEndsWithTheMessageAKeyAndAClearedScreen) {
  setenv("TZ", "EST5EDT", 1);
  testing::RunDirectory dir;
  testing::WriteFile(dir.File("CAPTURE.KSS"), "");
  TestMonitor m;
  m.backend.AddKey(' ');  // ends the table viewer
  m.backend.AddKey('q');
  EXPECT_EQ(m.Run({"capture.kss"}), 0);
  EXPECT_STREQ(std::getenv("TZ"), "UTC0");
  // The key was read with the main window and the end-of-replay line on show; the last
  // picture is the cleared screen.
  ASSERT_GE(m.backend.History().size(), 2u);
  const platform::Picture& waiting = m.backend.History().end()[-2];
  std::string row22;
  for (int column = 1; column <= 80; ++column)
    row22 += static_cast<char>(waiting.At(column, 22).ch);
  const std::string message = Text(txt::kEndOfPlaybackText);
  EXPECT_EQ(row22.substr(1, message.size()), message);
  EXPECT_EQ(row22.substr(15, std::strlen(Text(txt::kKeyPromptText))), Text(txt::kKeyPromptText));
  EXPECT_EQ(waiting.At(1, 1).ch, 0xC9);
  EXPECT_EQ(waiting.At(80, 25).ch, 0xBC);
  EXPECT_EQ(m.backend.KeysLeft(), 0u);
  // Shutdown: whole screen, starting attribute, cleared and shown; buffers given back.
  EXPECT_EQ(m.backend.Shown().At(1, 1), (platform::Cell{' ', platform::kStartAttribute}));
  EXPECT_EQ(m.Row(1), std::string(80, ' '));
  EXPECT_EQ(m.console.At(40, 12).attr, platform::kStartAttribute);
  EXPECT_EQ(m.console.Attribute(), platform::kStartAttribute);
  m.console.GoTo(80, 25);
  EXPECT_EQ(m.console.WhereX(), 80);
  EXPECT_EQ(m.allocator.live(), 0u);
}

// The tables load after the title screen; if one cannot be read the run ends with 255 and
// the loader's message stays where it was written.
TEST(Startup, ATableThatCannotBeReadEndsTheRunWith255) {
  struct Case {
    const char* missing;
    bool directory;     // a directory in its place, which opens but cannot be read
    std::string out;    // standard output
    std::string row19;  // the screen at the end, from column 2
  };
  const Case cases[] = {
      {"CHANNELS.DAT", false,
       "Cannot open the channel list CHANNELS.DAT: No such file or directory\n", ""},
      {"EQUATION.DAT", false, "",
       "Cannot open the equations file EQUATION.DAT: No such file or directory"},
      {"CHANNELS.DAT", true, "Cannot read the channel list CHANNELS.DAT: Is a directory\n", ""},
      {"EQUATION.DAT", true, "", "Cannot read the equations file EQUATION.DAT: Is a directory"},
  };
  for (const Case& c : cases) {
    testing::RunDirectory dir;
    ASSERT_EQ(std::remove(dir.File(c.missing).c_str()), 0);
    if (c.directory) {
      ASSERT_EQ(mkdir(dir.File(c.missing).c_str(), 0755), 0);
    }
    TestMonitor m;
    EXPECT_EQ(m.Run({"capture.kss"}), 255) << c.missing;
    EXPECT_EQ(m.out.text(), c.out) << c.missing;
    // Not cleared: the title screen, and no loading window.
    EXPECT_EQ(m.Text(3, 27, 51), Text(txt::kProgramTitle)) << c.missing;  // 25 characters, centred
    EXPECT_EQ(m.Text(19, 2, 1 + static_cast<int>(c.row19.size())), c.row19) << c.missing;
    EXPECT_EQ(m.Row(23), std::string(80, ' ')) << c.missing;
    std::string shown;  // the last picture the terminal got
    for (int column = 2; column <= 1 + static_cast<int>(c.row19.size()); ++column)
      shown += static_cast<char>(m.backend.Shown().At(column, 19).ch);
    EXPECT_EQ(shown, c.row19) << "the message is on show";
    // Whole screen, starting attribute, buffers given back.
    m.console.GoTo(80, 25);
    EXPECT_EQ(m.console.WhereX(), 80);
    EXPECT_EQ(m.console.Attribute(), platform::kStartAttribute);
    EXPECT_EQ(m.allocator.live(), 0u);
  }
}

// A run mode that could not start ends the run with a status of its own, after its message,
// a key and the usual shutdown; the test platform has no serial ports.
TEST(Startup, EachRunModeThatCannotStartEndsWithItsOwnStatus) {
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  const Case cases[] = {
      {{"EMPTY.KSS"}, 0},                             // replayed: nothing in it
      {{"NONE.KSS"}, 5},                              // the capture is not there
      {{"DIR.KSS"}, 5},                               // it cannot be read
      {{"-OD", "-LNODIR/DUMP.CSV", "EMPTY.KSS"}, 3},  // the dump cannot be created
      {{"-OD"}, 4},                                   // live reception writes no dump
      {{}, 1},                                        // no serial port to open
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    testing::RunDirectory dir;
    testing::WriteFile(dir.File("EMPTY.KSS"), "");
    ASSERT_EQ(mkdir(dir.File("DIR.KSS").c_str(), 0755), 0);
    TestMonitor m;
    EXPECT_EQ(m.Run(c.args), c.status);
    EXPECT_EQ(m.Row(12), std::string(80, ' ')) << "shut down as after any run";
    EXPECT_EQ(m.allocator.live(), 0u);
  }
}

TEST(Startup, MonochromeSchemeFromTheVideoModeOrTheOption) {
  struct Case {
    int video_mode;
    std::vector<std::string> args;
    uint8_t frame_attribute;
  };
  const Case cases[] = {
      {platform::kColourTextMode, {"c.kss"}, 0x13},
      {platform::kColourTextMode, {"-M", "c.kss"}, 0x07},
      {platform::kMonoTextMode, {"c.kss"}, 0x07},
      {2, {"c.kss"}, 0x07},
  };
  testing::RunDirectory dir;
  testing::WriteFile(dir.File("C.KSS"), "");
  for (const Case& c : cases) {
    TestMonitor m(c.video_mode);
    EXPECT_EQ(m.Run(c.args), 0);
    ASSERT_GE(m.backend.History().size(), 2u);
    EXPECT_EQ(m.backend.History().end()[-2].At(1, 12).attr, c.frame_attribute) << c.video_mode;
  }
}

}  // namespace
}  // namespace statmon
