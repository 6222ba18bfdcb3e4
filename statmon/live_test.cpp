#include "statmon/live.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "core/texts.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/pc_model.h"
#include "statmon/screen.h"
#include "reception/serial_ports.h"
#include "statmon/startup.h"
#include "statmon/test_support.h"

namespace statmon {
namespace {

using platform::LinkState;
using platform::LinkStatus;
using testing::TempDir;
using testing::TestMonitor;

constexpr int Ext(int scan) { return platform::kExtendedKey | scan; }

// "C0 00 41" as bytes.
std::string Hex(const char* text) {
  std::string bytes;
  for (const char* p = text; *p != '\0';) {
    if (*p == ' ') {
      ++p;
      continue;
    }
    bytes.push_back(static_cast<char>(std::strtol(std::string(p, 2).c_str(), nullptr, 16)));
    p += 2;
  }
  return bytes;
}

// What the far end does while live reception waits, one event per wait.
struct Event {
  enum Kind {
    kReceive,
    kTick,
    kKeys,
    kLose,
    kReturn,
    kGone,
    kRetryFails,
    kOtherDevice,
    kRate,
    kWake,  // the links' wake-up after a change of state: a wait ends, nothing else happens
    kPass,  // time passes while the monitor waits: keys[0] milliseconds
  } kind;
  std::string bytes = {};      // kReceive: what arrives; kLose, kGone, kRetryFails: the reason
  std::vector<int> keys = {};  // kKeys: pressed one after another; kRate: asked, in force
};
Event Receive(const std::string& bytes) { return {Event::kReceive, bytes}; }
Event Key(int key) { return {Event::kKeys, "", {key}}; }
Event Lose(const std::string& reason) { return {Event::kLose, reason}; }
Event Return() { return {Event::kReturn, ""}; }
Event GoForGood(const std::string& reason) { return {Event::kGone, reason}; }
Event RetryFails(const std::string& reason) { return {Event::kRetryFails, reason}; }
Event OtherDevice() { return {Event::kOtherDevice, ""}; }
Event Rate(int asked, int in_force) { return {Event::kRate, "", {asked, in_force}}; }
Event Wake() { return {Event::kWake, ""}; }
Event Pass(int ms) { return {Event::kPass, "", {ms}}; }

// Fake time whose sleeps run the PC's timer tick, once every 54.925 ms, as the real one does
// meanwhile.
class TickingClock : public platform::Clock {
 public:
  static constexpr int64_t kTickNs = 54925401;
  std::function<void(int ms)> on_sleep;  // before the time passes
  std::function<void()> on_tick;

  int64_t Now() override { return now_ns_ / 1000000000; }
  int64_t MonotonicMs() override { return now_ns_ / 1000000; }
  void SleepMs(int ms) override {
    if (on_sleep) on_sleep(ms);
    const int64_t end = now_ns_ + int64_t{ms} * 1000000;
    for (; next_tick_ns_ <= end; next_tick_ns_ += kTickNs) {
      now_ns_ = next_tick_ns_;
      on_tick();
    }
    now_ns_ = end;
  }

 private:
  int64_t now_ns_ = 0;
  int64_t next_tick_ns_ = kTickNs;
};

// The serial side for one test: a PC model, a TNC that receives whatever the UART sends, and
// a script of events run one per wait of the monitor.
class ScriptedPorts : public SerialPorts {
 public:
  int Open(int port, std::string* error) override {
    log.push_back("open " + std::to_string(port));
    if (!open_error.empty()) {
      *error = open_error;
      return open_failure;
    }
    index_ = port - 1;
    Change(LinkState::kUp, "");
    return 0;
  }
  void Close(int port) override {
    log.push_back("close " + std::to_string(port));
    Change(LinkState::kClosed, "");
  }
  std::string Device(int) override { return device; }
  LinkStatus Status(int) override { return status_; }
  // What came while the return was held reaches the UART now.
  void Resume(int) override {
    ++resumes;
    status_.held = false;
    const std::string waiting = held_bytes_;
    held_bytes_.clear();
    if (!waiting.empty()) ReceiveWhatTheUartTakes(waiting);
  }
  int WakeFd() override { return 99; }  // the headless wait never polls it
  void DrainWakeups() override {}
  platform::PcOperations& Pc() override { return pc; }

