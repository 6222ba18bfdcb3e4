// statfeed's command line: what to read, where the points go, and how.
//
//   statfeed [OPTION]... [CAPTURE | DIRECTORY]...
//
// GNU-style long options, plus the monitor's own letters for its table files and separator:
// -Ename (equations file), -Bname (limits file; -B alone: none), -Sc (CSV field separator),
// each as the monitor takes them. A new option is one row of kLongOptions and one case of
// Apply in options.cpp.
#ifndef STATFEED_OPTIONS_H_
#define STATFEED_OPTIONS_H_

#include <optional>
#include <string>
#include <vector>

#include "statfeed/event_options.h"
#include "statfeed/influx_target.h"

namespace statfeed {

enum class OutputFormat { kLine, kJsonl, kCsv };

struct OutputRequest {
  OutputFormat format = OutputFormat::kLine;
  std::string path = "-";  // "-": standard output
};

// Reception from a TNC without the monitor: its device, as the monitor names one (port 1 to 4,
// whose device STATMON_COMn gives, a device path, or tcp:HOST:PORT), and its capture.
struct TncOptions {
  std::string device;  // empty: no reception
  int port = 1;        // the monitor's port number, also where no number was given
  int rate = 4800;     // -R or --rate, bit/s
  bool setup = true;   // -K or --no-setup: the TNC speaks KISS only
  bool text_log = false;    // --text-log: a text hex log in place of the binary capture
  std::string capture;      // --capture; empty: named from the time as the monitor names it
  bool rotate_daily = false;  // --rotate daily: a new capture, named from the time, each UTC day
};

struct Options {
  enum class Action { kRun, kHelp, kVersion };
  Action action = Action::kRun;

  std::vector<std::string> sources;  // captures and directories, as given
  std::vector<OutputRequest> outputs;
  bool influx = false;         // --influx given: target holds the server
  InfluxTarget target;         // credentials are loaded later, never from here
  std::string credentials_file;
  std::string station;
  std::string tables_dir = ".";
  std::optional<std::string> equations_name;  // unset: the monitor's default name
  std::optional<std::string> limits_name;     // set and empty: no limits file
  char separator = ',';
  std::string state_path;
  bool follow = false;
  // --http ADDR:PORT: the web view's address and port; http_port -1: no web view.
  std::string http_address;
  int http_port = -1;
  // --events, --persistence, --on-limit, --on-limit-every, --on-limit-timeout.
  EventOptions events;
  // --tnc: reception from a TNC, into a capture that the feed follows.
  TncOptions tnc;
};

// Reads argv into *options. 0, or -1 with a message in *error that says what is wrong (never
// holding anything that looks like a credential: the command line carries none). Without --out
// and --influx the points go out as line protocol on standard output. The text block must be
// plain: the extensions of the capture names are texts of it.
int ParseOptions(int argc, char** argv, Options* options, std::string* error);

// The --help text.
const char* HelpText();

}  // namespace statfeed

#endif  // STATFEED_OPTIONS_H_
