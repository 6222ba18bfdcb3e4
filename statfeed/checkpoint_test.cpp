/*
 * Plays successive runs of the feed as separate Checkpoint objects that share nothing but the
 * state file. A run opens the file, adds its sources and sinks, and is then asked where it would
 * start and what each sink may skip; some runs acknowledge and save for the next. Other tests
 * write the state file by hand, to fix offsets no single run here would leave or to feed Open
 * something it must refuse. Saved state is compared as parsed JSON, so key order and spacing do
 * not matter.
 */
#include "statfeed/checkpoint.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "statfeed/test_support.h"

namespace statfeed {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// All identities share device 2049, the one in the hand-written states, so a test varies the inode
// and the first bytes alone.
SourceIdentity Identity(uint64_t inode, std::string first_bytes) {
  return {2049, inode, std::move(first_bytes)};
}

// The fixture is built anew for every test, so no state file passes from one test to another.
class CheckpointTest : public ::testing::Test {
 protected:
  // A checkpoint on the state file, as a new run opens it.
  std::unique_ptr<Checkpoint> Run() {
    auto checkpoint = std::make_unique<Checkpoint>();
    std::string error;
    EXPECT_EQ(checkpoint->Open({state, std::chrono::milliseconds(0)}, &error), 0) << error;
    return checkpoint;
  }
  // One run that acknowledges offset 500 of a capture (inode 7) for a file sink of 1234 bytes.
  void FirstRun(const std::string& first_bytes) {
    // This checkpoint is destroyed on return, so what a later Run() knows has come through the
    // file.
    auto checkpoint = Run();
    const uint32_t source = checkpoint->AddSource("/captures/A.KSS", Identity(7, first_bytes));
    const int sink = checkpoint->AddSink("line:/out.lp", true, nullptr);
    checkpoint->Acknowledged(sink, {{source, 500}}, 1234, "");
    std::string error;
    ASSERT_EQ(checkpoint->Save(true, &error), 0) << error;
  }

