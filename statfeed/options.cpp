/*
 * Turns the command line into an Options, or into an error text and -1. ParseOptions lets
 * getopt_long split the arguments and gives each option to Apply, which checks a value by itself
 * and stores it. Only when all are read does CheckTogether look at combinations, so the order of
 * the options does not matter to those checks. It also fills in what follows from the others: the
 * database's API, the default output and following with --tnc.
 */
#include "statfeed/options.h"

#include <getopt.h>

#include <cctype>
#include <charconv>
#include <cstring>
#include <set>
#include <string_view>

#include "core/capture_format.h"
#include "core/texts.h"
#include "platform/link_device.h"
#include "statfeed/web/web_server.h"

namespace statfeed {

namespace {

// The values start above any character, so they cannot collide with the letters that short options
// return. The order counts: Apply sends everything from kEventOption on to ApplyEventOption, so a
// new option of another kind belongs before it.
enum LongOnly {
  kOut = 256,
  kInflux,
  kDatabase,
  kRetentionPolicy,
  kOrg,
  kBucket,
  kCredentials,
  kCaFile,
  kStation,
  kTables,
  kState,
  kFollow,
  kHttp,
  kVersion,
  kTnc,
  kRate,
  kNoSetup,
  kTextLog,
  kCapture,
  kRotate,
  kEventOption,  // and those after it: ApplyEventOption takes them by name
  kPersistence,
  kOnLimit,
  kOnLimitEvery,
  kOnLimitTimeout,
  kHealthEvery,
  kStale,
};

// A long option with a short form returns its letter, so both reach the same case in Apply. The
// last entry, all zero, ends the table for getopt_long.
const option kLongOptions[] = {
    {"out", required_argument, nullptr, kOut},
    {"influx", required_argument, nullptr, kInflux},
    {"database", required_argument, nullptr, kDatabase},
    {"retention-policy", required_argument, nullptr, kRetentionPolicy},
    {"org", required_argument, nullptr, kOrg},
    {"bucket", required_argument, nullptr, kBucket},
    {"credentials", required_argument, nullptr, kCredentials},
    {"ca-file", required_argument, nullptr, kCaFile},
    {"station", required_argument, nullptr, kStation},
    {"tables", required_argument, nullptr, kTables},
    {"state", required_argument, nullptr, kState},
    {"follow", no_argument, nullptr, kFollow},
    {"http", required_argument, nullptr, kHttp},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {"tnc", required_argument, nullptr, kTnc},
    {"rate", required_argument, nullptr, 'R'},
    {"no-setup", no_argument, nullptr, 'K'},
    {"text-log", no_argument, nullptr, kTextLog},
    {"capture", required_argument, nullptr, kCapture},
    {"rotate", required_argument, nullptr, kRotate},
    {"events", required_argument, nullptr, kEventOption},
    {"persistence", required_argument, nullptr, kPersistence},
    {"on-limit", required_argument, nullptr, kOnLimit},
    {"on-limit-every", required_argument, nullptr, kOnLimitEvery},
    {"on-limit-timeout", required_argument, nullptr, kOnLimitTimeout},
    {"health-every", required_argument, nullptr, kHealthEvery},
    {"stale", required_argument, nullptr, kStale},
    {nullptr, 0, nullptr, 0},
};
// -E and -B take their name attached, as the monitor's do, so that -B alone means no file.
constexpr char kShortOptions[] = ":E::B::S:R:Kh";

constexpr int kLowestRate = 300;
constexpr int kHighestRate = 115200;

// The result is always -1, so a check can refuse and return in one statement.
int Refuse(std::string* error, std::string message) {
  *error = std::move(message);
  return -1;
}

int ParseOutput(std::string_view text, OutputRequest* out, std::string* error) {
  // Only the first equals sign divides: "csv=a=b" is the format csv and the file "a=b". Without
  // one, find gives npos and substr takes the whole text.
  const size_t equals = text.find('=');
  const std::string_view format = text.substr(0, equals);
  if (format == "line") {
    out->format = OutputFormat::kLine;
  } else if (format == "jsonl") {
    out->format = OutputFormat::kJsonl;
  } else if (format == "csv") {
    out->format = OutputFormat::kCsv;
  } else {
    return Refuse(error, "--out takes line, jsonl or csv, with =FILE or alone: not '" +
                             std::string(text) + "'");
  }
  // "-" stands for standard output, and stays when no file was given. "line=" has the sign but no
  // name and is refused, not taken for standard output.
  out->path = "-";
  if (equals != std::string_view::npos) out->path = std::string(text.substr(equals + 1));
  if (out->path.empty()) return Refuse(error, "--out " + std::string(format) + "= names no file");
  return 0;
}

// The station is a tag value in every point: one line of printable UTF-8.
bool PrintableUtf8(std::string_view text) {
  // Each turn takes one character: its lead byte tells how many bytes follow, and i moves past
  // them all. For C3 A9 the lead C3 asks for one more byte, A9 lies within 80 to BF, and i moves
  // on by 2.
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x20 || lead == 0x7F) return false;
    // The continuation bytes that may follow lead, and the range of the first of them.
    size_t more = 0;
    // The first continuation byte has a narrower range after four of the leads. After E0 and F0
    // the lower values would be overlong forms, after ED the higher ones would be surrogates, and
    // after F4 they would lie above U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      more = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      more = 2;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      more = 3;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else if (lead >= 0x80) {
      // What is left here is 80 to C1 and F5 to FF: continuation bytes without a lead, and leads
      // that UTF-8 does not have.
      return false;
    }
    // A character cut off by the end of the text is refused before its missing bytes are read. The
    // subtraction cannot wrap, since i is below the size.
    if (more > text.size() - i - 1) return false;
    for (size_t k = 1; k <= more; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return false;
    }
    i += 1 + more;
  }
  return true;
}

