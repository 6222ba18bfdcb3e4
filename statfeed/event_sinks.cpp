/*
 * Builds the sinks that the options ask for and hands each to the SinkSet with its checkpoint id.
 * The events file comes first, so when the hook program is refused the file sink is already in the
 * set.
 */
#include "statfeed/event_sinks.h"

#include <filesystem>

#include "platform/child_process.h"
#include "statfeed/event_text.h"
#include "statfeed/file_sink.h"
#include "statfeed/hook_sink.h"

namespace statfeed {

namespace {

// Falls back to the path as given when it cannot be made absolute.
std::string AbsolutePath(const std::string& path) {
  std::error_code failed;
  const std::filesystem::path absolute = std::filesystem::absolute(path, failed);
  return failed ? path : absolute.lexically_normal().string();
}

}  // namespace

int AddEventSinks(const EventOptions& options, std::string_view station, Checkpoint* checkpoint,
                  SinkSet* sinks, Reporter* reporter, std::string* error) {
  if (!options.events_path.empty()) {
    // The sink's name holds the absolute path, so the same relative path in two directories gives
    // two names.
    auto file = FileSink::OpenLog("events:" + AbsolutePath(options.events_path),
                                  options.events_path, std::make_unique<EventsFormatter>(),
                                  checkpoint, reporter, error);
    if (file == nullptr) return -1;
    // Read before the move, which leaves file null.
    const int id = file->checkpoint_sink();
    sinks->Add(std::move(file), id);
  }
  if (!options.on_limit.empty()) {
    if (!platform::IsRunnable(options.on_limit)) {
      *error = "--on-limit " + options.on_limit + ": no program that can be run";
      return -1;
    }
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
