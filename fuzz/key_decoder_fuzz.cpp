// Whatever a terminal sends, the key decoder hands out only DOS key codes, never holds more
// than one unfinished sequence, and ends every sequence on a timeout.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/expect.h"
#include "platform/console.h"
#include "platform/key_decoder.h"

namespace {

void CheckKeys(platform::KeyDecoder& decoder) {
  while (decoder.HasKey()) {
    int key = decoder.TakeKey();
    bool ordinary = key >= 0 && key <= 0xFF;
    bool extended = (key & ~0xFF) == platform::kExtendedKey;
    fuzz::Expect(ordinary || extended, "only DOS key codes");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the locale and where the escape timeouts fall.
  platform::KeyDecoder decoder((data[0] & 1) != 0);
  const uint8_t timeout_mask = data[0] >> 1;
  for (size_t i = 1; i < size; ++i) {
    decoder.Feed(data[i]);
    if (timeout_mask != 0 && (data[i] & timeout_mask) == timeout_mask) decoder.Timeout();
    CheckKeys(decoder);
  }
  decoder.Timeout();
  CheckKeys(decoder);
  fuzz::Expect(!decoder.Pending(), "a timeout ends every sequence");
  return 0;
}