// A port number (1 to 4, or COM1 to COM4) names the device that the monitor's port has.
int ParseTncDevice(std::string_view value, TncOptions* tnc, std::string* error) {
  if (value.empty()) return Refuse(error, "--tnc names no device");
  std::string_view number = value;
  // "COM3" becomes "3" and is then treated like a plain port number. Only capitals count, and a
  // name such as "COM5" fails the next test and is kept whole as a device.
  if (number.size() == 4 && number.substr(0, 3) == "COM") number.remove_prefix(3);
  if (number.size() == 1 && number[0] >= '1' && number[0] <= '4') {
    tnc->port = number[0] - '0';
    tnc->device = platform::DeviceForPortFromEnvironment(tnc->port);
    return 0;
  }
  // A device given by name has no number of its own, so it is given port 1.
  tnc->port = 1;
  tnc->device = std::string(value);
  return 0;
}

// Any rate the UART's divisor can give; refused, not rounded, outside it.
int ParseRate(std::string_view value, TncOptions* tnc, std::string* error) {
  int rate = 0;
  // from_chars takes neither leading spaces nor a plus sign, and reports a number too large for
  // int as an error. Comparing end with the end of the value refuses trailing text, as in "4800x".
  const auto [end, failed] = std::from_chars(value.data(), value.data() + value.size(), rate);
  if (failed != std::errc() || end != value.data() + value.size() || rate < kLowestRate ||
      rate > kHighestRate)
    return Refuse(error, "--rate takes bit/s from 300 to 115200: not '" + std::string(value) + "'");
  tnc->rate = rate;
  return 0;
}

// Where an option that takes its value as it is keeps it; nullptr for the others.
std::string* PlainValue(int option, Options* options) {
  // Only options that require an argument may be listed here, because Apply assigns the value
  // without a test for null.
  switch (option) {
    case kDatabase:
      return &options->target.database;
    case kRetentionPolicy:
      return &options->target.retention_policy;
    case kOrg:
      return &options->target.org;
    case kBucket:
      return &options->target.bucket;
    case kCredentials:
      return &options->credentials_file;
    case kCaFile:
      return &options->target.ca_file;
    case kTables:
      return &options->tables_dir;
    case kState:
      return &options->state_path;
    case kCapture:
      return &options->tnc.capture;
    default:
      return nullptr;
  }
}

