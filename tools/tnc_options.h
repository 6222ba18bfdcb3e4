// The simulator's command line.
#ifndef TOOLS_TNC_OPTIONS_H_
#define TOOLS_TNC_OPTIONS_H_

#include <cstdint>
#include <string>
#include <vector>

namespace tncsim {

struct Options {
  int64_t bit_rate = 4800;     // -b
  int64_t interval_ms = 2000;  // -i
  int64_t run_seconds = 0;     // -t; 0: until stopped
  int64_t tcp_port = -1;       // -p; -1: a pty
  std::string capture;         // -f; empty: the sample station's frames
  std::string record;          // -o; empty: none
  bool start_in_kiss = false;  // -k
  bool verbose = false;        // -v
  bool help = false;           // -h
};

// Parses the arguments after the program name. Returns 0, or -1 with *error saying what is
// wrong (options left as far as they were read). Values follow their letter or the next
// argument: -b9600 or -b 9600.
int ParseOptions(const std::vector<std::string>& arguments, Options* options, std::string* error);

std::string UsageText();

}  // namespace tncsim

#endif  // TOOLS_TNC_OPTIONS_H_