  void Tick() {
    pc.Tick();
    TakeTransmitted();
  }
  // Runs the next event (keys go to keyboard); false when the script has ended.
  bool RunNext(platform::HeadlessBackend& keyboard) {
    if (script.empty()) return false;
    Event event = script.front();
    script.pop_front();
    switch (event.kind) {
      case Event::kReceive:
        if (status_.held)
          held_bytes_ += event.bytes;
        else
          ReceiveWhatTheUartTakes(event.bytes);
        break;
      case Event::kTick:
        Tick();
        break;
      case Event::kKeys:
        for (int key : event.keys) keyboard.AddKey(key);
        break;
      case Event::kLose:
        Change(LinkState::kLost, device + ": " + event.bytes);
        break;
      case Event::kReturn:
        Change(LinkState::kBack, "");
        status_.held = true;
        break;
      case Event::kGone:
        Change(LinkState::kGone, device + ": " + event.bytes);
        break;
      case Event::kRetryFails:
        status_.retry_failure = event.bytes;
        break;
      case Event::kOtherDevice:
        status_.other_device = true;
        break;
      case Event::kRate:
        status_.rate_asked = event.keys[0];
        status_.rate_in_force = event.keys[1];
        break;
      case Event::kWake:
        break;
      case Event::kPass:
        pass_time(event.keys[0]);
        break;
    }
    return true;
  }

  platform::PcModel pc;
  std::deque<Event> script;
  std::string open_error;  // Open fails with it when set
  int open_failure = -1;   // and returns this
  std::string device = "/dev/ttyUSB0";
  std::string tnc;               // every byte the UART sent
  std::vector<std::string> log;  // opens, closes and (from the rig) sleeps, in order
  int resumes = 0;
  std::function<void(int ms)> pass_time;  // moves the rig's clock on

 private:
  void Change(LinkState state, const std::string& reason) {
    LinkStatus changed;
    changed.state = state;
    changed.device = device;
    changed.reason = reason;
    changed.changes = status_.changes + 1;
    status_ = changed;
  }
  // As a link does: one byte at a time while the UART takes them; the rest waits for the
  // lines to rise again at a tick after the foreground has emptied the ring.
  void ReceiveWhatTheUartTakes(const std::string& bytes) {
    const size_t taken =
        pc.Feed(index_, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (taken == bytes.size()) return;
    script.push_front(Receive(bytes.substr(taken)));
    script.push_front(Event{Event::kTick, ""});
  }
  void TakeTransmitted() {
    for (int byte; (byte = pc.TakeTransmitted(index_)) >= 0;)
      tnc.push_back(static_cast<char>(byte));
  }

  int index_ = 0;
  LinkStatus status_;
  std::string held_bytes_;  // received after a return, before Resume
};

// A monitor as start-up hands it to live reception, on the scripted ports and ticking clock.
// The last event of every script is ESC, with the answer to the question typed ahead.
struct LiveRig {
  LiveRig() : os{m.console, clock, m.out, m.allocator, &ports}, ctx(os) {
    DescrambleTextBlock();
    platform::SetTimeZone("TZ=UTC0");
    if (AllocateBuffers(ctx) != 0) std::abort();
    std::snprintf(ctx.capture_name, kNameBufferSize, "%s", dir.File("LIVE.KSS").c_str());
    OpenFramedWindow(ctx, 1, 1, 80, 25, "");
    clock.on_tick = [this] { ports.Tick(); };
    ports.pass_time = [this](int ms) { clock.SleepMs(ms); };
    clock.on_sleep = [this](int ms) {
      ports.log.push_back("sleep " + std::to_string(ms));
      tnc_at_sleeps.push_back(ports.tnc);
      screens_at_sleeps.push_back(m.console.Snapshot());
    };
    m.backend.SetWaitHook([this] {
      if (!ports.script.empty() && ports.script.front().kind == Event::kKeys)
        screens_at_keys.push_back(m.backend.Shown());
      return ports.RunNext(m.backend);
    });
  }
  ~LiveRig() {
    if (ctx.log_file != nullptr) std::fclose(ctx.log_file);
    ReleaseBuffers(ctx);
  }

  void Run(int log_mode, const std::vector<Event>& events, int port = 1,
           std::vector<int> answer = {}) {
    ports.script.assign(events.begin(), events.end());
    answer.insert(answer.begin(), platform::kEscape);
    ports.script.push_back(Event{Event::kKeys, "", answer});
    EXPECT_EQ(RunLiveReception(ctx, port, 4800, log_mode), 0);
  }
  std::string Capture() const { return testing::ReadFile(ctx.capture_name); }
  // A row of a picture (screen row), all 80 columns.
  static std::string RowOf(const platform::Picture& picture, int row) {
    std::string text;
    for (int column = 1; column <= 80; ++column)
      text.push_back(static_cast<char>(picture.At(column, row).ch));
    return text;
  }
  // Rows 21 to 23 of the main window (screen rows 22 to 24) as the user saw them at ESC.
  std::vector<std::string> RowsAtEscape() const {
    const platform::Picture& seen = screens_at_keys.back();
    return {RowOf(seen, 22).substr(1, 78), RowOf(seen, 23).substr(1, 78),
            RowOf(seen, 24).substr(1, 78)};
  }