  // Must stay above state, whose initializer calls dir.File: members are initialized in the order
  // they are declared.
  TempDir dir;
  std::string state = dir.File("feed.state");
};

// The moved file matches by inode and bytes, whatever its path. Inode 8 matches no record and gets
// a new id without offsets. The last two find inode 7 but fail on the hash or on the length, which
// erases the recorded offset before AddSink can copy it.
TEST_F(CheckpointTest, TheSameFileGoesOnWhereItWasAReplacedOneStartsAgain) {
  const std::string start(kIdentityBytes, 'k');
  FirstRun(start);
  struct Case {
    const char* what;
    SourceIdentity identity;
    int64_t start_offset;
  } cases[] = {
      {"the same file, moved", Identity(7, start), 500},
      {"another file", Identity(8, start), 0},
      {"replaced under the same inode", Identity(7, "k" + std::string(255, 'x')), 0},
      {"cut shorter than it was known by", Identity(7, start.substr(0, 100)), 0},
  };
  // No case saves, so each one starts from the file FirstRun left.
  for (const Case& c : cases) {
    auto checkpoint = Run();
    const uint32_t source = checkpoint->AddSource("/elsewhere/A.KSS", c.identity);
    checkpoint->AddSink("line:/out.lp", true, nullptr);
    EXPECT_EQ(checkpoint->StartOffset(source), c.start_offset) << c.what;
  }
}

// The second run matches on the 10 recorded bytes and saves a record of 12. The third file shares
// those 10 but ends in xy, not ab: the old record would have accepted it at 500, the widened one
// does not.
TEST_F(CheckpointTest, AFileKnownByItsFirstFewBytesIsKnownByMoreOnceItGrows) {
  FirstRun("0123456789");  // a capture just begun
  {
    auto checkpoint = Run();
    const uint32_t source = checkpoint->AddSource("/captures/A.KSS", Identity(7, "0123456789ab"));
    checkpoint->AddSink("line:/out.lp", true, nullptr);
    EXPECT_EQ(checkpoint->StartOffset(source), 500);
    std::string error;
    ASSERT_EQ(checkpoint->Save(true, &error), 0);
  }
  auto checkpoint = Run();
  const uint32_t source = checkpoint->AddSource("/captures/A.KSS", Identity(7, "0123456789xy"));
  checkpoint->AddSink("line:/out.lp", true, nullptr);
  EXPECT_EQ(checkpoint->StartOffset(source), 0);
}

TEST_F(CheckpointTest, EachSinkSkipsWhatItHasAndTheRunStartsAtTheLowest) {
  // The prefix_hash of B is what Fnv1a gives for no bytes; with prefix_length 0 it matches
  // whatever B begins with. A's is the hash of "abc", as the Identity below gives it. The "done"
  // values are not read back.
  WriteFile(state, R"({"statfeed_state": 1,
    "sources": [{"path": "/c/A.KSS", "device": 2049, "inode": 7, "prefix_length": 3,
                 "prefix_hash": 16654208175385433931, "done": 400},
                {"path": "/c/B.KSS", "device": 2049, "inode": 9, "prefix_length": 0,
                 "prefix_hash": 14695981039346656037, "done": 0}],
    "sinks": [{"key": "line:/out.lp", "length": 4000, "format_state": "", "offsets": [[0, 700]]},
              {"key": "influx:db", "length": 0, "format_state": "", "offsets": [[0, 400], [1, 90]]},
              {"key": "line:-", "length": 0, "format_state": "", "offsets": [[0, 900]]},
              {"key": "csv:/gone.csv", "length": 9, "format_state": "x", "offsets": [[0, 100]]}]})");
  auto checkpoint = Run();
  const uint32_t a = checkpoint->AddSource("/c/A.KSS", Identity(7, "abc"));
  const uint32_t b = checkpoint->AddSource("/c/B.KSS", Identity(9, "abc"));
  const int file = checkpoint->AddSink("line:/out.lp", true, nullptr);
  const int influx = checkpoint->AddSink("influx:db", false, nullptr);
  const int out = checkpoint->AddSink("line:-", false, nullptr);
  // The lowest of 700, 400 and 900; the csv sink's 100 would win if sinks that were not added
  // counted.
  EXPECT_EQ(checkpoint->StartOffset(a), 400);  // the sink no longer in the run counts no more
  // The influx sink has 90 of B, but the other two have no entry for it and count as 0.
  EXPECT_EQ(checkpoint->StartOffset(b), 0);
  EXPECT_EQ(checkpoint->SkipOffset(file, a), 700);
  EXPECT_EQ(checkpoint->SkipOffset(influx, a), 0);  // resent: the database overwrites
  EXPECT_EQ(checkpoint->SkipOffset(out, a), 0);     // standard output cannot be cut back
  const Checkpoint::SinkResume resume = checkpoint->ResumeOf(file);
  EXPECT_TRUE(resume.known);
  EXPECT_EQ(resume.length, 4000);
  // A sink the state does not know needs every point: the run starts at the beginning.
  checkpoint->AddSink("jsonl:/new.jsonl", true, nullptr);
  EXPECT_EQ(checkpoint->StartOffset(a), 0);
}

// The sink that is not resumable acknowledges 5000 bytes, yet its length is saved as 0, as there
// is nothing to cut back to. "done" is 200, the lower of 300 and 200. The whole document is
// compared, so an added or missing field fails too.
TEST_F(CheckpointTest, TheStateSaysWhatEachSinkHas) {
  auto checkpoint = Run();
  const uint32_t source = checkpoint->AddSource("/c/A.KSS", Identity(7, "abc"));
  const int csv = checkpoint->AddSink("csv:/t.csv", true, nullptr);
  const int out = checkpoint->AddSink("line:-", false, nullptr);
  checkpoint->Acknowledged(csv, {{source, 300}}, 77, "time,stamp\r\n");
  checkpoint->Acknowledged(out, {{source, 200}}, 5000, "");
  std::string error;
  ASSERT_EQ(checkpoint->Save(true, &error), 0) << error;
  const nlohmann::json saved = nlohmann::json::parse(ReadFile(state));
  EXPECT_EQ(saved, nlohmann::json::parse(R"({"statfeed_state": 1,
    "sources": [{"path": "/c/A.KSS", "device": 2049, "inode": 7, "prefix_length": 3,
                 "prefix_hash": 16654208175385433931, "done": 200}],
    "sinks": [{"key": "csv:/t.csv", "length": 77, "format_state": "time,stamp\r\n",
               "offsets": [[0, 300]]},
              {"key": "line:-", "length": 0, "format_state": "", "offsets": [[0, 200]]}]})"));
}

