// statapply: applies the monitor's stored downloads to the tables in force. Usage: see
// tools/statapply.cpp, or run statapply -h.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/statapply.h"

int main(int argc, char** argv) {
  statapply::Options options;
  std::string error;
  if (statapply::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), &options, &error) !=
      0) {
    std::fprintf(stderr, "statapply: %s (statapply -h tells the options)\n", error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(statapply::UsageText().c_str(), stdout);
    return 0;
  }
  return statapply::Run(options, stdout, stderr);
}
