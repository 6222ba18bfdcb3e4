/*
 * Open takes up the earlier run's record, then registers this object so that the checkpoint can
 * ask Saved for this run's own.
 */
#include "statfeed/reception_end.h"

#include <nlohmann/json.hpp>
#include <utility>

namespace statfeed {

namespace {

using nlohmann::json;
constexpr const char* kSection = "reception";

}  // namespace

ReceptionEnd::ReceptionEnd(Checkpoint* checkpoint, std::string device)
    : checkpoint_(checkpoint), device_(std::move(device)) {}

int ReceptionEnd::Open(std::string* error) {
  const std::string text = checkpoint_->SectionText(kSection);
  if (!text.empty()) {
    // Bad text gives a discarded value instead of an exception here; at() then throws on it, so
    // the one catch covers both.
    const json section = json::parse(text, nullptr, false);
    try {
      const bool inside_frame = section.at("inside_frame").get<bool>();
      goes_on_ = section.at("device").get<std::string>() == device_;
      last_run_inside_frame_ = goes_on_ && inside_frame;
    } catch (const json::exception&) {
      *error = "the state file's record of reception is not statfeed's";
      return -1;
    }
  }
  if (checkpoint_->keeps_state()) checkpoint_->AddSection(kSection, this);
  return 0;
}

void ReceptionEnd::Ended(bool inside_frame) {
  // Stored before SectionChanged, so that a save set off by that call finds the new value.
  inside_frame_.store(inside_frame);
  checkpoint_->SectionChanged();
}

std::string ReceptionEnd::Saved(const std::function<int64_t(uint32_t)>&) {
  return json{{"device", device_}, {"inside_frame", inside_frame_.load()}}.dump();
}

}  // namespace statfeed
