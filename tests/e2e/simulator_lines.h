// For tests that run each case twice against the TNC simulator: on a pty and over TCP.
#ifndef TESTS_E2E_SIMULATOR_LINES_H_
#define TESTS_E2E_SIMULATOR_LINES_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/e2e/tncsim_support.h"

namespace e2e {

// The simulator with arguments, on a new pty or, on_tcp, on a free port of 127.0.0.1; the
// test fails when it told no line in time.
inline std::unique_ptr<Simulator> SimulatorOn(bool on_tcp, std::vector<std::string> arguments) {
  if (on_tcp) arguments.insert(arguments.end(), {"-p", "0"});
  auto simulator = std::make_unique<Simulator>(arguments);
  EXPECT_FALSE(simulator->line().empty());
  return simulator;
}

// The cases' names: Pty or Tcp, for a parameter that says TCP.
inline std::string LineName(const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "Tcp" : "Pty";
}

// Pty or Tcp, then Capture or TextLog, for parameters that say TCP and the text log.
inline std::string LineAndLogName(const ::testing::TestParamInfo<std::tuple<bool, bool>>& info) {
  return std::string(std::get<0>(info.param) ? "Tcp" : "Pty") +
         (std::get<1>(info.param) ? "TextLog" : "Capture");
}

}  // namespace e2e

#endif  // TESTS_E2E_SIMULATOR_LINES_H_
