// Which captures of earlier runs a restart of reception reads first: a state written by one
// checkpoint, read by the next, against real files in a scratch directory.
#include "statfeed/unsent_captures.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/texts.h"
#include "platform/read_only_file.h"
#include "statfeed/test_support.h"

namespace statfeed {
namespace {

using testing::KeptReports;
using testing::TempDir;
using testing::WriteFile;

constexpr char kLine[] = "line:/out.lp";
constexpr char kCsv[] = "csv:/out.csv";

class UnsentCapturesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { statmon::DescrambleTextBlock(); }

  // Records the capture name (written with bytes) in the state, with each sink's offset.
  void Record(const std::string& name, const std::string& bytes,
              const std::vector<std::pair<const char*, int64_t>>& offsets) {
    WriteFile(dir_.File(name), bytes);
    recorded_.push_back({dir_.File(name), offsets});
  }
  // The state of the recorded captures, as a run with every sink named writes it.
  void SaveState() {
    Checkpoint checkpoint;
    std::string error;
    ASSERT_EQ(checkpoint.Open({state_}, &error), 0) << error;
    const int line = checkpoint.AddSink(kLine, true, nullptr);
    const int csv = checkpoint.AddSink(kCsv, true, nullptr);
    for (const auto& [path, offsets] : recorded_) {
      platform::ReadOnlyFile file;
      ASSERT_EQ(file.Open(path, &error), 0) << error;
      SourceIdentity identity;
      ASSERT_EQ(IdentifySource(file.fd(), &identity), 0);
      const uint32_t id = checkpoint.AddSource(path, identity);
      for (const auto& [key, offset] : offsets)
        checkpoint.Acknowledged(key == std::string(kLine) ? line : csv, {{id, offset}}, 0, "");
    }
    ASSERT_EQ(checkpoint.Save(true, &error), 0) << error;
  }
  // The paths UnsentCaptures gives for a run with the sinks of keys, receiving receiving.
  std::vector<std::string> Unsent(const std::vector<const char*>& keys,
                                  const std::vector<std::string>& receiving = {}) {
    Checkpoint checkpoint;
    std::string error;
    EXPECT_EQ(checkpoint.Open({state_}, &error), 0) << error;
    for (const char* key : keys) checkpoint.AddSink(key, true, nullptr);
    captures_ = UnsentCaptures(&checkpoint, receiving, statmon::CaptureKind::kTextLog, &reports_);
    EXPECT_EQ(checkpoint.Save(true, &error), 0) << error;
    std::vector<std::string> paths;
    for (const Capture& capture : captures_) {
      EXPECT_TRUE(capture.earlier) << capture.path;
      paths.push_back(std::filesystem::path(capture.path).filename().string());
    }
    return paths;
  }

  TempDir dir_;
  std::string state_ = dir_.File("S.STATE");
  std::vector<std::pair<std::string, std::vector<std::pair<const char*, int64_t>>>> recorded_;
  std::vector<Capture> captures_;
  KeptReports reports_;
};

// A capture is owed when the lowest offset of the state's sinks of this run is short of its
// length; a sink with no offset for it has none of it.
TEST_F(UnsentCapturesTest, OnlyCapturesSomeSinkDoesNotHaveToTheEndAreRead) {
  Record("A.KSS", "0123456789", {{kLine, 10}, {kCsv, 10}});  // all of it: not opened again
  Record("B.KSS", "0123456789", {{kLine, 10}, {kCsv, 4}});   // 6 bytes the CSV lacks
  Record("C.LOG", "0123456789", {{kLine, 10}});              // nothing of it in the CSV
  Record("D.KSS", "0123456789", {{kLine, 12}, {kCsv, 12}});  // cut short since: nothing owed
  Record("E.CAP", "0123456789", {{kLine, 9}, {kCsv, 10}});   // the last byte
  SaveState();

  EXPECT_EQ(Unsent({kLine, kCsv}), (std::vector<std::string>{"B.KSS", "C.LOG", "E.CAP"}));
  ASSERT_EQ(captures_.size(), 3u);
  EXPECT_EQ(captures_[0].kind, statmon::CaptureKind::kBinary);
  EXPECT_EQ(captures_[1].kind, statmon::CaptureKind::kTextLog);
  EXPECT_EQ(captures_[2].kind, statmon::CaptureKind::kTextLog);  // as reception writes
  EXPECT_EQ(reports_.All(), "");

  // Only the sinks of this run count, and of them only those that came before the capture: a
  // sink added later is not owed it, in the run it comes in or in the next.
  EXPECT_EQ(Unsent({kLine}), (std::vector<std::string>{"E.CAP"}));
  EXPECT_EQ(Unsent({kLine, "jsonl:/new.jsonl"}), (std::vector<std::string>{"E.CAP"}));
  EXPECT_EQ(Unsent({kLine, "jsonl:/new.jsonl"}), (std::vector<std::string>{"E.CAP"}));
  EXPECT_EQ(Unsent({"jsonl:/new.jsonl"}), std::vector<std::string>{});
}

// What reception writes on into (a restart in the same minute) is followed, not read first.
TEST_F(UnsentCapturesTest, TheCaptureBeingReceivedIsNotReadFirst) {
  Record("70140000.KSS", "0123456789", {{kLine, 4}, {kCsv, 4}});
  Record("70140001.KSS", "0123456789", {{kLine, 4}, {kCsv, 4}});
  SaveState();
  EXPECT_EQ(Unsent({kLine, kCsv}, {dir_.File("70140001.KSS")}),
            std::vector<std::string>{"70140000.KSS"});
}

// Gone, or another file under the name: reported once, then forgotten by the state.
TEST_F(UnsentCapturesTest, AGoneOrReplacedCaptureIsReportedOnceAndPassedOver) {
  Record("A.KSS", "0123456789", {{kLine, 4}, {kCsv, 4}});
  Record("B.KSS", "0123456789", {{kLine, 7}, {kCsv, 6}});
  Record("C.KSS", "0123456789", {{kLine, 2}, {kCsv, 3}});
  SaveState();
  std::filesystem::remove(dir_.File("A.KSS"));
  std::filesystem::remove(dir_.File("B.KSS"));
  WriteFile(dir_.File("B.KSS"), "another day's bytes");

  const std::string reported = "the earlier capture " + dir_.File("A.KSS") +
                               " is gone (the sinks had it to byte 4): passed over\n"
                               "the earlier capture " +
                               dir_.File("B.KSS") +
                               " is another file now (the sinks had it to byte 6): passed over\n";
  EXPECT_EQ(Unsent({kLine, kCsv}), std::vector<std::string>{"C.KSS"});
  EXPECT_EQ(reports_.All(), reported);
  EXPECT_EQ(Unsent({kLine, kCsv}), std::vector<std::string>{"C.KSS"});
  EXPECT_EQ(reports_.All(), reported);  // nothing more
}

}  // namespace
}  // namespace statfeed
