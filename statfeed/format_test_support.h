// Channels and readings for the formatter and sink tests.
#ifndef STATFEED_FORMAT_TEST_SUPPORT_H_
#define STATFEED_FORMAT_TEST_SUPPORT_H_

#include <cstring>
#include <string>
#include <string_view>

#include "statfeed/point_format.h"
#include "statfeed/points.h"

namespace statfeed::testing {

// The name must fit the channel's fixed array, as its size is not checked here. No terminating
// zero is copied; name_length alone marks the end.
inline Channel MakeChannel(uint8_t number, std::string_view name, uint8_t unit) {
  Channel channel;
  channel.number = number;
  channel.name_length = static_cast<uint8_t>(name.size());
  std::memcpy(channel.name, name.data(), name.size());
  channel.unit = unit;
  return channel;
}

// Copies the bytes, so the result outlives later changes to the buffer.
inline std::string Text(const TextBuffer& buffer) { return std::string(buffer.view()); }

}  // namespace statfeed::testing

#endif  // STATFEED_FORMAT_TEST_SUPPORT_H_
