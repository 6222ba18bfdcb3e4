#include "platform/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/terminal_test_screen.h"
#include "tests/patience.h"

namespace platform {
namespace {

using patience::kPatienceMs;

constexpr int Ext(int scan) { return kExtendedKey | scan; }
constexpr std::string_view kRelease = "\x1b[0m";
constexpr std::string_view kCursorOn = "\x1b[?25h";

// A backend on two pipes: keys go in through one, what it draws comes out of the other.
// Neither is a terminal, so the modes of the test's own terminal are never touched.
class TerminalBackendTest : public testing::Test {
 protected:
  TerminalBackendTest() {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    keys_read_ = fds[0];
    keys_write_ = fds[1];
    EXPECT_EQ(pipe(fds), 0);
    screen_read_ = fds[0];
    screen_write_ = fds[1];
    fcntl(screen_read_, F_SETFL, O_NONBLOCK);
    options_.caps = TerminalCaps{kColourTextMode, true};
    options_.input_fd = keys_read_;
    options_.output_fd = screen_write_;
  }
  ~TerminalBackendTest() override {
    for (int fd : {keys_read_, keys_write_, screen_read_, screen_write_})
      if (fd >= 0) close(fd);
  }

  void Type(std::string_view bytes) {
    ASSERT_EQ(write(keys_write_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void EndInput() {
    close(keys_write_);
    keys_write_ = -1;
  }
  // Everything written to the screen since the last call.
  std::string Drawn() {
    std::string bytes;
    char buffer[4096];
    for (ssize_t n; (n = read(screen_read_, buffer, sizeof buffer)) > 0;)
      bytes.append(buffer, static_cast<size_t>(n));
    return bytes;
  }

  TerminalOptions options_;
  int keys_read_, keys_write_, screen_read_, screen_write_;
};

Picture SamplePicture() {
  Picture picture;
  for (Cell& cell : picture.cells) cell = Cell{' ', 0x1A};
  const char text[] = "\xC9\xCD\xCD TELEMETRY \xCD\xCD\xBB";
  for (int i = 0; text[i] != '\0'; ++i)
    picture.At(3 + i, 2) = Cell{static_cast<uint8_t>(text[i]), 0x13};
  picture.cursor_column = 5;
  picture.cursor_row = 4;
  return picture;
}

// Text written between keyboard looks reaches the screen once the refresh interval has passed.
TEST_F(TerminalBackendTest, WritingShowsTheScreenOnlyAfterTheRefreshInterval) {
  for (int interval_ms : {0, 60000}) {
    options_.refresh_interval_ms = interval_ms;
    TerminalBackend terminal(options_);
    terminal.Refresh(SamplePicture());
    EXPECT_EQ(Drawn(), "") << "before the first picture";
    terminal.Present(Picture{});
    Drawn();
    terminal.Refresh(SamplePicture());
    EXPECT_EQ(Drawn().find("TELEMETRY") != std::string::npos, interval_ms == 0) << interval_ms;
    terminal.Close();
    Drawn();
  }
}

// A wait leaves the terminal up to date: the interval counts from the waking, so the first
// text after a long wait is not drawn as a picture of its own before the next look.
TEST_F(TerminalBackendTest, TheRefreshIntervalCountsFromTheEndOfAWait) {
  options_.refresh_interval_ms = 500;
  TerminalBackend terminal(options_);
  terminal.Present(Picture{});
  Drawn();
  EXPECT_FALSE(terminal.WaitForKey(600)) << "no key was typed";
  terminal.Refresh(SamplePicture());
  EXPECT_EQ(Drawn(), "") << "the terminal was shown the latest picture 0 ms ago, not 600";
  terminal.Present(SamplePicture());
  EXPECT_NE(Drawn().find("TELEMETRY"), std::string::npos) << "the next look draws it";
  terminal.Close();
  Drawn();
}

TEST_F(TerminalBackendTest, NothingIsWrittenUntilTheScreenOrKeyboardIsUsed) {
  {
    TerminalBackend terminal(options_);
    EXPECT_EQ(terminal.VideoMode(), kColourTextMode);
    terminal.Beep();
  }
  EXPECT_EQ(Drawn(), "");
}

TEST_F(TerminalBackendTest, DrawsThePictureThenOnlyWhatChanges) {
  Picture picture = SamplePicture();
  TestScreen screen;
  {
    TerminalBackend terminal(options_);
    terminal.Present(picture);
    std::string first = Drawn();
    // Cleared first: colours, the scrolling margins (which homes the cursor), the screen.
    EXPECT_EQ(first.rfind("\x1b[0m\x1b[r\x1b[2J", 0), 0u) << first;
    screen.Apply(first);
    EXPECT_EQ(screen.RowText(2).substr(0, 2), "  ");
    EXPECT_EQ(screen.RowText(2).substr(2, 3), "\u2554");
    EXPECT_EQ(screen.At(10, 2).sgr, (TestSgr{36, 44}));

    terminal.Present(picture);
    EXPECT_EQ(Drawn(), "");

    picture.At(40, 12) = Cell{'7', 0x1C};
    terminal.Beep();
    terminal.Present(picture);
    std::string change = Drawn();
    EXPECT_LT(change.size(), 30u);
    EXPECT_NE(change.find('\a'), std::string::npos);
    screen.Apply(change);
    EXPECT_EQ(screen.At(40, 12).glyph, U'7');
    picture.cursor_visible = false;
    terminal.Present(picture);
    screen.Apply(Drawn());
    EXPECT_FALSE(screen.CursorVisible());
  }
  // Letting go: colours reset, cursor shown at the picture's cursor.
  std::string last = Drawn();
  screen.Apply(last);
  EXPECT_TRUE(screen.Errors().empty());
  EXPECT_TRUE(screen.CursorVisible());
  EXPECT_EQ(screen.CursorColumn(), 5);
  EXPECT_EQ(screen.CursorRow(), 4);
  EXPECT_EQ(screen.Sgr(), TestSgr{});
}

TEST_F(TerminalBackendTest, KeysFromInputThatIsNoTerminal) {
  Type("a\x1b[A\r\x7f\x1bOP\x1b");
  EndInput();
  TerminalBackend terminal(options_);
  // The ESC at the very end is held for the rest of a sequence; the end of input settles it.
  const int expected[] = {'a', Ext(scan::kUp), 13, 8, Ext(scan::kF1), kEscape};
  for (int key : expected) EXPECT_EQ(terminal.ReadKey(), key);
  // Ended input reads as ESC for ever, and is always waiting.
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(terminal.KeyWaiting());
    EXPECT_TRUE(terminal.WaitForKey(60000));
    EXPECT_EQ(terminal.ReadKey(), kEscape);
  }
}

TEST_F(TerminalBackendTest, KeyWaitingLooksWithoutWaiting) {
  TerminalBackend terminal(options_);
  EXPECT_FALSE(terminal.KeyWaiting());
  EXPECT_FALSE(terminal.WaitForKey(0));
  Type("x");
  EXPECT_TRUE(terminal.KeyWaiting());
  EXPECT_EQ(terminal.ReadKey(), 'x');
  EXPECT_FALSE(terminal.KeyWaiting());
}

// The wait that also watches another descriptor (the serial links' wake-up): it ends on
// whichever comes first, a key before the descriptor, and leaves the descriptor unread.
TEST_F(TerminalBackendTest, WaitForKeyOrReadableWatchesTheKeyboardAndTheDescriptor) {
  int other[2];
  ASSERT_EQ(pipe(other), 0);
  {
    TerminalBackend terminal(options_);
    EXPECT_EQ(terminal.WaitForKeyOrReadable(other[0], 0), Wake::kTimeout);
    ASSERT_EQ(write(other[1], "!", 1), 1);
    EXPECT_EQ(terminal.WaitForKeyOrReadable(other[0], kPatienceMs), Wake::kDescriptor);
    EXPECT_EQ(terminal.WaitForKeyOrReadable(other[0], kPatienceMs), Wake::kDescriptor)
        << "not drained";
    Type("k");
    EXPECT_EQ(terminal.WaitForKeyOrReadable(other[0], kPatienceMs), Wake::kKey);
    EXPECT_EQ(terminal.ReadKey(), 'k');
    char drained;
    ASSERT_EQ(read(other[0], &drained, 1), 1);
    EXPECT_EQ(terminal.WaitForKeyOrReadable(-1, 0), Wake::kTimeout);
  }
  {
    // ESC alone still times out into a key while the descriptor stays quiet.
    options_.escape_timeout_ms = 20;
    TerminalBackend terminal(options_);
    Type("\x1b");
    EXPECT_EQ(terminal.WaitForKeyOrReadable(other[0], kPatienceMs), Wake::kKey);
    EXPECT_EQ(terminal.ReadKey(), kEscape);
  }
  // Ctrl-C and a stop signal that arrives during the wait end the program from it.
  EXPECT_EXIT(
      {
        TerminalBackend terminal(options_);
        Type("\x03");
        terminal.WaitForKeyOrReadable(other[0], kPatienceMs);
        std::_Exit(99);
      },
      testing::ExitedWithCode(130), "");
  EXPECT_EXIT(
      {
        TerminalBackend terminal(options_);
        terminal.Present(Picture{});
        std::thread stopper([] {
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
          kill(getpid(), SIGTERM);
        });
        stopper.detach();
        terminal.WaitForKeyOrReadable(other[0], kPatienceMs);
        std::_Exit(99);
      },
      testing::ExitedWithCode(143), "");
  close(other[0]);
  close(other[1]);
}

// A sequence split over two reads is one key; an ESC whose time is up is ESC.
TEST_F(TerminalBackendTest, EscapeTimeout) {
  {
    options_.escape_timeout_ms = 600000;  // never runs out during this test
    TerminalBackend terminal(options_);
    Type("\x1b");
    EXPECT_FALSE(terminal.KeyWaiting());
    Type("[B");
    EXPECT_TRUE(terminal.KeyWaiting());
    EXPECT_EQ(terminal.ReadKey(), Ext(scan::kDown));
  }
  {
    options_.escape_timeout_ms = 0;  // runs out at once
    TerminalBackend terminal(options_);
    Type("\x1b");
    EXPECT_TRUE(terminal.WaitForKey(600000));
    EXPECT_EQ(terminal.ReadKey(), kEscape);
  }
}

TEST_F(TerminalBackendTest, ClosedBackendIsInert) {
  TerminalBackend terminal(options_);
  terminal.Present(SamplePicture());
  terminal.Close();
  Drawn();
  terminal.Present(Picture{});
  EXPECT_EQ(Drawn(), "");
  EXPECT_EQ(terminal.ReadKey(), kEscape);
}

// For a message after the screen: the last picture stays, the cursor goes to a line below it.
TEST_F(TerminalBackendTest, ClosingBelowThePictureLeavesAFreshLineUnderIt) {
  {
    TerminalBackend untouched(options_);
    untouched.CloseBelowPicture();  // never taken over: nothing to give back, nothing written
    EXPECT_EQ(Drawn(), "");
    untouched.Present(SamplePicture());
    EXPECT_NE(Drawn().find("TELEMETRY"), std::string::npos) << "still usable";
  }
  Drawn();
  TerminalBackend terminal(options_);
  terminal.Present(SamplePicture());
  TestScreen screen;
  screen.Apply(Drawn());
  terminal.CloseBelowPicture();
  std::string release = Drawn();
  // The cursor to the picture's last row, then a line end (which the model does not take).
  ASSERT_TRUE(release.ends_with("\x1b[25H" + std::string(kCursorOn) + "\r\n")) << release;
  release.resize(release.size() - 2);
  screen.Apply(release);
  EXPECT_TRUE(screen.Errors().empty());
  EXPECT_EQ(screen.RowText(2).substr(2, 3), "\u2554") << "the picture stays";
  EXPECT_EQ(screen.CursorRow(), 25);
  EXPECT_EQ(screen.CursorColumn(), 1);
  EXPECT_EQ(screen.Sgr(), TestSgr{});
  terminal.CloseBelowPicture();
  terminal.Present(Picture{});
  EXPECT_EQ(Drawn(), "") << "closed once, inert after";
}

// A screen cleared in the starting colours at the end is left to the terminal's own colours,
// which may be light: cleared, not painted grey on black. Below the picture it stays drawn.
TEST_F(TerminalBackendTest, ClosingOnABlankScreenClearsInTheTerminalsColours) {
  Picture blank;
  blank.cursor_column = 1;
  blank.cursor_row = 1;
  {
    TerminalBackend terminal(options_);
    terminal.Present(SamplePicture());
    terminal.Present(blank);
    Drawn();
    terminal.Close();
    EXPECT_EQ(Drawn(), "\x1b[0m\x1b[H\x1b[2J\x1b[?25h");
  }
  TerminalBackend terminal(options_);
  terminal.Present(SamplePicture());
  terminal.Present(blank);
  Drawn();
  terminal.CloseBelowPicture();
  EXPECT_TRUE(Drawn().ends_with("\x1b[25H" + std::string(kCursorOn) + "\r\n"));
}

// Every way out gives the terminal back and ends with the status the shell expects.
TEST_F(TerminalBackendTest, StopPathsGiveTheTerminalBack) {
  struct Case {
    const char* name;
    void (*act)(TerminalBackend&, int keys_write);
    int status;
  };
  const Case cases[] = {
      {"ctrl-c typed",
       [](TerminalBackend& t, int keys) {
         (void)!write(keys, "\x03", 1);
         t.ReadKey();
       },
       130},
      {"SIGINT",
       [](TerminalBackend& t, int) {
         raise(SIGINT);
         t.KeyWaiting();
       },
       130},
      {"SIGTERM while writing",
       [](TerminalBackend& t, int) {
         raise(SIGTERM);
         t.CheckStop();
       },
       143},
      {"SIGHUP",
       [](TerminalBackend& t, int) {
         raise(SIGHUP);
         t.Present(Picture{});
       },
       129},
      {"exit elsewhere", [](TerminalBackend&, int) { std::exit(7); }, 7},
      // A second signal before the program got to the first ends it from the handler.
      {"second signal",
       [](TerminalBackend&, int) {
         raise(SIGTERM);
         raise(SIGHUP);
       },
       143},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          TerminalBackend terminal(options_);
          terminal.Present(SamplePicture());
          c.act(terminal, keys_write_);
          std::_Exit(99);  // reached only if the stop was missed
        },
        testing::ExitedWithCode(c.status), "")
        << c.name;
    std::string drawn = Drawn();
    ASSERT_GE(drawn.size(), kRelease.size() + kCursorOn.size()) << c.name;
    EXPECT_NE(drawn.rfind(kRelease), std::string::npos) << c.name;
    // A stop noticed by the program leaves the cursor on a line of its own below the picture.
    const std::string below = "\x1b[25H" + std::string(kCursorOn) + "\r\n";
    if (c.status != 7 && std::string_view(c.name) != "second signal") {
      EXPECT_TRUE(drawn.ends_with(below)) << c.name;
    } else {
      EXPECT_TRUE(drawn.ends_with(kCursorOn)) << c.name;
    }
  }
}

}  // namespace
}  // namespace platform
