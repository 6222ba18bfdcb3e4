#include "statfeed/event_sinks.h"

#include <charconv>
#include <filesystem>

#include "platform/child_process.h"
#include "statfeed/event_text.h"
#include "statfeed/file_sink.h"
#include "statfeed/hook_sink.h"

namespace statfeed {

namespace {

struct NumberOption {
  std::string_view name;
  int EventOptions::*field;
  int lowest;
  int highest;
};

const NumberOption kNumbers[] = {
    {"persistence", &EventOptions::persistence, 1, 1000000},
    {"on-limit-every", &EventOptions::on_limit_every, 0, 86400 * 365},
    {"on-limit-timeout", &EventOptions::on_limit_timeout, 1, 86400},
    {"health-every", &EventOptions::health_every, 1, 86400},
    {"stale", &EventOptions::stale, 1, 86400 * 365},
};

std::string AbsolutePath(const std::string& path) {
  std::error_code failed;
  const std::filesystem::path absolute = std::filesystem::absolute(path, failed);
  return failed ? path : absolute.lexically_normal().string();
}

}  // namespace

int ApplyEventOption(std::string_view name, const char* value, EventOptions* options,
                     std::string* error) {
  const std::string_view text(value);
  if (name == "events" || name == "on-limit") {
    if (text.empty()) {
      *error = "--" + std::string(name) + " names nothing";
      return -1;
    }
    (name == "events" ? options->events_path : options->on_limit) = text;
    return 0;
  }
  for (const NumberOption& number : kNumbers) {
    if (number.name != name) continue;
    int parsed = 0;
    const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (text.empty() || failed != std::errc() || end != text.data() + text.size() ||
        parsed < number.lowest || parsed > number.highest) {
      *error = "--" + std::string(name) + " takes a whole number from " +
               std::to_string(number.lowest) + " to " + std::to_string(number.highest) +
               ": not '" + std::string(text) + "'";
      return -1;
    }
    options->*number.field = parsed;
    return 0;
  }
  return 1;
}

int AddEventSinks(const EventOptions& options, std::string_view station, Checkpoint* checkpoint,
                  SinkSet* sinks, Reporter* reporter, std::string* error) {
  if (!options.events_path.empty()) {
    auto file = FileSink::OpenLog("events:" + AbsolutePath(options.events_path),
                                  options.events_path, std::make_unique<EventsFormatter>(),
                                  checkpoint, reporter, error);
    if (file == nullptr) return -1;
    const int id = file->checkpoint_sink();
    sinks->Add(std::move(file), id);
  }
  if (!options.on_limit.empty()) {
    const HookSettings settings{options.on_limit, std::chrono::seconds(options.on_limit_every),
                                std::chrono::seconds(options.on_limit_timeout)};
    auto hook = std::make_unique<HookSink>(
        std::make_unique<HookRunner>(settings, platform::Environment(), reporter), station,
        checkpoint, reporter);
    const int id = hook->checkpoint_sink();
    sinks->Add(std::move(hook), id);
  }
  return 0;
}

}  // namespace statfeed
