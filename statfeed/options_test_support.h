// A command line for the option tests: the words after the program's name, as parsed.
#ifndef STATFEED_OPTIONS_TEST_SUPPORT_H_
#define STATFEED_OPTIONS_TEST_SUPPORT_H_

#include <initializer_list>
#include <string>
#include <vector>

#include "statfeed/options.h"

namespace statfeed::testing {

struct Parsed {
  int status;
  Options options;
  std::string error;
};

inline Parsed Parse(std::initializer_list<const char*> args) {
  std::vector<std::string> words = {"statfeed"};
  for (const char* arg : args) words.emplace_back(arg);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  Parsed parsed;
  parsed.status =
      ParseOptions(static_cast<int>(words.size()), argv.data(), &parsed.options, &parsed.error);
  return parsed;
}

}  // namespace statfeed::testing

#endif  // STATFEED_OPTIONS_TEST_SUPPORT_H_
