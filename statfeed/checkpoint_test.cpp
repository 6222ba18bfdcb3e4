#include "statfeed/checkpoint.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <ostream>
#include <vector>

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

// A sink owes a recorded source what it lacks of it, unless the source was recorded before the
// sink came (first_source; a state without it has every sink there from the start).
TEST_F(CheckpointTest, WhatTheSinksOweOfEachRecordedSource) {
  WriteFile(state, R"({"statfeed_state": 1,
    "sources": [{"path": "/c/A.KSS", "device": 2049, "inode": 7, "prefix_length": 0,
                 "prefix_hash": 14695981039346656037, "done": 0},
                {"path": "/c/B.KSS", "device": 2049, "inode": 8, "prefix_length": 0,
                 "prefix_hash": 14695981039346656037, "done": 0},
                {"path": "/c/C.KSS", "device": 2049, "inode": 9, "prefix_length": 0,
                 "prefix_hash": 14695981039346656037, "done": 0}],
    "sinks": [{"key": "line:/out.lp", "length": 0, "format_state": "",
               "offsets": [[0, 700], [2, 50]]},
              {"key": "influx:db", "length": 0, "format_state": "",
               "offsets": [[1, 90], [2, 80]], "first_source": 1}]})");
  constexpr int64_t kNone = INT64_MAX;
  struct Case {
    std::vector<const char*> sinks;
    int64_t a, b, c;
  } cases[] = {
      // A: the database came after it; B: the file has none of it; C: the lower of the two.
      {{"line:/out.lp", "influx:db"}, 700, 0, 50},
      {{"influx:db"}, kNone, 90, 80},
      {{"line:/out.lp", "influx:db", "jsonl:/new.jsonl"}, 700, 0, 50},  // new: after all three
      {{"jsonl:/new.jsonl"}, kNone, kNone, kNone},
  };
  for (const Case& c : cases) {
    auto checkpoint = Run();
    for (const char* sink : c.sinks) checkpoint->AddSink(sink, true, nullptr);
    const std::vector<Checkpoint::RecordedSource> recorded = checkpoint->RecordedSources();
    ASSERT_EQ(recorded.size(), 3u);
    EXPECT_EQ(recorded[1].path, "/c/B.KSS");
    EXPECT_EQ(checkpoint->OwedFrom(0), c.a) << c.sinks.size();
    EXPECT_EQ(checkpoint->OwedFrom(1), c.b) << c.sinks.size();
    EXPECT_EQ(checkpoint->OwedFrom(2), c.c) << c.sinks.size();
  }
  // Forgotten: no more among the recorded, and no other file is taken for it.
  auto checkpoint = Run();
  checkpoint->AddSink("line:/out.lp", true, nullptr);
  checkpoint->Forget(0);
  const std::vector<Checkpoint::RecordedSource> recorded = checkpoint->RecordedSources();
  ASSERT_EQ(recorded.size(), 2u);
  EXPECT_EQ(recorded[0].id, 1u);
  EXPECT_FALSE(checkpoint->SameFile(0, Identity(7, "")));
  EXPECT_TRUE(checkpoint->SameFile(1, Identity(8, "any")));
}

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
               "offsets": [[0, 300]], "first_source": 1},
              {"key": "line:-", "length": 0, "format_state": "", "offsets": [[0, 200]],
               "first_source": 1}]})"));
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

// A moment of a run on a clock of the test's: a sink acknowledges (its output as long as the
// time in ms, so that each save shows what it holds) and saves when due, or saves at once, or
// only the feed's wait ends and it saves what is due.
struct PaceStep {
  enum Kind { kAcknowledged, kForced, kLook } kind;
  int64_t ms;
};
struct Saved {
  int64_t ms;      // when the state file was written
  int64_t length;  // the sink's length it holds
  bool operator==(const Saved& other) const { return ms == other.ms && length == other.length; }
};
void PrintTo(const Saved& saved, std::ostream* out) {
  *out << "{" << saved.ms << ", " << saved.length << "}";
}

// Acknowledgements from `from` to `to` ms, one every `every`.
std::vector<PaceStep> Acknowledgements(int64_t from, int64_t every, int64_t to) {
  std::vector<PaceStep> steps;
  for (int64_t ms = from; ms <= to; ms += every) steps.push_back({PaceStep::kAcknowledged, ms});
  return steps;
}