// value is null for an option without an argument, and for -E or -B alone; each case that reads it
// either requires an argument or tests for null. Options are applied in the order given, so a
// repeated one replaces the value before it, except --out, which adds an output.
int Apply(int option, const char* value, Options* options, std::string* error) {
  if (option >= kEventOption) {
    // The table is searched for the option's name, because ApplyEventOption knows its options by
    // name, not by these numbers.
    for (const ::option& known : kLongOptions)
      if (known.val == option)
        return ApplyEventOption(known.name, value, &options->events, error) == 0 ? 0 : -1;
  }
  if (std::string* plain = PlainValue(option, options)) {
    *plain = value;
    return 0;
  }
  switch (option) {
    case kOut: {
      OutputRequest out;
      if (ParseOutput(value, &out, error) != 0) return -1;
      options->outputs.push_back(out);
      return 0;
    }
    case kInflux:
      // The flag is kept apart from the URL, so CheckTogether can tell that --influx was given
      // without judging the URL's text.
      options->influx = true;
      options->target.url = value;
      return 0;
    case kStation:
      // An empty name is refused here, although without the option the station is simply empty and
      // the points have no such tag.
      if (*value == '\0' || !PrintableUtf8(value))
        return Refuse(error, "--station takes a name of printable characters");
      options->station = value;
      return 0;
    case kFollow:
      options->follow = true;
      return 0;
    case kHttp:
      if (ParseListenAddress(value, &options->http_address, &options->http_port, error) != 0)
        return Refuse(error, "--http " + *error);
      return 0;
    case 'E':
      // A null value means the letter stood alone. The name then becomes empty, which replaces the
      // default.
      options->equations_name = value == nullptr ? "" : value;
      return 0;
    case 'B':
      options->limits_name = value == nullptr ? "" : value;
      return 0;
    case 'S':
      // The length is counted in bytes, so a character that takes several bytes in UTF-8 is
      // refused.
      if (std::strlen(value) != 1) return Refuse(error, "-S takes exactly one character");
      options->separator = value[0];
      return 0;
    case kTnc:
      return ParseTncDevice(value, &options->tnc, error);
    case 'R':
      return ParseRate(value, &options->tnc, error);
    case 'K':
      options->tnc.setup = false;
      return 0;
    case kTextLog:
      options->tnc.text_log = true;
      return 0;
    case kRotate:
      if (std::string_view(value) != "daily")
        return Refuse(error, "--rotate takes daily: not '" + std::string(value) + "'");
      options->tnc.rotate_daily = true;
      return 0;
    case 'h':
      // Scanning goes on after this, so a wrong option later on the line is still refused. If both
      // --help and --version are given, the last one counts.
      options->action = Options::Action::kHelp;
      return 0;
    case kVersion:
      options->action = Options::Action::kVersion;
      return 0;
    default:
      return Refuse(error, "unknown option");
  }
}

// Whether a capture's name ends in ext, in any case.
bool HasExtension(std::string_view name, statmon::txt::Id ext) {
  const std::string_view end = statmon::Text(ext);
  if (name.size() < end.size()) return false;
  name.remove_prefix(name.size() - end.size());
  // Only the name is turned into capitals, so the extension's own text has to be in capitals
  // already for anything to match.
  for (size_t i = 0; i < end.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(name[i])) != end[i]) return false;
  return true;
}

// A name given must not say the other kind: the monitor's replay, hexpack and a later
// statfeed would read the file by its name. A name of neither kind is read by the mode.
int CheckCaptureName(const TncOptions& tnc, std::string* error) {
  // Without --capture there is no name to contradict, and --rotate daily is then fine with either
  // kind of capture.
  if (tnc.capture.empty()) return 0;
  if (tnc.rotate_daily)
    return Refuse(error, "--rotate daily names each capture from the time: not with --capture");
  const char* name = tnc.capture.c_str();
  // The two checks differ: a text log is refused only for a name that ends in the binary
  // extension, while a binary capture is refused for whatever CaptureKindOfGivenName takes for a
  // text log.
  if (tnc.text_log && HasExtension(name, statmon::txt::kBinaryCaptureExtension))
    return Refuse(error, "--text-log writes a text hex log, but --capture " + tnc.capture +
                             " names a binary capture");
  if (!tnc.text_log && statmon::CaptureKindOfGivenName(name) == statmon::CaptureKind::kTextLog)
    return Refuse(error, "--capture " + tnc.capture +
                             " names a text hex log: add --text-log, or name a binary capture");
  return 0;
}

