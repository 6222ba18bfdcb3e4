// How far every point is acknowledged, kept in a state file so that a restarted run neither
// loses a point nor writes one twice.
//
// The capture files are the durable queue: per source (known by its identity, not its name,
// so that a replaced file is not taken for the old one) the state holds, for each sink, the
// offset up to which that sink has acknowledged every point; and for each sink that writes a
// file, the file's length at that point and what its format needs to write on (the CSV header
// in force). A run reads each source from the lowest offset of its sinks; each sink passes over
// what it has already; file sinks are cut back to their recorded length first, so that they
// hold no half line and no line twice. Standard output cannot be cut back: a sink writing there
// gets everything from the run's starting offset again, so it repeats what came after the
// lowest acknowledged offset.
//
// State file (JSON, replaced atomically after acknowledgements: at most once per min_interval
// while they keep coming, at once for the first after a quiet min_interval, and whenever a
// save is forced):
//   {"statfeed_state": 1,
//    "sources": [{"path": "...", "device": D, "inode": I, "prefix_length": N, "prefix_hash": H,
//                 "done": OFFSET}, ...],
//    "sinks": [{"key": "line:/abs/out.lp", "length": BYTES, "format_state": "...",
//               "offsets": [[SOURCE_INDEX, OFFSET], ...], "first_source": N}, ...],
//    "NAME": ...}   sections kept by others than the sinks (the limit states), each as of the
//                   offsets that every sink has; a section no part of this run keeps is
//                   written back as it was read
// prefix_hash is FNV-1a (64 bits) of the source's first prefix_length bytes (at most 256);
// done is the lowest offset of the source over the sinks, for the reader's eye. first_source:
// the sources before it were recorded before the sink came; one of them it has no offset for
// was never its to have (absent: 0).
//
// Thread-safe: sinks acknowledge from the feed's thread and from the outbox's.
#ifndef STATFEED_CHECKPOINT_H_
#define STATFEED_CHECKPOINT_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/sync_pace.h"
#include "statfeed/points.h"
#include "statfeed/state_file.h"

namespace statfeed {

// A part of the state that follows the sinks: what it holds must be as of the positions every
// sink has acknowledged, so that a restarted run, which reads on from there, goes on from it.
class StateSection {
 public:
  virtual ~StateSection() = default;
  // The section's JSON text. acknowledged(source): the offset up to which every sink has every
  // point of source. Called with the checkpoint locked, from any sink's thread: it must not
  // call the checkpoint.
  virtual std::string Saved(const std::function<int64_t(uint32_t)>& acknowledged) = 0;
};

class Checkpoint {
 public:
  struct Settings {
    std::string path;  // the state file; empty: nothing is kept
    // A crash loses at most this much of the state; the restart then does that part again,
    // which the sinks take without a doubled point (files are cut back, points overwrite).
    std::chrono::milliseconds min_interval{1000};
    // The clock the saves are paced by, in milliseconds (monotonic).
    std::function<int64_t()> now_ms = MonotonicMs;
  };
  static int64_t MonotonicMs();

  // What the state says of a sink of this run.
  struct SinkResume {
    bool known = false;  // the state holds this sink
    int64_t length = 0;  // the output's length to cut back to
    std::string format_state;
  };

  // Reads the state file when there is one. 0, or -1 with a message in *error when it cannot be
  // read or is no state file of this version.
  int Open(const Settings& settings, std::string* error);
  bool keeps_state() const { return !settings_.path.empty(); }
  // What Open does with the state file's text, on a checkpoint just made (for the fuzzer).
  int Read(const std::string& text, std::string* error);

  // A source of this run: its id for SourcePosition. The same file as a recorded source (same
  // device, inode and first bytes) gets that source's record.
  uint32_t AddSource(const std::string& path, const SourceIdentity& identity);
  std::string SourceName(uint32_t source) const;

  // The sources the state file holds, by id, in the order they were first read.
  struct RecordedSource {
    uint32_t id = 0;
    std::string path;
  };
  std::vector<RecordedSource> RecordedSources() const;
  // Whether the file with identity is the recorded source.
  bool SameFile(uint32_t source, const SourceIdentity& identity) const;
  // Where this run's sinks lack points of source from: the lowest of their offsets, leaving
  // out the sinks that came after the source was recorded (it was never theirs to have);
  // INT64_MAX when every sink of this run came after it.
  int64_t OwedFrom(uint32_t source) const;
  // The recorded source is gone or another file: what the state says of it is dropped.
  void Forget(uint32_t source);

  // A sink of this run, by a key that names it across runs ("line:/abs/path"). sync makes the
  // sink's output durable (called before each save); may be empty.
  int AddSink(const std::string& key, bool resumable, std::function<int()> sync);
  SinkResume ResumeOf(int sink) const;
  // The sink's output is gone: its sync is not to be called any more.
  void OutputClosed(int sink);

  // Where a run reads source from: the lowest offset over this run's sinks.
  int64_t StartOffset(uint32_t source) const;
  // The sink has every point up to this offset of source already (from the state); 0 for a
  // sink that cannot be cut back.
  int64_t SkipOffset(int sink, uint32_t source) const;

  // The sink has every point up to each of done (one per source) in its output, which is now
  // length bytes long, with format_state.
  void Acknowledged(int sink, const std::vector<SourcePosition>& done, int64_t length,
                    const std::string& format_state);

  // A section of the state, kept by section under name (a key of its own in the state file).
  void AddSection(const std::string& name, StateSection* section);
  // The section's JSON text as the state file held it; empty when it held none.
  std::string SectionText(const std::string& name) const;
  // A section's text changed with no acknowledgement: the next Save writes it all the same.
  void SectionChanged();

  // Writes the state when something changed: now, or when the pace says it is due (at once
  // for the first change after min_interval without a write, else min_interval after the
  // last write). 0, or -1 with the reason in *error.
  int Save(bool now, std::string* error);
  // Milliseconds until a change waiting for min_interval is due; -1 when none waits.
  int64_t MillisUntilDue() const;

 private:
  struct Source {
    std::string path;
    uint64_t device = 0;
    uint64_t inode = 0;
    uint32_t prefix_length = 0;
    uint64_t prefix_hash = 0;
  };
  struct Sink {
    std::string key;
    bool resumable = false;
    std::function<int()> sync;
    SinkResume resume;
    std::map<uint32_t, int64_t> skip;     // from the state
    std::map<uint32_t, int64_t> offsets;  // acknowledged, the state's and this run's
    int64_t length = 0;
    std::string format_state;
    uint32_t first_source = 0;  // the sources before it were recorded before the sink came
  };
  struct RecordedSink {
    int64_t length = 0;
    std::string format_state;
    std::map<uint32_t, int64_t> offsets;
    uint32_t first_source = 0;
  };

  int64_t StartOffsetLocked(uint32_t source) const;
  static bool Matches(const Source& source, const SourceIdentity& identity);
  void ForgetLocked(uint32_t source);
  std::string Text() const;
  // Something the state holds changed.
  void ChangedLocked();

  mutable std::mutex mutex_;
  Settings settings_;
  std::vector<Source> sources_;
  std::map<std::string, RecordedSink> recorded_;  // sinks of the state file, by key
  std::vector<Sink> sinks_;
  std::map<std::string, std::string> sections_read_;  // by name, as JSON text
  std::map<std::string, StateSection*> sections_;
  bool dirty_ = false;
  statmon::SyncPace pace_{0};
};

// FNV-1a, 64 bits.
uint64_t Fnv1a(std::string_view bytes);

}  // namespace statfeed

#endif  // STATFEED_CHECKPOINT_H_
