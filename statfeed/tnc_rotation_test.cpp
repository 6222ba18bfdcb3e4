// Reception over midnight, in the process, against a real pty: a test clock says when
// midnight is, and the captures on disk show where each piece went.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/texts.h"
#include "platform/serial_test_support.h"
#include "statfeed/link_news.h"
#include "statfeed/rotation_test_support.h"
#include "statfeed/test_support.h"
#include "statfeed/tnc_reception.h"

namespace statfeed {
namespace {

using namespace std::string_literals;  // byte strings that hold 0x00
using platform::testing::PtyPair;
using platform::testing::WriteAllTo;
using testing::CountOf;
using testing::FilesIn;
using testing::InDirectory;
using testing::KeptReports;
using testing::ReadFile;
using testing::TempDir;
using testing::TestClock;
using testing::WaitUntil;

using testing::kMidnightMs;

// Reception of a pty with --rotate daily and a test clock, running on a thread of its own.
class RotationTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { statmon::DescrambleTextBlock(); }

  void Start(bool text_log, int64_t now_ms) {
    clock_ = std::make_unique<TestClock>(now_ms);
    TncOptions options;
    options.device = pty_.slave_path();
    options.setup = false;
    options.text_log = text_log;
    options.rotate_daily = true;
    reception_ = std::make_unique<TncReception>(options, &reports_, -1, -1, &news_, clock_.get());
    std::string error;
    ASSERT_EQ(reception_->Open(&error), 0) << error;
    thread_ = std::thread([this] { reception_->Run(); });
  }
  void Send(const std::string& bytes) { ASSERT_TRUE(WriteAllTo(pty_.master(), bytes)); }
  bool Holds(const std::string& name, const std::string& bytes) {
    return WaitUntil([&] { return std::filesystem::exists(name) && ReadFile(name) == bytes; });
  }
  void Stop() {
    if (!thread_.joinable()) return;
    reception_->Stop();
    thread_.join();
    reception_->Close();
  }
  void TearDown() override { Stop(); }