// With --tnc the capture it writes is the one source, followed as it grows.
int CheckTnc(Options* options, std::string* error) {
  const TncOptions& tnc = options->tnc;
  // An empty device means that --tnc was not given, as ParseTncDevice refuses an empty value. The
  // reception options then have nothing to act on, and each is recognised by differing from its
  // default.
  if (tnc.device.empty()) {
    if (tnc.text_log || !tnc.capture.empty() || tnc.rate != TncOptions{}.rate || !tnc.setup ||
        tnc.rotate_daily)
      return Refuse(error,
                    "--rate, --no-setup, --capture, --text-log and --rotate go with --tnc");
    if (options->sources.empty()) return Refuse(error, "no capture or directory to read");
    return 0;
  }
  if (!options->sources.empty())
    return Refuse(error, "--tnc reads its own capture: no capture or directory besides");
  if (CheckCaptureName(tnc, error) != 0) return -1;
  // The capture grows while the feed reads it, so --tnc turns on following even when --follow was
  // not given.
  options->follow = true;
  return 0;
}

// What the options say together.
int CheckTogether(Options* options, std::string* error) {
  InfluxTarget& target = options->target;
  // One option of a group is enough to choose it: --retention-policy alone already means 1.x, and
  // --bucket alone 2.x. Whether the group is complete is left to CheckTarget.
  const bool v1 = !target.database.empty() || !target.retention_policy.empty();
  const bool v2 = !target.org.empty() || !target.bucket.empty();
  if (!options->influx &&
      (v1 || v2 || !options->credentials_file.empty() || !target.ca_file.empty()))
    return Refuse(error,
                  "--database, --org, --bucket, --credentials and --ca-file go with --influx");
  if (options->influx) {
    if (v1 && v2)
      return Refuse(error, "--database is for InfluxDB 1.x, --org and --bucket for 2.x: not both");
    // With neither group given the API is 1. It is set before CheckTarget, which is handed the
    // whole target.
    target.api = v2 ? 2 : 1;
    if (CheckTarget(target, error) != 0) return -1;
  }
  // Paths are compared as they were written. Standard output is in the set as "-", so a second
  // --out without a file is caught like a repeated file name.
  std::set<std::string> files;
  for (const OutputRequest& out : options->outputs)
    if (!files.insert(out.path).second)
      return Refuse(error, out.path == "-" ? "only one --out can write to standard output"
                                           : "two --out write to " + out.path);
  // A negative port means that --http was not given. The web view or the database alone is output
  // enough; otherwise a default OutputRequest is added, so that a plain run has somewhere to
  // write.
  if (options->outputs.empty() && !options->influx && options->http_port < 0)
    options->outputs.push_back({});
  return CheckTnc(options, error);
}

}  // namespace

int ParseOptions(int argc, char** argv, Options* options, std::string* error) {
  *options = Options{};
  // getopt_long is kept from printing messages of its own; errors reach the caller through *error.
  opterr = 0;
  optind = 0;  // a fresh scan, also for a second call in one process
  for (;;) {
    const int option = getopt_long(argc, argv, kShortOptions, kLongOptions, nullptr);
    if (option == -1) break;
    // The colon at the start of kShortOptions makes getopt_long return ':' for a missing value,
    // apart from '?' for an option it does not accept.
    if (option == '?' || option == ':') {
      // optopt holds the letter for a short option and is 0 for an unknown long one; a LongOnly
      // value is 256 or more. In the last two cases the argument just scanned is shown instead. A
      // long option that returns a letter is shown by it: "--rate" without its value is reported
      // as -R.
      const std::string shown = optopt > 0 && optopt < kOut
                                    ? std::string("-") + static_cast<char>(optopt)
                                    : std::string(argv[optind - 1]);
      return Refuse(error, (option == ':' ? "missing value for " : "unknown option ") + shown);
    }
    if (Apply(option, optarg, options, error) != 0) return -1;
  }
  // Help and version need no source and no consistent set of options, so the checks below are
  // skipped.
  if (options->action != Options::Action::kRun) return 0;
  // getopt_long moves the arguments that are not options to the end, so from optind on there are
  // only captures and directories, even if they stood between options.
  for (int i = optind; i < argc; ++i) options->sources.emplace_back(argv[i]);
  return CheckTogether(options, error);
}

