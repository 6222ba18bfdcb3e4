// Channels, readings and scratch directories for statfeed's tests.
#ifndef STATFEED_TEST_SUPPORT_H_
#define STATFEED_TEST_SUPPORT_H_

#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include "statfeed/point_format.h"
#include "statfeed/points.h"
#include "statfeed/report.h"

namespace statfeed::testing {

inline Channel MakeChannel(uint8_t number, std::string_view name, uint8_t unit) {
  Channel channel;
  channel.number = number;
  channel.name_length = static_cast<uint8_t>(name.size());
  std::memcpy(channel.name, name.data(), name.size());
  channel.unit = unit;
  return channel;
}

inline std::string Text(const TextBuffer& buffer) { return std::string(buffer.view()); }

// A directory of its own, removed with everything in it, also when a test fails.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, std::string_view bytes);
void AppendFile(const std::string& path, std::string_view bytes);

// Keeps every line reported; thread-safe.
class KeptReports : public Reporter {
 public:
  void Report(std::string_view line) override;
  std::string All() const;  // the lines, each ended by \n

 private:
  mutable std::mutex mutex_;
  std::string lines_;
};

}  // namespace statfeed::testing

#endif  // STATFEED_TEST_SUPPORT_H_
