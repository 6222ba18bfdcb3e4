/*
 * Tracks how far each output has taken each capture file, and from that works out where a
 * restarted run begins reading. Open loads the last state and must come first, because AddSource
 * and AddSink look up their old records in it. Acknowledged then moves the offsets on, and Save
 * syncs the outputs and replaces the state file. Sources and sinks are known by their index in
 * vectors that only grow. Read, Text and the methods ending in Locked leave taking the mutex to
 * their callers.
 */
#include "statfeed/checkpoint.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

namespace statfeed {

namespace {

using nlohmann::json;
constexpr int kStateVersion = 1;

// A whole number of the state, within T's range: anything else (a fraction, a sign where none
// belongs, too many digits) makes the state file no state file, as a missing field does.
template <class T>
T Whole(const json& value) {
  // The parser stores a whole number without a minus sign as unsigned, so -2 for an inode matches
  // neither branch, and 5000000000 for a uint32_t fails the check against 4294967295.
  if (value.is_number_unsigned()) {
    const auto n = value.get<uint64_t>();
    if (n <= static_cast<uint64_t>(std::numeric_limits<T>::max())) return static_cast<T>(n);
  } else if (value.is_number_integer() && std::numeric_limits<T>::is_signed) {
    return static_cast<T>(value.get<int64_t>());
  }
  throw json::type_error::create(302, "not a whole number in range", &value);
}

}  // namespace

uint64_t Fnv1a(std::string_view bytes) {
  uint64_t hash = 0xcbf29ce484222325u;
  for (const char c : bytes) {
    hash ^= static_cast<uint8_t>(c);
    hash *= 0x100000001b3u;
  }
  return hash;
}

int64_t Checkpoint::MonotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int Checkpoint::Open(const Settings& settings, std::string* error) {
  std::lock_guard lock(mutex_);
  settings_ = settings;
  pace_ = statmon::SyncPace(settings_.min_interval.count());
  // Changes made before this call were reported to the pace just replaced, so the new one has to
  // be told of them.
  if (dirty_) pace_.Written(settings_.now_ms());
  if (settings_.path.empty()) return 0;
  std::string text;
  const int read = ReadStateFile(settings_.path, &text, error);
  if (read <= 0) return read;
  return Read(text, error);
}

// The offsets in the text count sources from 0 while sources are appended to sources_, so this
// needs a checkpoint that has none yet.
int Checkpoint::Read(const std::string& text, std::string* error) {
  const json state = json::parse(text, nullptr, false);
  const auto bad = [&](const char* why) {
    *error = settings_.path + " is no state file of statfeed (" + why + ")";
    return -1;
  };
  // Text that does not parse gives a discarded value, not an exception, and fails is_object. The
  // contains test guards the lookup below, as operator[] on a const object needs the key to exist.
  if (!state.is_object() || !state.contains("statfeed_state")) return bad("no statfeed_state");
  if (state["statfeed_state"] != kStateVersion) return bad("another version");
  try {
    for (const json& s : state.at("sources")) {
      Source source;
      source.path = s.at("path").get<std::string>();
      source.device = Whole<uint64_t>(s.at("device"));
      source.inode = Whole<uint64_t>(s.at("inode"));
      source.prefix_length = Whole<uint32_t>(s.at("prefix_length"));
      source.prefix_hash = Whole<uint64_t>(s.at("prefix_hash"));
      sources_.push_back(source);
    }
    for (const json& s : state.at("sinks")) {
      RecordedSink sink;
      sink.length = Whole<int64_t>(s.at("length"));
      sink.format_state = s.at("format_state").get<std::string>();
      for (const json& pair : s.at("offsets")) {
        const uint32_t source = Whole<uint32_t>(pair.at(0));
        // Let in, such an offset would wait for its id: with no sources recorded, [3, 1] would
        // have the fourth file added start at 1 for this sink.
        if (source >= sources_.size()) return bad("an offset of no source");
        sink.offsets[source] = Whole<int64_t>(pair.at(1));
      }
      if (s.contains("first_source")) sink.first_source = Whole<uint32_t>(s["first_source"]);
      recorded_[s.at("key").get<std::string>()] = sink;
    }
    for (const auto& [name, value] : state.items())
      if (name != "statfeed_state" && name != "sources" && name != "sinks")
        sections_read_[name] = value.dump();
  } catch (const json::exception&) {
    return bad("a field missing or of the wrong type");
  }
  return 0;
}

uint32_t Checkpoint::AddSource(const std::string& path, const SourceIdentity& identity) {
  std::lock_guard lock(mutex_);
  for (uint32_t id = 0; id < sources_.size(); ++id) {
    Source& source = sources_[id];
    if (source.device != identity.device || source.inode != identity.inode) continue;
    if (Matches(source, identity)) {
      source.path = path;
      const std::string_view first = identity.first_bytes;
      if (first.size() > source.prefix_length) {  // it has grown: know it by more of its bytes
        // Known by 10 bytes and found with 12, the source is hashed anew over 12, so a later file
        // that shares just the first 10 is told apart.
        source.prefix_length = static_cast<uint32_t>(first.size());
        source.prefix_hash = Fnv1a(first);
        ChangedLocked();
      }
      return id;
    }
    // The inode holds another file now: what the state says of the old one is void.
    ForgetLocked(id);
  }
  Source source;
  source.path = path;
  source.device = identity.device;
  source.inode = identity.inode;
  source.prefix_length = static_cast<uint32_t>(identity.first_bytes.size());
  source.prefix_hash = Fnv1a(identity.first_bytes);
  sources_.push_back(source);
  ChangedLocked();
  return static_cast<uint32_t>(sources_.size() - 1);
}

// Only the recorded length is hashed, since the file may have grown. One known by 256 bytes and
// found with 100 is refused by its length.
bool Checkpoint::Matches(const Source& source, const SourceIdentity& identity) {
  const std::string_view first = identity.first_bytes;
  return source.device == identity.device && source.inode == identity.inode &&
         source.prefix_length <= first.size() &&
         Fnv1a(first.substr(0, source.prefix_length)) == source.prefix_hash;
}

// The entry is emptied but stays in place, because removing it would shift the ids of later
// sources. recorded_ is cleared too, or a sink added later would copy the old offset back.
void Checkpoint::ForgetLocked(uint32_t id) {
  Source& source = sources_[id];
  source.device = source.inode = 0;
  source.prefix_length = 0;
  source.prefix_hash = 0;
  for (auto& [key, sink] : recorded_) sink.offsets.erase(id);
  for (Sink& sink : sinks_) sink.skip.erase(id), sink.offsets.erase(id);
}

void Checkpoint::Forget(uint32_t source) {
  std::lock_guard lock(mutex_);
  if (source >= sources_.size()) return;
  ForgetLocked(source);
  ChangedLocked();
}

std::vector<Checkpoint::RecordedSource> Checkpoint::RecordedSources() const {
  std::lock_guard lock(mutex_);
  std::vector<RecordedSource> recorded;
  for (uint32_t id = 0; id < sources_.size(); ++id)
    if (sources_[id].inode != 0) recorded.push_back({id, sources_[id].path});  // 0: forgotten
  return recorded;
}

bool Checkpoint::SameFile(uint32_t source, const SourceIdentity& identity) const {
  std::lock_guard lock(mutex_);
  return source < sources_.size() && Matches(sources_[source], identity);
}

int64_t Checkpoint::OwedFrom(uint32_t source) const {
  std::lock_guard lock(mutex_);
  int64_t lowest = INT64_MAX;
  // Sinks with offsets {0: 700, 2: 50} from first_source 0 and {1: 90, 2: 80} from first_source 1
  // give 700, 0 and 50: the second is passed over for source 0, the first has nothing of source 1.
  for (const Sink& sink : sinks_) {
    const auto at = sink.offsets.find(source);
    if (at != sink.offsets.end())
      lowest = std::min(lowest, at->second);
    else if (source >= sink.first_source)
      lowest = 0;  // it came before the source and has none of it
  }
  return lowest;
}

std::string Checkpoint::SourceName(uint32_t source) const {
  std::lock_guard lock(mutex_);
  return source < sources_.size() ? sources_[source].path : "source " + std::to_string(source);
}

int Checkpoint::AddSink(const std::string& key, bool resumable, std::function<int()> sync) {
  std::lock_guard lock(mutex_);
  Sink sink;
  sink.key = key;
  sink.resumable = resumable;
  sink.sync = std::move(sync);
  // For a sink the state does not know, OwedFrom leaves out the sources present now; StartOffset
  // still gives 0 for them.
  sink.first_source = static_cast<uint32_t>(sources_.size());
  const auto recorded = recorded_.find(key);
  if (recorded != recorded_.end()) {
    // Every known sink takes its offsets, as they decide where reading starts. Only one that can
    // be cut back gets skip; the others are sent everything from the start offset again.
    sink.offsets = recorded->second.offsets;
    sink.first_source = recorded->second.first_source;
    if (resumable) {
      sink.resume = {true, recorded->second.length, recorded->second.format_state};
      sink.skip = recorded->second.offsets;
      sink.length = recorded->second.length;
      sink.format_state = recorded->second.format_state;
    }
  }
  sinks_.push_back(std::move(sink));
  ChangedLocked();
  return static_cast<int>(sinks_.size() - 1);
}

Checkpoint::SinkResume Checkpoint::ResumeOf(int sink) const {
  std::lock_guard lock(mutex_);
  return sinks_[static_cast<size_t>(sink)].resume;
}

void Checkpoint::OutputClosed(int sink) {
  std::lock_guard lock(mutex_);
  sinks_[static_cast<size_t>(sink)].sync = nullptr;
}

// A sink without an offset counts as 0, whatever its first_source: 700, 400 and 900 give 400, and
// a new sink beside them gives 0.
int64_t Checkpoint::StartOffsetLocked(uint32_t source) const {
  if (sinks_.empty()) return 0;
  int64_t lowest = INT64_MAX;
  for (const Sink& sink : sinks_) {
    const auto at = sink.offsets.find(source);
    lowest = std::min(lowest, at == sink.offsets.end() ? 0 : at->second);
  }
  return lowest;
}

int64_t Checkpoint::StartOffset(uint32_t source) const {
  std::lock_guard lock(mutex_);
  return StartOffsetLocked(source);
}

int64_t Checkpoint::SkipOffset(int sink, uint32_t source) const {
  std::lock_guard lock(mutex_);
  const std::map<uint32_t, int64_t>& skip = sinks_[static_cast<size_t>(sink)].skip;
  const auto at = skip.find(source);
  return at == skip.end() ? 0 : at->second;
}

void Checkpoint::Acknowledged(int sink, const std::vector<SourcePosition>& done, int64_t length,
                              const std::string& format_state) {
  std::lock_guard lock(mutex_);
  Sink& s = sinks_[static_cast<size_t>(sink)];
  for (const SourcePosition& at : done) {
    int64_t& offset = s.offsets[at.source];
    // Reading starts at the lowest offset of the sinks, so one already at 700 may be told of 500;
    // it must not fall back.
    offset = std::max(offset, at.offset);
  }
  s.length = length;
  s.format_state = format_state;
  ChangedLocked();
}

std::string Checkpoint::Text() const {
  json sources = json::array();
  for (uint32_t id = 0; id < sources_.size(); ++id) {
    const Source& s = sources_[id];
    sources.push_back({{"path", s.path},
                       {"device", s.device},
                       {"inode", s.inode},
                       {"prefix_length", s.prefix_length},
                       {"prefix_hash", s.prefix_hash},
                       {"done", StartOffsetLocked(id)}});
  }
  json sinks = json::array();
  // Written from sinks_, not recorded_, so a recorded sink that this run has not added drops out
  // of the file at the next write.
  for (const Sink& s : sinks_) {
    json offsets = json::array();
    for (const auto& [source, offset] : s.offsets) offsets.push_back({source, offset});
    sinks.push_back({{"key", s.key},
                     {"length", s.resumable ? s.length : 0},
                     {"format_state", s.resumable ? s.format_state : ""},
                     {"offsets", offsets},
                     {"first_source", s.first_source}});
  }
  json state = {{"statfeed_state", kStateVersion}, {"sources", sources}, {"sinks", sinks}};
  for (const auto& [name, text] : sections_read_) state[name] = json::parse(text, nullptr, false);
  // The mutex is already held here, and StartOffset would lock it a second time.
  const auto acknowledged = [this](uint32_t source) { return StartOffsetLocked(source); };
  for (const auto& [name, section] : sections_)
    state[name] = json::parse(section->Saved(acknowledged), nullptr, false);
  return state.dump(1) + "\n";
}

// Only the pointer is kept and each write calls through it, so the section must outlive the last
// Save.
void Checkpoint::AddSection(const std::string& name, StateSection* section) {
  std::lock_guard lock(mutex_);
  sections_[name] = section;
  ChangedLocked();
}

std::string Checkpoint::SectionText(const std::string& name) const {
  std::lock_guard lock(mutex_);
  const auto read = sections_read_.find(name);
  return read == sections_read_.end() ? std::string() : read->second;
}

void Checkpoint::SectionChanged() {
  std::lock_guard lock(mutex_);
  ChangedLocked();
}

void Checkpoint::ChangedLocked() {
  dirty_ = true;
  pace_.Written(settings_.now_ms());
}

int Checkpoint::Save(bool now, std::string* error) {
  // Held through the syncs and the write: an acknowledgement let in between could put a length in
  // the text that no sync has covered. A sync must therefore not call the checkpoint.
  std::lock_guard lock(mutex_);
  if (settings_.path.empty() || !dirty_) return 0;
  const int64_t clock = settings_.now_ms();
  if (!now && !pace_.Due(clock)) return 0;
  // What the state counts must be on the disk before the state is.
  for (const Sink& sink : sinks_) {
    if (sink.sync && sink.sync() != 0) {
      *error = "cannot sync the output of " + sink.key;
      return -1;
    }
  }
  // When this or a sync fails, dirty_ stays set and a later Save tries again.
  if (ReplaceStateFile(settings_.path, Text(), error) != 0) return -1;
  dirty_ = false;
  // The interval counts from the clock read above, not from when the write was due: with 1000 ms,
  // a write due at 1000 but made at 1700 puts the next at 2700.
  pace_.Synced(clock);
  return 0;
}

// With a 1000 ms interval and the last write at 0, a change at 400 leaves 600 to wait, and asking
// at 1300 gives 0.
int64_t Checkpoint::MillisUntilDue() const {
  std::lock_guard lock(mutex_);
  if (settings_.path.empty() || !dirty_) return -1;
  return pace_.WaitMs(settings_.now_ms());
}

}  // namespace statfeed