// The text is one literal, and its defaults and ranges are typed in by hand. A change to
// kLowestRate, kHighestRate, the option table or a default in Options has to be repeated here, and
// for the rate also in ParseRate's message.
const char* HelpText() {
  return "Usage: statfeed [OPTION]... [CAPTURE | DIRECTORY]...\n"
         "       statfeed [OPTION]... --tnc DEVICE\n"
         "Feeds the telemetry of the station monitor's captures (.KSS binary captures,\n"
         ".LOG text hex logs; a directory: every capture in it, oldest name first) to\n"
         "files and to InfluxDB, each point once.\n"
         "\n"
         "Outputs (one or more; without any but --http, line protocol on standard output):\n"
         "  --out line[=FILE]        InfluxDB line protocol\n"
         "  --out jsonl[=FILE]       JSON Lines, one point an object\n"
         "  --out csv[=FILE]         a row per telemetry frame, for spreadsheets\n"
         "  --influx URL             an InfluxDB server, e.g. http://127.0.0.1:8086, with\n"
         "    --database NAME        1.x: the database (and --retention-policy NAME)\n"
         "    --org NAME --bucket NAME  2.x: the organisation and the bucket\n"
         "    --credentials FILE     token=, user=, password= lines; else the variables\n"
         "                           STATFEED_INFLUX_TOKEN, STATFEED_INFLUX_USER and\n"
         "                           STATFEED_INFLUX_PASSWORD\n"
         "    --ca-file FILE         certificates to trust for https\n"
         "  --station NAME           the station tag of every point\n"
         "  --http [ADDR:]PORT       a read-only web view of the station (default address\n"
         "                           127.0.0.1), served on after the captures end until\n"
         "                           stopped\n"
         "\n"
         "Events (a change of a channel's limit state; see the manual):\n"
         "  --events FILE            add each event to FILE as a line\n"
         "  --persistence N          a state counts after N readings in a row (default 1)\n"
         "  --on-limit PROGRAM       run PROGRAM for each event, the event in STATFEED_...\n"
         "                           variables, never through a shell\n"
         "  --on-limit-every SECONDS at most one run per channel per SECONDS (default 60)\n"
         "  --on-limit-timeout SECONDS  kill a run that takes longer (default 10)\n"
         "  --health-every SECONDS   with --tnc, the link's counts every SECONDS (default 10)\n"
         "  --stale SECONDS          with --tnc, no telemetry for SECONDS is a STALE event\n"
         "                           (default 120)\n"
         "\n"
         "Input:\n"
         "  --tables DIR             where the table files are (default: here)\n"
         "  -Ename                   equations file (default EQUATION.DAT)\n"
         "  -Bname                   limits file (default LIMITS.DAT; -B alone: none)\n"
         "  -Sc                      the CSV field separator (default ,)\n"
         "  --follow                 after the end, read on as the captures grow, and take\n"
         "                           up new captures in the directories named\n"
         "  --state FILE             where each point is acknowledged: a restarted run\n"
         "                           goes on from there, writing nothing twice\n"
         "\n"
         "Reception (in place of captures; the feed follows the capture it writes):\n"
         "  --tnc DEVICE             receive from the TNC on DEVICE: 1 to 4 (the device\n"
         "                           STATMON_COM1 to STATMON_COM4 names, else /dev/ttyS0\n"
         "                           to /dev/ttyS3), a device path, or tcp:HOST:PORT\n"
         "  -R, --rate BITS          the bit rate, 300 to 115200 (default 4800)\n"
         "  -K, --no-setup           send no set-up strings: the TNC speaks KISS only\n"
         "  --capture NAME           the capture's name (default: made from the time, as\n"
         "                           the monitor makes it); not ending in .KSS with\n"
         "                           --text-log, not holding .LOG without it\n"
         "  --text-log               write a text hex log in place of the binary capture\n"
         "  --rotate daily           a new capture each UTC midnight, named from the time\n"
         "                           (not with --capture)\n"
         "\n"
         "  -h, --help               this text\n"
         "  --version                the version\n"
         "\n"
         "Exit status: 0 done; 1 an output or the database failed; 2 a wrong command line;\n"
         "3 the tables cannot be read; 4 a capture cannot be read; 5 the state file cannot\n"
         "be used; 6 the TNC's device or its capture cannot be had; 130 and 143 after\n"
         "SIGINT and SIGTERM (everything acknowledged is kept).\n";
}

}  // namespace statfeed