// A first run on state with a second's pace, a capture and a sink, on the test's clock.
struct PacedRun {
  explicit PacedRun(const std::string& state) {
    std::remove(state.c_str());
    std::string error;
    EXPECT_EQ(checkpoint.Open({state, std::chrono::seconds(1), [this] { return now; }}, &error),
              0);
    source = checkpoint.AddSource("/c/A.KSS", Identity(7, "abc"));
    sink = checkpoint.AddSink("line:/out.lp", true, nullptr);
  }
  int64_t now = 0;
  Checkpoint checkpoint;
  uint32_t source = 0;
  int sink = 0;
};

// The saves of a run that starts at 0 ms (its first save) and goes through steps.
std::vector<Saved> SavesOf(const std::string& state, const std::vector<PaceStep>& steps) {
  PacedRun run(state);
  std::vector<Saved> saves;
  int64_t last_seen = -1;
  const auto save = [&](bool forced) {
    std::string error;
    EXPECT_EQ(run.checkpoint.Save(forced, &error), 0) << error;
    const int64_t length = nlohmann::json::parse(ReadFile(state))["sinks"][0]["length"];
    if (length != last_seen) saves.push_back({run.now, length});
    last_seen = length;
  };
  save(false);
  for (const PaceStep& step : steps) {
    run.now = step.ms;
    if (step.kind != PaceStep::kLook)
      run.checkpoint.Acknowledged(run.sink, {{run.source, run.now}}, run.now, "");
    save(step.kind == PaceStep::kForced);
  }
  return saves;
}

std::vector<PaceStep> operator+(std::vector<PaceStep> a, const std::vector<PaceStep>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(CheckpointTest, SavesAtMostOnceASecondWhileAcknowledgementsComeAtOnceAfterAQuietOne) {
  using K = PaceStep;
  const struct {
    const char* what;
    std::vector<PaceStep> steps;
    std::vector<Saved> saves;
  } cases[] = {
      // Nine reads a second: the wait ends at 1000 and 2000, each save holding the last read.
      {"acknowledgements every 110 ms",
       Acknowledgements(110, 110, 990) + std::vector<PaceStep>{{K::kLook, 1000}} +
           Acknowledgements(1100, 110, 1980) + std::vector<PaceStep>{{K::kLook, 2000}},
       {{0, 0}, {1000, 990}, {2000, 1980}}},
      {"the first after a quiet second at once",
       {{K::kAcknowledged, 1500}, {K::kAcknowledged, 1600}, {K::kLook, 2499}, {K::kLook, 2500},
        {K::kLook, 4000}},
       {{0, 0}, {1500, 1500}, {2500, 1600}}},
      {"a forced save, and the second counted from it",
       {{K::kForced, 300}, {K::kAcknowledged, 700}, {K::kLook, 1299}, {K::kLook, 1300}},
       {{0, 0}, {300, 300}, {1300, 700}}},
      // Due at 1000 but looked at only at 1700: the next one waits for 2700.
      {"a late look",
       {{K::kAcknowledged, 200}, {K::kLook, 1700}, {K::kAcknowledged, 1800},
        {K::kAcknowledged, 2600}, {K::kLook, 2699}, {K::kLook, 2700}},
       {{0, 0}, {1700, 200}, {2700, 2600}}},
  };
  for (const auto& c : cases) EXPECT_EQ(SavesOf(state, c.steps), c.saves) << c.what;
}

TEST_F(CheckpointTest, TheWaitForTheNextSaveEndsWhenItIsDue) {
  PacedRun run(state);
  EXPECT_EQ(run.checkpoint.MillisUntilDue(), 0);  // nothing saved yet
  std::string error;
  ASSERT_EQ(run.checkpoint.Save(false, &error), 0);
  EXPECT_EQ(run.checkpoint.MillisUntilDue(), -1);  // nothing waits
  run.now = 400;
  run.checkpoint.Acknowledged(run.sink, {{run.source, 100}}, 10, "");
  EXPECT_EQ(run.checkpoint.MillisUntilDue(), 600);
  run.now = 1300;
  EXPECT_EQ(run.checkpoint.MillisUntilDue(), 0);  // overdue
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
