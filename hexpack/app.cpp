#include "hexpack/app.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "hexpack/convert.h"
#include "hexpack/out_name.h"

namespace hexpack {
namespace {

constexpr std::string_view kBanner = "\n\n **** .LOG to .KSS conversion utility ****\n\n";
constexpr std::string_view kUsage =
    "Error: need log file to convert!\n"
    "Syntax is:\n\n"
    "HEXPACK logfile.log\n\n"
    "This will convert the data in logfile.log and produce a KISS file\n"
    "   which will be named logfile.kss.\n\n";
constexpr std::string_view kOpenFailed = "Error: Could not open file!\n";

// Both paths naming one existing file is, for one path, that it exists.
bool NamesAFile(Io& io, const std::string& path) { return io.SameFile(path, path); }

// "/h" and "/?" are options; "/tmp/x.log", or "/x.log" where it is there, are paths.
bool IsOption(Io& io, const std::string& argument) {
  if (argument.starts_with('-')) return true;
  return argument.starts_with('/') && argument.find('/', 1) == std::string::npos &&
         !NamesAFile(io, argument);
}

// The log's path: the only argument, which is no option; "--" ends the options. Nothing for
// any other command line.
std::optional<std::string> LogPath(int argc, const char* const* argv, Io& io) {
  std::vector<std::string> paths;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (!options_ended && argument == "--") {
      options_ended = true;
    } else if (!options_ended && IsOption(io, argument)) {
      return std::nullopt;
    } else {
      paths.push_back(argument);
    }
  }
  if (paths.size() != 1) return std::nullopt;
  return paths.front();
}

// The message keeps its words; the file and the system's reason follow on a line of their own.
void ReportOpenFailure(Io& io, const std::string& path, int error) {
  io.Print(kOpenFailed);
  io.Print(path + ": " + std::strerror(error) + "\n");
}

bool WouldOverwriteInput(Io& io, const std::string& input_path, const std::string& output_path) {
  return HasCaptureExtension(input_path) || io.SameFile(input_path, output_path);
}

// The progress count ends without a new line, so the message starts one.
int ReportWriteFailure(Io& io, const std::string& output_path, int error) {
  io.Print("\nError: Could not write output file " + output_path + ": " + std::strerror(error) +
           "\n");
  return kStatusOutputFailed;
}

int ConvertInto(Io& io, ByteSource& input, const std::string& output_path) {
  auto output = io.CreateOutput(output_path);
  if (output == nullptr) {
    ReportOpenFailure(io, output_path, errno);
    return kStatusOutputFailed;
  }
  ConvertOptions options;
  options.threads = ConvertOptions::ThreadsFor(io.Cores());
  const ConvertResult result = Convert(input, *output, io.Keys(), io, options);
  const int close_error = output->Close();
  if (result.end == ConvertResult::End::kWriteFailed) {
    return ReportWriteFailure(io, output_path, result.write_error);
  }
  if (close_error != 0) return ReportWriteFailure(io, output_path, close_error);
  io.Print("\n");  // ends the count's line: the shell's prompt goes on a line of its own
  return kStatusDone;
}

}  // namespace

int RunHexpack(int argc, const char* const* argv, Io& io) {
  io.Print(kBanner);
  const std::optional<std::string> log_path = LogPath(argc, argv, io);
  if (!log_path) {
    io.Print(kUsage);
    return kStatusBadArguments;
  }
  const std::string& input_path = *log_path;
  io.Print(" Opening input file " + input_path + "\n");
  auto input = io.OpenInput(input_path);
  if (input == nullptr) {
    ReportOpenFailure(io, input_path, errno);
    return kStatusInputFailed;
  }
  const std::string output_path = OutputPath(input_path);
  io.Print("Opening output file " + output_path + "\n");
  // Checked before the output is created, since creating it would truncate the input.
  if (WouldOverwriteInput(io, input_path, output_path)) {
    io.Print("Error: Output file would overwrite the input file!\n");
    return kStatusOutputFailed;
  }
  return ConvertInto(io, *input, output_path);
}

}  // namespace hexpack