  TempDir dir_;
  InDirectory in_dir_{dir_.path()};
  PtyPair pty_;
  KeptReports reports_;
  LinkNews news_;
  std::unique_ptr<TestClock> clock_;
  std::unique_ptr<TncReception> reception_;
  std::thread thread_;
};

// Three frames: A before midnight; B, whose first bytes came before midnight and the rest
// after; C after. The binary capture of a day ends at the closing FEND of its last piece.
const std::string kFrameA =
    "\xC0\x00"
    "\x00\x00\x00\x03\x01"
    "A1"
    "\xC0"s;
const std::string kFrameBStart = "\xC0\x00\x00\x00"s;
const std::string kFrameBRest =
    "\x00\x03\x01"
    "B2"
    "\xC0"s;
const std::string kFrameC =
    "\xC0\x00"
    "\x00\x00\x00\x03\x06"
    "C\xDB\xDC"
    "\xC0"s;  // "C", C0

TEST_F(RotationTest, ABinaryCaptureIsChangedAtMidnightBetweenPieces) {
  ASSERT_EQ(platform::SetTimeZone("TZ=UTC0"), 0);
  Start(false, kMidnightMs - 30000);  // 2027-01-14 23:59:30, day 13 from 0
  EXPECT_EQ(reception_->captures()->Take(), std::vector<std::string>{"70132359.KSS"});

  Send(kFrameA + kFrameBStart);
  ASSERT_TRUE(Holds("70132359.KSS", kFrameA));
  clock_->Set(kMidnightMs - 100);  // 23:59:59.9
  clock_->Set(kMidnightMs);        // 00:00:00.0 of day 14
  Send(kFrameBRest);
  Send(kFrameC);
  ASSERT_TRUE(Holds("70140000.KSS",
                    "\xC0\x00\x00\x00\x00\x03\x01"
                    "B2"
                    "\xC0"
                    "\xC0\x00\x00\x00\x00\x03\x06"
                    "C\xDB\xDC\xC0"s));
  Stop();

  EXPECT_EQ(ReadFile("70132359.KSS"),
            "\xC0\x00\x00\x00\x00\x03\x01"
            "A1"
            "\xC0"s);
  EXPECT_EQ(FilesIn(dir_.path()), (std::vector<std::string>{"70132359.KSS", "70140000.KSS"}));
  EXPECT_EQ(reception_->captures()->Take(), std::vector<std::string>{"70140000.KSS"});
  const std::string reports = reports_.All();
  EXPECT_EQ(CountOf(reports, "tnc: a new day: 70132359.KSS closed, receiving into 70140000.KSS\n"),
            1)
      << reports;
  EXPECT_EQ(CountOf(reports, "a new day"), 1) << reports;
}

// The names are made from the local time, as the monitor makes them; the change comes at UTC
// midnight, 19:00 in a zone five hours behind. Each text-log line goes whole to one log.
TEST_F(RotationTest, ATextLogIsChangedAtUtcMidnightBetweenLines) {
  ASSERT_EQ(platform::SetTimeZone("TZ=EST5"), 0);
  Start(true, kMidnightMs - 30000);  // 18:59:30 local
  EXPECT_EQ(reception_->captures()->Take(), std::vector<std::string>{"70131859.LOG"});

  Send(kFrameA + kFrameBStart);
  ASSERT_TRUE(Holds("70131859.LOG", "[Thu Jan 14 18:59:30 2027] 00 00 00 03 01 41 31\r\n"));
  clock_->Set(kMidnightMs);
  Send(kFrameBRest);
  ASSERT_TRUE(Holds("70131900.LOG", "[Thu Jan 14 19:00:00 2027] 00 00 00 03 01 42 32\r\n"));
  clock_->Set(kMidnightMs + 2000);
  Send(kFrameC);
  ASSERT_TRUE(Holds("70131900.LOG",
                    "[Thu Jan 14 19:00:00 2027] 00 00 00 03 01 42 32\r\n"
                    "[Thu Jan 14 19:00:02 2027] 00 00 00 03 06 43 C0\r\n"));
  Stop();

  EXPECT_EQ(ReadFile("70131859.LOG"), "[Thu Jan 14 18:59:30 2027] 00 00 00 03 01 41 31\r\n");
  EXPECT_EQ(FilesIn(dir_.path()), (std::vector<std::string>{"70131859.LOG", "70131900.LOG"}));
  EXPECT_EQ(CountOf(reports_.All(),
                    "tnc: a new day: 70131859.LOG closed, receiving into "
                    "70131900.LOG\n"),
            1)
      << reports_.All();
}

// A quiet line does not wait for a byte: the new day's capture is there from midnight on.
TEST_F(RotationTest, AQuietLineGetsItsNewCaptureAtMidnight) {
  ASSERT_EQ(platform::SetTimeZone("TZ=UTC0"), 0);
  Start(false, kMidnightMs - 100);  // 23:59:59.9
  Send(kFrameA);
  ASSERT_TRUE(Holds("70132359.KSS", kFrameA));  // and then reception waits on a quiet line
  clock_->Set(kMidnightMs);
  ASSERT_TRUE(Holds("70140000.KSS", ""));
  Stop();
  EXPECT_EQ(FilesIn(dir_.path()), (std::vector<std::string>{"70132359.KSS", "70140000.KSS"}));
  EXPECT_EQ(ReadFile("70132359.KSS"), kFrameA);
  EXPECT_EQ(reception_->captures()->Take(),
            (std::vector<std::string>{"70132359.KSS", "70140000.KSS"}));
}

// A new capture that cannot be had leaves reception writing on into the old one, and the
// change is tried again a minute later, under the name of that minute.
TEST_F(RotationTest, ACaptureThatCannotBeOpenedAtMidnightIsTriedAgainAMinuteLater) {
  ASSERT_EQ(platform::SetTimeZone("TZ=UTC0"), 0);
  std::filesystem::create_directory("70140000.KSS");  // no file can be opened under the name
  Start(false, kMidnightMs - 30000);
  Send(kFrameA);
  ASSERT_TRUE(Holds("70132359.KSS", kFrameA));
  clock_->Set(kMidnightMs);
  Send(kFrameC);
  ASSERT_TRUE(Holds("70132359.KSS", kFrameA + kFrameC));
  clock_->Set(kMidnightMs + 59000);  // 00:00:59: not yet again
  Send(kFrameA);
  ASSERT_TRUE(Holds("70132359.KSS", kFrameA + kFrameC + kFrameA));
  clock_->Set(kMidnightMs + 60000);  // 00:01:00
  Send(kFrameC);
  ASSERT_TRUE(Holds("70140001.KSS", kFrameC));
  Stop();

  EXPECT_EQ(ReadFile("70132359.KSS"), kFrameA + kFrameC + kFrameA);
  EXPECT_EQ(FilesIn(dir_.path()),
            (std::vector<std::string>{"70132359.KSS", "70140000.KSS", "70140001.KSS"}));
  const std::string reports = reports_.All();
  EXPECT_EQ(CountOf(reports,
                    "tnc: a new day, but cannot open 70140000.KSS: Is a directory; "
                    "writing on into 70132359.KSS\n"),
            1)
      << reports;
  EXPECT_EQ(CountOf(reports,
                    "tnc: a new day: 70132359.KSS closed, receiving into "
                    "70140001.KSS\n"),
            1)
      << reports;
}

}  // namespace
}  // namespace statfeed
