// A console backend for tests: keeps the last picture it was shown, counts beeps, and hands
// out scripted keys. When the script runs out it reads as ESC, like the end of standard input.
#ifndef PLATFORM_HEADLESS_H_
#define PLATFORM_HEADLESS_H_

#include <deque>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"

namespace platform {

class HeadlessBackend : public ConsoleBackend {
 public:
  // clock, if given, is advanced by WaitForKey when no key is scripted.
  explicit HeadlessBackend(int video_mode = kColourTextMode, FakeClock* clock = nullptr)
      : video_mode_(video_mode), clock_(clock) {}

  // Called by a wait for a key or a descriptor that finds no key scripted, ReadKey's too: it
  // brings about the test's next event (a key added here, or whatever makes the descriptor
  // readable) and returns true, or returns false when the test has nothing more to happen.
  void SetWaitHook(std::function<bool()> hook) { wait_hook_ = std::move(hook); }

  void AddKey(int key) { keys_.push_back(key); }
  void AddKeys(std::string_view keys) {
    for (char c : keys) keys_.push_back(static_cast<unsigned char>(c));
  }
  size_t KeysLeft() const { return keys_.size(); }
  int KeysRead() const { return keys_read_; }
  int Beeps() const { return beeps_; }
  int Presents() const { return static_cast<int>(history_.size()); }
  const Picture& Shown() const { return shown_; }
  // Every picture presented so far, oldest first.
  const std::vector<Picture>& History() const { return history_; }

  int VideoMode() const override { return video_mode_; }
  void Present(const Picture& picture) override {
    shown_ = picture;
    history_.push_back(picture);
  }
  void Beep() override { ++beeps_; }
  int ReadKey() override;
  bool KeyWaiting() override { return !keys_.empty(); }
  bool WaitForKey(int timeout_ms) override;
  // A key when one is scripted; otherwise the hook's event: a key if it added one, else the
  // descriptor. With nothing more to happen, an endless wait ends on the keyboard (which
  // reads as ESC then) and a timed one advances the clock and times out.
  Wake WaitForKeyOrReadable(int fd, int timeout_ms) override;

 private:
  int video_mode_;
  FakeClock* clock_;
  std::function<bool()> wait_hook_;
  std::deque<int> keys_;
  Picture shown_;
  std::vector<Picture> history_;
  int keys_read_ = 0;
  int beeps_ = 0;
};

}  // namespace platform

#endif  // PLATFORM_HEADLESS_H_
