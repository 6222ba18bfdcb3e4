// tncsim: plays the remote station and its TNC for the monitor on a pty or a TCP port.
// Usage: see tools/tnc_options.cpp, or run tncsim -h.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/tnc_options.h"
#include "tools/tnc_run.h"

int main(int argc, char** argv) {
  tncsim::Options options;
  std::string error;
  if (tncsim::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), &options, &error) !=
      0) {
    std::fprintf(stderr, "tncsim: %s (tncsim -h tells the options)\n", error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(tncsim::UsageText().c_str(), stdout);
    return 0;
  }
  return tncsim::RunSimulator(options, stdout, stderr);
}