  TestMonitor m;
  ScriptedPorts ports;
  TickingClock clock;
  TempDir dir;
  Platform os;
  Context ctx;
  std::vector<std::string> tnc_at_sleeps;
  std::vector<platform::Picture> screens_at_sleeps;
  std::vector<platform::Picture> screens_at_keys;
};

// A main-window row: text and blanks to 78 columns.
std::string Row(const std::string& text) { return text + std::string(78 - text.size(), ' '); }

const std::string kSetup = "\x03\rKISS ON\rRESTART\r";  // Ctrl-C and CR, KISS ON, RESTART
const std::string kKissExit = Hex("C0 C0 FF C0");
const std::string kWaiting = "Waiting for frames from the TNC. ESC ends.";
const std::string kWaitingNext = "Waiting for the next frame. ESC ends.";
const std::string kNoUpper = Row("");
const std::string kNoLower = Row("");
// Text frames: the header 00 00 00 03, type 1 (upper line) or 6 (lower line), two characters.
const std::string kUpperA1 = Hex("C0 00 00 00 00 03 01 41 31 C0");
const std::string kLowerC3 = Hex("C0 00 00 00 00 03 06 43 33 C0");
const std::string kA1Line = "[Thu Jan 01 00:00:03 1970] 00 00 00 03 01 41 31\r\n";
const std::string kC3Line = "[Thu Jan 01 00:00:03 1970] 00 00 00 03 06 43 33\r\n";
const std::string kC3LineAfterReturn = "[Thu Jan 01 00:00:06 1970] 00 00 00 03 06 43 33\r\n";
const std::string kA1LineAfterReturn = "[Thu Jan 01 00:00:06 1970] 00 00 00 03 01 41 31\r\n";
const std::string kShowsA1 = Row("Bulletin:A1");
const std::string kShowsC3 = Row("Notice:  C3");

// The stream cut into pieces, in each log mode: what the binary capture holds (mode 1), the
// text-log lines (mode 2; every line is stamped three seconds after the start, when the
// set-up is done), and the status line and the two text lines as shown when ESC is pressed.
TEST(LiveReception, PiecesAreCapturedLoggedAndShown) {
  struct Case {
    const char* name;
    std::vector<Event> events;
    std::string capture;
    std::string log;
    std::string status, upper, lower;
  };
  const std::string open_frame = Hex("C0 00 00 00 00 03 01 42 32");  // no closing FEND yet
  const std::string lots(16382, 'A');
  const Case cases[] = {
      // A doubled FEND at the start of a piece is written once.
      {"doubled FEND",
       {Receive(Hex("C0") + kUpperA1)},
       kUpperA1,
       kA1Line,
       kWaitingNext,
       kShowsA1,
       kNoLower},
      // The TNC's replies stay in front of the first frame, which is captured but not shown.
      {"replies before the first frame",
       {Receive("cmd:" + kUpperA1), Receive(kLowerC3)},
       "cmd:" + kUpperA1 + kLowerC3,
       kC3Line,
       kWaitingNext,
       kNoUpper,
       kShowsC3},
      // Two frames sharing a FEND put the pieces out of step: "00 (B2) C0 C0" and
      // "00 (C3) C0 C0" show nothing, until the doubled FEND in front of D4.
      {"shared FEND",
       {Receive(kUpperA1 + Hex("00 00 00 00 03 01 42 32 C0") + kLowerC3 + Hex("C0") +
                Hex("C0 00 00 00 00 03 06 44 34 C0"))},
       kUpperA1 + Hex("00 00 00 00 03 01 42 32 C0") + kLowerC3 +
           Hex("C0 C0 00 00 00 00 03 06 44 34 C0"),
       kA1Line + "[Thu Jan 01 00:00:03 1970]\r\n[Thu Jan 01 00:00:03 1970]\r\n" +
           "[Thu Jan 01 00:00:03 1970] 00 00 00 03 06 44 34\r\n",
       kWaitingNext,
       kShowsA1,
       Row("Notice:  D4")},
      // Any other command byte goes to the binary capture only.
      {"command byte 01",
       {Receive(Hex("C0 01 00 00 00 03 01 41 31 C0"))},
       Hex("C0 01 00 00 00 03 01 41 31 C0"),
       "",
       kWaiting,
       kNoUpper,
       kNoLower},
      // An empty data frame: a text-log line with the time text alone; the dispatcher refuses it.
      {"empty data frame",
       {Receive(Hex("C0 00 C0"))},
       Hex("C0 00 C0"),
       "[Thu Jan 01 00:00:03 1970]\r\n",
       kWaitingNext,
       kNoUpper,
       kNoLower},
      // ESC in the middle of a piece: the piece is neither written nor shown.
      {"ESC in a piece",
       {Receive(kUpperA1 + open_frame)},
       kUpperA1,
       kA1Line,
       kWaitingNext,
       kShowsA1,
       kNoLower},
      // An extended key is read whole: its second code (here 27) is not taken for ESC.
      {"extended key",
       {Receive(kUpperA1), Key(Ext(27)), Key(Ext(59)), Receive(kLowerC3)},
       kUpperA1 + kLowerC3,
       kA1Line + kC3Line,
       kWaitingNext,
       kShowsA1,
       kShowsC3},
      // A loss ends the piece it cut off: what came before its opening FEND stays in the
      // capture, the frame it cut off does not (a replay would end it at the next frame's
      // opening FEND and lose that one); the first frame after the return (and the set-up
      // strings sent again, 3 s) is in step. ESC works while the device is gone.
      {"device lost and back",
       {Receive(kUpperA1 + "cmd:" + open_frame), Lose("read: Input/output error"), Return(),
        Receive(kLowerC3), Lose("hung up")},
       kUpperA1 + "cmd:" + kLowerC3,
       kA1Line + kC3LineAfterReturn,
       "Lost (hung up): /dev/ttyUSB0",
       kShowsA1,
       kShowsC3},
      // The same where the loop sees the return only, not the loss before it.
      {"return without the loss seen",
       {Receive(kUpperA1 + open_frame), Return(), Receive(kLowerC3)},
       kUpperA1 + kLowerC3,
       kA1Line + kC3LineAfterReturn,
       kWaitingNext,
       kShowsA1,
       kShowsC3},
      // A piece that fills the raw buffer without its second FEND is dropped whole: an
      // open frame through its closing FEND, bytes outside any frame at once; a FEND in the
      // last place opens the next frame.
      {"overlong open frame",
       {Receive(kUpperA1 + Hex("C0 00") + lots + "AAAA" + Hex("C0") + kLowerC3)},
       kUpperA1 + kLowerC3,
       kA1Line + kC3Line,
       kWaitingNext,
       kShowsA1,
       kShowsC3},
      {"overlong bytes before a frame",
       {Receive(kUpperA1 + lots + "AA" + kLowerC3)},
       kUpperA1 + kLowerC3,
       kA1Line + kC3Line,
       kWaitingNext,
       kShowsA1,
       kShowsC3},
      {"overlong bytes up to a frame's FEND",
       {Receive(kUpperA1 + lots + "A" + kLowerC3)},
       kUpperA1 + kLowerC3,
       kA1Line + kC3Line,
       kWaitingNext,
       kShowsA1,
       kShowsC3},
  };
  for (const Case& c : cases) {
    for (int log_mode : {kLogNothing, kLogBinaryCapture, kLogTextHexLog}) {
      SCOPED_TRACE(std::string(c.name) + ", log mode " + std::to_string(log_mode));
      LiveRig rig;
      rig.Run(log_mode, c.events);
      const std::string written = rig.Capture();
      EXPECT_EQ(written, log_mode == kLogBinaryCapture ? c.capture
                         : log_mode == kLogTextHexLog  ? c.log
                                                       : "");
      EXPECT_EQ(access(rig.ctx.capture_name, F_OK) == 0, log_mode != kLogNothing);
      EXPECT_EQ(rig.RowsAtEscape(), (std::vector<std::string>{Row(c.status), c.upper, c.lower}));
      EXPECT_EQ(rig.ctx.log_file, nullptr) << "closed";
    }
  }
}

// Before the loop: the status lines on row 2, the set-up strings leaving one after another
// through the tick restart, each followed by 1000 ms; then the cleared window and the
// waiting text in the prompt colour.
// The syncs of the log file, counted where the system is asked for them. The first write is
// synced at once, a later one a second after the last sync, and the close syncs too.
TEST(LiveReception, TheLogFileIsSyncedAtMostOnceASecondWhileDataComesAndAtTheClose) {
  const std::string frame = Hex("C0 00 41 C0");
  const struct {
    const char* what;
    int log_mode;
    std::vector<Event> events;
    unsigned long syncs;
  } cases[] = {
      // At 0 (at once), at 1100 (the frames of 0 and 500 were due at 1000), at the close.
      {"frames in the first second",
       kLogBinaryCapture,
       {Receive(frame), Receive(frame), Pass(500), Receive(frame), Pass(600)},
       3},
      {"nothing arrives", kLogBinaryCapture, {Pass(2500)}, 1},
      {"no log file", kLogNothing, {Receive(frame), Pass(2000)}, 0},
      // A frame that is no data frame gives no text-log line, so only the data frame at 2000
      // and the close sync.
      {"text log", kLogTextHexLog, {Receive(Hex("C0 01 41 C0")), Pass(2000), Receive(frame)}, 2},
      // Frames 1500 ms apart are each synced at once; then the close.
      {"a frame now and then",
       kLogBinaryCapture,
       {Receive(frame), Pass(1500), Receive(frame), Pass(1500), Receive(frame)},
       4},
  };
  for (const auto& c : cases) {
    LiveRig rig;
    const unsigned long before = platform::FileSyncCount();
    rig.Run(c.log_mode, c.events);
    EXPECT_EQ(platform::FileSyncCount() - before, c.syncs) << c.what;
  }
}

TEST(LiveReception, StatusLinesThenTheSetupStringsOneSecondApart) {
  struct Case {
    int log_mode;
    std::vector<std::string> rows;  // main-window rows 1 to 4 during the set-up
  };
  const Case cases[] = {
      {kLogNothing,
       {"", "Serial port COM3 at 4800 bit/s", "Setting up the TNC for KISS mode...", ""}},
      {kLogBinaryCapture,
       {"", "Binary KISS capture: @", "Serial port COM3 at 4800 bit/s",
        "Setting up the TNC for KISS mode..."}},
      {kLogTextHexLog,
       {"", "Text hex log: @", "Serial port COM3 at 4800 bit/s",
        "Setting up the TNC for KISS mode..."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log_mode);
    LiveRig rig;
    rig.Run(c.log_mode, {}, 3);
    EXPECT_EQ(rig.ports.log, (std::vector<std::string>{"open 3", "sleep 1000", "sleep 1000",
                                                       "sleep 1000", "close 3"}));
    // Each string is queued just before its pause and has left by the next one.
    EXPECT_EQ(rig.tnc_at_sleeps, (std::vector<std::string>{"", "\x03\r", "\x03\rKISS ON\r"}));
    EXPECT_EQ(rig.ports.tnc, kSetup);
    ASSERT_EQ(rig.screens_at_sleeps.size(), 3u);
    for (size_t row = 0; row < c.rows.size(); ++row) {
      std::string expected = c.rows[row];
      if (const size_t at = expected.find('@'); at != std::string::npos)
        expected.replace(at, 1, rig.ctx.capture_name);
      EXPECT_EQ(LiveRig::RowOf(rig.screens_at_sleeps[0], static_cast<int>(row) + 2).substr(1, 78),
                Row(expected))
          << row + 1;
    }
    const platform::Picture& waiting = rig.screens_at_keys.back();
    EXPECT_EQ(LiveRig::RowOf(waiting, 3), LiveRig::RowOf(waiting, 23)) << "cleared";
    EXPECT_EQ(rig.RowsAtEscape()[0], Row(kWaiting));
    EXPECT_EQ(waiting.At(2, 22).attr, 0x1E) << "prompt colour";
    EXPECT_EQ(waiting.At(2, 3).attr, 0x1A) << "cleared in the normal colour";
  }
}

// The fault seen in the field: a recorded-data frame holds the monitor at its message (the
// file cannot be opened) while the TNC drops in the middle of a frame and its connection is
// taken again. After the key, the cut-off half is not shown, and every frame after it is.
TEST(LiveReception, ALossAndReturnDuringAKeyWaitStartTheNextPieceAfresh) {
  const std::string recorded = Hex("C0 00 00 00 00 03 08 00 C0");    // type 8, no whole record
  const std::string half = Hex("C0 00 00 00 00 03 01 68 61 6C 66");  // "half", no closing FEND
  for (int log_mode : {kLogBinaryCapture, kLogTextHexLog}) {
    SCOPED_TRACE(log_mode);
    LiveRig rig;
    std::snprintf(rig.ctx.recorded_name, kNameBufferSize, "%s",
                  rig.dir.File("NODIR/REC.CSV").c_str());
    // While the key is awaited the link goes and comes back, and the frames after it arrive;
    // the wake-up of the return ends the loop's next wait.
    rig.Run(log_mode, {Receive(recorded + half), Lose("closed by the peer"), Return(),
                       Receive(kLowerC3 + kUpperA1), Key('x'), Wake()});
    ASSERT_EQ(rig.screens_at_keys.size(), 2u);
    EXPECT_EQ(LiveRig::RowOf(rig.screens_at_keys[0], 2).substr(1, 31),
              "Cannot open recorded-data file ");
    EXPECT_EQ(rig.RowsAtEscape(),
              (std::vector<std::string>{Row(kWaitingNext), kShowsA1, kShowsC3}));
    EXPECT_EQ(rig.Capture(), log_mode == kLogBinaryCapture
                                 ? recorded + kLowerC3 + kUpperA1
                                 : "[Thu Jan 01 00:00:03 1970] 00 00 00 03 08 00\r\n" +
                                       kC3LineAfterReturn + kA1LineAfterReturn);
    EXPECT_EQ(rig.ports.tnc, kSetup + kSetup) << "the TNC set up again";
  }
}

// After a return the set-up strings go again, each with its second, the notice on the status
// line; what the TNC answers stands in front of the next frame in the capture, which is
// not shown, as at the start. With -K none go, neither at the start nor after a return.
TEST(LiveReception, TheSetupStringsGoAgainAfterAReturnAndNeverWithK) {
  for (bool setup : {true, false}) {
    SCOPED_TRACE(setup);
    LiveRig rig;
    rig.ctx.tnc_setup = setup;
    rig.Run(kLogBinaryCapture, {Receive(kUpperA1), Lose("hung up"), Return(),
                                Receive("cmd:" + kLowerC3), Receive(kLowerC3)});
    EXPECT_EQ(rig.Capture(), kUpperA1 + "cmd:" + kLowerC3 + kLowerC3);
    EXPECT_EQ(rig.RowsAtEscape(),
              (std::vector<std::string>{Row(kWaitingNext), kShowsA1, kShowsC3}));
    if (!setup) {
      EXPECT_EQ(rig.ports.tnc, "");
      EXPECT_EQ(rig.ports.log, (std::vector<std::string>{"open 1", "close 1"}));
      continue;
    }
    EXPECT_EQ(rig.ports.tnc, kSetup + kSetup);
    EXPECT_EQ(rig.ports.log,
              (std::vector<std::string>{"open 1", "sleep 1000", "sleep 1000", "sleep 1000",
                                        "sleep 1000", "sleep 1000", "sleep 1000", "close 1"}));
    // Each string leaves during the second after it was queued.
    EXPECT_EQ(rig.tnc_at_sleeps,
              (std::vector<std::string>{"", "\x03\r", "\x03\rKISS ON\r", kSetup, kSetup + "\x03\r",
                                        kSetup + "\x03\rKISS ON\r"}));
    EXPECT_EQ(LiveRig::RowOf(rig.screens_at_sleeps[3], 22).substr(1, 78),
              Row("Setting up the TNC for KISS mode..."));
    EXPECT_EQ(rig.ports.resumes, 1);
  }
}

// The status line says what happens now: lost, retrying and why, another adapter found,
// gone for good; a rate that the device refused stands there between frames.
TEST(LiveReception, TheStatusLineFollowsTheLink) {
  LiveRig rig;
  rig.Run(kLogNothing, {Rate(7200, 4800), Key('x'), Receive(kUpperA1), Key('x'), Lose("hung up"),
                        Key('x'), RetryFails("No such file or directory"), Key('x'), OtherDevice(),
                        Key('x'), GoForGood("hung up"), Key('x')});
  const std::string expected[] = {
      "At 4800 bit/s: the device refused 7200",
      "At 4800 bit/s: the device refused 7200",
      "Lost (hung up): /dev/ttyUSB0",
      "Retrying: /dev/ttyUSB0",
      "Another adapter, not used: /dev/ttyUSB0",
      "Gone (hung up), not reopened: /dev/ttyUSB0",
  };
  ASSERT_EQ(rig.screens_at_keys.size(), 7u);
  for (size_t i = 0; i < 6; ++i)
    EXPECT_EQ(LiveRig::RowOf(rig.screens_at_keys[i], 22).substr(1, 78), Row(expected[i])) << i;
  EXPECT_EQ(LiveRig::RowOf(rig.screens_at_keys[1], 23).substr(1, 78), kShowsA1);
}

// At the question, y or Y sends C0 C0 FF C0 and waits 2 s before the port is closed; any
// other key sends nothing. An extended key is one answer, not two.
TEST(LiveReception, TheQuestionAfterEscTakesTheTncOutOfKissModeOnYes) {
  struct Case {
    int answer;
    bool leaves_kiss;
  };
  const Case cases[] = {{'y', true}, {'Y', true}, {'n', false}, {13, false}, {Ext('y'), false}};
  const std::string question = "Take the TNC out of KISS mode (Y/N)? ";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    LiveRig rig;
    rig.Run(kLogBinaryCapture, {}, 1, {c.answer});
    EXPECT_EQ(rig.m.backend.KeysLeft(), 0u);
    std::vector<std::string> log = {"open 1", "sleep 1000", "sleep 1000", "sleep 1000"};
    if (c.leaves_kiss) log.push_back("sleep 2000");
    log.push_back("close 1");
    EXPECT_EQ(rig.ports.log, log);
    EXPECT_EQ(rig.ports.tnc, kSetup + (c.leaves_kiss ? kKissExit : ""));
    if (!c.leaves_kiss) continue;
    // Queued one at a time, they leave at the ticks of the 2 s pause, before the close.
    EXPECT_EQ(rig.tnc_at_sleeps.back(), kSetup);
    const platform::Picture& leaving = rig.screens_at_sleeps.back();
    EXPECT_EQ(LiveRig::RowOf(leaving, 3).substr(1, 78),
              Row(question + "Taking the TNC out of KISS mode..."));
    EXPECT_EQ(leaving.At(2, 3).attr, 0x1E) << "the question in the prompt colour";
    EXPECT_EQ(leaving.At(2 + static_cast<int>(question.size()), 3).attr, 0x1A)
        << "the notice in the normal colour";
    EXPECT_EQ(LiveRig::RowOf(leaving, 23), LiveRig::RowOf(leaving, 4)) << "window cleared";
  }
}

// The ways live reception does not start: each shows its message on row 2, waits for one key,
// leaves nothing open, nothing sent and no file behind, and returns its own exit status. The
// key prompt stands whole on a row: behind the message where it fits, else at the start of the
// next row.
TEST(LiveReception, RefusalsAndFailuresBeforeTheLoopLeaveNothingOpen) {
  struct Case {
    const char* name;
    int log_mode;
    const char* open_error;  // nullptr: the port opens
    int open_failure;        // what Open returns with it
    bool has_ports;
    const char* capture_name;  // nullptr: a name in the scratch directory
    std::string device;
    std::vector<std::string> rows;  // main-window rows 2 to 4
    std::vector<std::string> ports_log;
    int status;
  };
  const Case cases[] = {
      {"decoded dump asked",
       kLogDecodedDump,
       nullptr,
       0,
       true,
       "RUN.CSV",
       "/dev/ttyS1",
       {"Live reception writes no decoded dump ('RUN.CSV'); -OD needs a capture file to",
        Row(" replay. <Press a key>"), Row("")},
       {},
       4},
      {"decoded dump asked without a name",
       kLogDecodedDump,
       nullptr,
       0,
       true,
       "",
       "/dev/ttyS1",
       {Row("Live reception writes no decoded dump; -OD needs a capture file to replay. "),
        Row("<Press a key>"), Row("")},
       {},
       4},
      {"device cannot be opened",
       kLogBinaryCapture,
       "cannot open /dev/ttyS1: No such file or directory",
       -1,
       true,
       nullptr,
       "/dev/ttyS1",
       {Row("Serial port COM2: cannot open /dev/ttyS1: No such file or directory. "),
        Row("<Press a key>"), Row("")},
       {"open 2"},
       1},
      {"device held by another program",
       kLogBinaryCapture,
       "cannot open /dev/ttyS1: locked by another program",
       kPortHeldElsewhere,
       true,
       nullptr,
       "/dev/ttyS1",
       {Row("Serial port COM2: cannot open /dev/ttyS1: locked by another program. "),
        Row("<Press a key>"), Row("")},
       {"open 2"},
       2},
      {"TCP device refuses",
       kLogBinaryCapture,
       "cannot connect to tcp:localhost:8001: Connection refused",
       -1,
       true,
       nullptr,
       "tcp:localhost:8001",
       {"COM2, a TNC over TCP: cannot connect to tcp:localhost:8001: Connection refused",
        Row(". <Press a key>"), Row("")},
       {"open 2"},
       1},
      {"no serial ports at all",
       kLogTextHexLog,
       nullptr,
       0,
       false,
       nullptr,
       "/dev/ttyS1",
       {Row("Serial port COM2: this machine has no serial ports. <Press a key>"), Row(""), Row("")},
       {},
       1},
      {"log file cannot be made",
       kLogBinaryCapture,
       nullptr,
       0,
       true,
       "/NO/SUCH.KSS",
       "/dev/ttyS1",
       {Row("Cannot create log file /NO/SUCH.KSS: No such file or directory <Press a key>"),
        Row(""), Row("")},
       {"open 2", "close 2"},
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LiveRig rig;
    if (c.capture_name != nullptr)
      std::snprintf(rig.ctx.capture_name, kNameBufferSize, "%s", c.capture_name);
    if (c.open_error != nullptr) rig.ports.open_error = c.open_error;
    rig.ports.open_failure = c.open_failure;
    if (!c.has_ports) rig.ctx.serial_ports = nullptr;
    rig.ports.device = c.device;
    const platform::InterruptHandler port_vector = rig.ports.pc.GetVector(0x0B);
    rig.m.backend.AddKey('k');
    EXPECT_EQ(RunLiveReception(rig.ctx, 2, 9600, c.log_mode), c.status);

    std::vector<std::string> shown;
    for (int row = 3; row <= 5; ++row)
      shown.push_back(LiveRig::RowOf(rig.m.backend.Shown(), row).substr(1, 78));
    EXPECT_EQ(shown, c.rows);
    EXPECT_EQ(rig.m.backend.KeysRead(), 1);
    EXPECT_EQ(rig.ports.log, c.ports_log);
    EXPECT_EQ(rig.ports.tnc, "");
    EXPECT_EQ(rig.ports.pc.UartState(1).ModemControl(), 0) << "the driver was never opened";
    EXPECT_EQ(rig.ports.pc.GetVector(0x0B), port_vector);
    EXPECT_EQ(rig.ctx.log_file, nullptr);
    if (rig.ctx.capture_name[0] != '\0') {
      EXPECT_NE(access(rig.ctx.capture_name, F_OK), 0) << "no file made";
    }
  }
}

// A log file that cannot be written is named on the status line with the reason, cut
// before the time text's column, and stays there instead of the waiting text while the
// frames go on showing; a lost link takes the line while it lasts.
TEST(LiveReception, AFailedLogWriteStaysOnTheStatusLine) {
  for (int log_mode : {kLogBinaryCapture, kLogTextHexLog}) {
    SCOPED_TRACE(log_mode);
    LiveRig rig;
    const std::string name = rig.dir.File("A-CAPTURE-WITH-A-LONG-NAME.KSS");
    ASSERT_EQ(symlink("/dev/full", name.c_str()), 0);
    std::snprintf(rig.ctx.capture_name, kNameBufferSize, "%s", name.c_str());
    rig.Run(log_mode, {Receive(kUpperA1), Key('x'), Receive(kLowerC3), Key('x'), Lose("hung up"),
                       Key('x'), Return()});
    const std::string failure = ("Log (No space left on device): " + name).substr(0, 43);
    ASSERT_EQ(rig.screens_at_keys.size(), 4u);
    const std::vector<std::string> expected[] = {
        {Row(failure), kShowsA1, kNoLower},
        {Row(failure), kShowsA1, kShowsC3},
        {Row("Lost (hung up): /dev/ttyUSB0"), kShowsA1, kShowsC3},
        {Row(failure), kShowsA1, kShowsC3},
    };
    for (size_t i = 0; i < 4; ++i) {
      const platform::Picture& seen = rig.screens_at_keys[i];
      EXPECT_EQ((std::vector<std::string>{LiveRig::RowOf(seen, 22).substr(1, 78),
                                          LiveRig::RowOf(seen, 23).substr(1, 78),
                                          LiveRig::RowOf(seen, 24).substr(1, 78)}),
                expected[i])
          << i;
    }
  }
}

// A frame's file that cannot be written (here the recorded data) keeps its failure on the
// status line between frames, as the log's does, instead of giving way to the waiting text.
TEST(LiveReception, AFailedWriteOfAFramesFileStaysOnTheStatusLine) {
  LiveRig rig;
  std::strcpy(rig.ctx.recorded_name, "/dev/full");
  const std::string record = Hex("C0 00 00 00 00 03 08 00 00 00 00 00 C0");  // time 0, set 0
  rig.Run(kLogNothing, {Receive(record), Key('x'), Receive(kUpperA1), Key('x'), Return()});
  ASSERT_EQ(rig.screens_at_keys.size(), 3u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(LiveRig::RowOf(rig.screens_at_keys[i], 22).substr(1, 78),
              Row("Write (No space left on device): /dev/full"))
        << i;
  }
  EXPECT_EQ(LiveRig::RowOf(rig.screens_at_keys[1], 23).substr(1, 78), kShowsA1);
}

// Start-up hands its port, rate and log mode to live reception when no capture is named.
TEST(LiveReception, StartupRunsItWhenNoCaptureIsNamed) {
  struct Case {
    std::vector<std::string> args;
    const char* open;
    uint16_t divisor;
    const char* status_line;
  };
  const Case cases[] = {
      {{}, "open 1", 24, "Binary KISS capture: "},  // 4800 bit/s
      {{"-COM3", "-R9600", "-OT"}, "open 3", 12, "Text hex log: "},
  };
  for (const Case& c : cases) {
    testing::RunDirectory tables;  // the working directory, with the tables start-up reads
    LiveRig rig;
    std::vector<std::string> args = c.args;
    args.push_back("-L" + rig.dir.File("RUN.CAP"));  // the capture goes to the scratch directory
    args.insert(args.begin(), "STATMON");
    std::vector<const char*> argv;
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    rig.m.backend.AddKey('\r');  // ends the table viewer at once
    rig.ports.script.push_back(Key(platform::kEscape));
    EXPECT_EQ(RunStatmon(rig.os, static_cast<int>(argv.size()), argv.data()), 0);
    EXPECT_EQ(rig.ports.log.front(), c.open);
    const int index = c.open[5] - '1';
    EXPECT_EQ(rig.ports.pc.UartState(index).Divisor(), c.divisor);
    ASSERT_FALSE(rig.screens_at_sleeps.empty());
    std::string name = rig.dir.File("RUN.CAP");  // as start-up stores names: upper case
    for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(LiveRig::RowOf(rig.screens_at_sleeps[0], 3).substr(1, 78), Row(c.status_line + name));
  }
}

}  // namespace
}  // namespace statmon
