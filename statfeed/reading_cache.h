// The text of a reading but its time, made once per channel and raw byte: with the tables
// unchanged, a channel's raw byte always gives the same value, limit state, name and unit.
// An entry is made again when the reading's value or state is not the one it was made from,
// so a feed that forgets to tell of new tables still gets right texts for the values.
#ifndef STATFEED_READING_CACHE_H_
#define STATFEED_READING_CACHE_H_

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "statfeed/points.h"

namespace statfeed {

class ReadingCache {
 public:
  struct Entry {
    std::string text;
    size_t split = 0;  // where a formatter may insert more (the set number of a record)
    const Channel* channel = nullptr;  // null: not made
    uint32_t value_bits = 0;
    LimitState limit = LimitState::kNone;
  };

  ReadingCache() : entries_(kChannels * 256) {}

  void Clear() {
    for (Entry& entry : entries_) entry.channel = nullptr;
  }

  // The entry of reading, made by make(reading, &entry) when it is not there yet.
  template <class Make>
  const Entry& Of(const Reading& reading, Make&& make) {
    Entry& entry = entries_[(reading.channel->number % kChannels) * 256u + reading.raw];
    uint32_t bits;
    std::memcpy(&bits, &reading.value, sizeof bits);
    if (entry.channel != reading.channel || entry.value_bits != bits ||
        entry.limit != reading.limit) {
      entry.text.clear();
      entry.split = 0;
      make(reading, &entry);
      entry.channel = reading.channel;
      entry.value_bits = bits;
      entry.limit = reading.limit;
    }
    return entry;
  }

 private:
  static constexpr unsigned kChannels = 60;
  std::vector<Entry> entries_;
};

}  // namespace statfeed

#endif  // STATFEED_READING_CACHE_H_
