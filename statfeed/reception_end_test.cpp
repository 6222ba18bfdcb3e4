/*
 * Runs ReceptionEnd against a real Checkpoint on a state file in a temporary directory. Each
 * helper call opens a checkpoint of its own, so what one run tells the next passes through the
 * file alone. The tests cover the match of devices, the record before and after reception's end,
 * and records of the wrong shape.
 */
#include "statfeed/reception_end.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "statfeed/test_support.h"

namespace statfeed {
namespace {

using nlohmann::json;
using testing::TempDir;

class ReceptionEndTest : public ::testing::Test {
 protected:
  // What a run on device that ends (inside a frame or not) leaves in the state file.
  void RunOn(const std::string& device, bool inside_frame) {
    Checkpoint checkpoint;
    std::string error;
    ASSERT_EQ(checkpoint.Open({state_}, &error), 0) << error;
    ReceptionEnd end(&checkpoint, device);
    ASSERT_EQ(end.Open(&error), 0) << error;
    end.Ended(inside_frame);
    ASSERT_EQ(checkpoint.Save(true, &error), 0) << error;
  }
  // What a run on device finds of the last one: whether it goes on from it, and whether that
  // one ended inside a frame.
  std::pair<bool, bool> LastRunFor(const std::string& device) {
    Checkpoint checkpoint;
    std::string error;
    // EXPECT and not ASSERT, because a fatal assertion can only return from a void function and
    // this one returns a pair.
    EXPECT_EQ(checkpoint.Open({state_}, &error), 0) << error;
    ReceptionEnd end(&checkpoint, device);
    EXPECT_EQ(end.Open(&error), 0) << error;
    return {end.goes_on(), end.last_run_inside_frame()};
  }
  json Record() const { return json::parse(testing::ReadFile(state_)).at("reception"); }

  TempDir dir_;
  // Must stay declared after dir_: members are initialised in the order of declaration, and this
  // path is made from it.
  const std::string state_ = dir_.File("S.STATE");
};

TEST_F(ReceptionEndTest, ARunGoesOnFromTheLastOneOnItsDevice) {
  struct Case {
    const char* what;
    bool last_inside_frame;
    const char* device;
    bool goes_on;
    bool last_run_inside_frame;
  };
  const Case cases[] = {
      {"ended inside a frame", true, "/dev/ttyS0", true, true},
      {"ended between frames", false, "/dev/ttyS0", true, false},
      {"another device ended inside a frame", true, "tcp:tnc:8001", false, false},
  };
  // Asked before the first RunOn, while the state file holds no record.
  EXPECT_EQ(LastRunFor("/dev/ttyS0"), std::make_pair(false, false)) << "no record";
  for (const Case& c : cases) {
    // The run is on /dev/ttyS0 in each case and replaces the record of the case before. In the
    // third the record says true, but tcp:tnc:8001 asks for it, so the names differ and both flags
    // stay false.
    RunOn("/dev/ttyS0", c.last_inside_frame);
    EXPECT_EQ(LastRunFor(c.device), std::make_pair(c.goes_on, c.last_run_inside_frame)) << c.what;
  }
}

TEST_F(ReceptionEndTest, TheRecordSaysInsideAFrameUntilReceptionHasEnded) {
  Checkpoint checkpoint;
  std::string error;
  ASSERT_EQ(checkpoint.Open({state_}, &error), 0) << error;
  ReceptionEnd end(&checkpoint, "/dev/ttyS0");
  ASSERT_EQ(end.Open(&error), 0) << error;
  EXPECT_FALSE(end.goes_on());
  // Saved before Ended is called, so the record holds the value inside_frame_ starts with, true.
  ASSERT_EQ(checkpoint.Save(true, &error), 0) << error;
  EXPECT_EQ(Record(), json::parse(R"({"device": "/dev/ttyS0", "inside_frame": true})"));
  // Nothing acknowledged since: the end is saved all the same.
  end.Ended(false);
  ASSERT_EQ(checkpoint.Save(true, &error), 0) << error;
  EXPECT_EQ(Record(), json::parse(R"({"device": "/dev/ttyS0", "inside_frame": false})"));
}

TEST_F(ReceptionEndTest, ARecordOfSomethingElseIsRefused) {
  // In order: a string in place of the object, no inside_frame, a device that is a number, and an
  // inside_frame that is a string. Each makes at() or get() throw inside Open.
  for (const char* section :
       {R"("inside")", R"({"device": "/dev/ttyS0"})", R"({"device": 3, "inside_frame": true})",
        R"({"device": "/dev/ttyS0", "inside_frame": "yes"})"}) {
    // The rest of the state is well formed, so the checkpoint opens and the refusal comes from
    // ReceptionEnd.
    testing::WriteFile(state_, std::string(R"({"statfeed_state": 1, "sources": [], "sinks": [],)"
                                           R"( "reception": )") +
                                   section + "}");
    Checkpoint checkpoint;
    std::string error;
    ASSERT_EQ(checkpoint.Open({state_}, &error), 0) << error << section;
    ReceptionEnd end(&checkpoint, "/dev/ttyS0");
    EXPECT_EQ(end.Open(&error), -1) << section;
    EXPECT_EQ(error, "the state file's record of reception is not statfeed's") << section;
  }
}

}  // namespace
}  // namespace statfeed
