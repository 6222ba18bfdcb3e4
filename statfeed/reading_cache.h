// The text of a reading but its time, made once per channel and raw byte: with the tables
// unchanged, a channel's raw byte always gives the same value, limit state, name and unit.
// An entry is made again when the reading's value or state is not the one it was made from,
// so a feed that forgets to tell of new tables still gets right texts for the values.
#ifndef STATFEED_READING_CACHE_H_
#define STATFEED_READING_CACHE_H_

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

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

  void Clear() {
    for (auto& channel : channels_)
      if (channel != nullptr)
        for (Entry& entry : *channel) entry.channel = nullptr;
  }

  // The entry of reading, made by make(reading, &entry) when it is not there yet.
  template <class Make>
  const Entry& Of(const Reading& reading, Make&& make) {
    std::unique_ptr<Entries>& channel = channels_[reading.channel->number % kChannels];
    if (channel == nullptr) channel = std::make_unique<Entries>();  // a channel's first reading
    Entry& entry = (*channel)[reading.raw];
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
  using Entries = std::array<Entry, 256>;
  std::unique_ptr<Entries> channels_[kChannels];
};

}  // namespace statfeed

#endif  // STATFEED_READING_CACHE_H_