// With an interval of an hour the first Save(false) still writes, as nothing was saved in this
// run. The second returns 0 without writing, which is why the file is read back: its length stays
// 0 until the forced save makes it 10.
TEST_F(CheckpointTest, SavesAtMostOncePerIntervalUnlessTold) {
  Checkpoint checkpoint;
  std::string error;
  ASSERT_EQ(checkpoint.Open({state, std::chrono::hours(1)}, &error), 0);
  const uint32_t source = checkpoint.AddSource("/c/A.KSS", Identity(7, "abc"));
  const int sink = checkpoint.AddSink("line:/out.lp", true, nullptr);
  EXPECT_EQ(checkpoint.MillisUntilDue(), 0);  // nothing saved yet: due at once
  ASSERT_EQ(checkpoint.Save(false, &error), 0);
  EXPECT_EQ(checkpoint.MillisUntilDue(), -1);
  checkpoint.Acknowledged(sink, {{source, 100}}, 10, "");
  ASSERT_EQ(checkpoint.Save(false, &error), 0);
  EXPECT_GT(checkpoint.MillisUntilDue(), 0);
  EXPECT_EQ(nlohmann::json::parse(ReadFile(state))["sinks"][0]["length"], 0);
  ASSERT_EQ(checkpoint.Save(true, &error), 0);
  EXPECT_EQ(nlohmann::json::parse(ReadFile(state))["sinks"][0]["length"], 10);
}

// The texts fail at different depths of Read: the syntax, the marker, the version, a missing
// "sinks", offset index 3 with no sources, and three numbers Whole rejects. The last, 5000000000,
// is whole but too large for the 32 bits of prefix_length.
TEST_F(CheckpointTest, AStateFileOfSomethingElseIsRefused) {
  for (const char* text :
       {"not json", "{\"other\": 1}", "{\"statfeed_state\": 2}",
        "{\"statfeed_state\": 1, \"sources\": []}",
        "{\"statfeed_state\": 1, \"sources\": [], \"sinks\": [{\"key\": \"k\", "
        "\"length\": 1, \"format_state\": \"\", \"offsets\": [[3, 1]]}]}",
        // numbers that are no whole numbers in range
        "{\"statfeed_state\": 1, \"sinks\": [], \"sources\": [{\"path\": \"A\", "
        "\"device\": 1, \"inode\": -2, \"prefix_length\": 0, \"prefix_hash\": 0}]}",
        "{\"statfeed_state\": 1, \"sinks\": [], \"sources\": [{\"path\": \"A\", "
        "\"device\": 1, \"inode\": 2, \"prefix_length\": 0, \"prefix_hash\": 1e40}]}",
        "{\"statfeed_state\": 1, \"sinks\": [], \"sources\": [{\"path\": \"A\", "
        "\"device\": 1, \"inode\": 2, \"prefix_length\": 5000000000, "
        "\"prefix_hash\": 0}]}"}) {
    WriteFile(state, text);
    // A new one for each text, because Read appends to what the checkpoint holds.
    Checkpoint checkpoint;
    std::string error;
    EXPECT_EQ(checkpoint.Open({state}, &error), -1) << text;
    EXPECT_NE(error.find("is no state file of statfeed"), std::string::npos) << error;
  }
}

// State files store these hashes, so a changed result would make every recorded source look
// replaced and restart it from 0. The empty string gives the starting value untouched.
TEST(Fnv1a, KnownValues) {
  EXPECT_EQ(Fnv1a(""), 14695981039346656037u);
  EXPECT_EQ(Fnv1a("a"), 0xaf63dc4c8601ec8cu);
  EXPECT_EQ(Fnv1a("foobar"), 0x85944171f73967e8u);
}

}  // namespace
}  // namespace statfeed
