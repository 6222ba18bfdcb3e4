#include "platform/serial_link.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kReadChunk = 4096;
// A slow line is read every second tick, 9.1 times a second: the screen follows a frame at
// most 110 ms late, and the foreground wakes half as often as at every tick.
constexpr int kTicksBetweenReads = 2;
// A slow line brings fewer bytes than this from one read to the next: 115200 bit/s brings 1266.
constexpr size_t kSlowLineRead = 2048;
constexpr size_t kFeedBatch = 64;
// What a hung-up device may still give; the kernel holds far less.
constexpr size_t kDrainLimit = 1 << 20;
// The bit rate at divisor 1; divisor 12 gives 9600.
constexpr long kUartClock = 115200;

// An eventfd adds up its writes, so several signals before a read make one wake-up. A descriptor
// that was never made (-1) is passed over.
void Signal(int fd) {
  const uint64_t one = 1;
  if (fd >= 0 && write(fd, &one, sizeof one) < 0) {
    // The counter is full: a wake-up is pending anyway.
  }
}

// Serves the eventfds and the timerfd alike: both give an 8-byte count and, being non-blocking,
// fail when nothing is pending. The count is dropped, so timer periods missed during a long round
// become a single tick.
void Drain(int fd) {
  uint64_t count;
  if (read(fd, &count, sizeof count) < 0) {
    // Nothing was pending.
  }
}

// What follows "NAME: " in an error that names the device: the system's reason alone.
std::string ReasonAfterName(const std::string& error, const std::string& name) {
  // "cannot connect to tcp:localhost:8001: Connection refused" with the name tcp:localhost:8001
  // gives "Connection refused". An error without the name, such as Reopen's "another device", is
  // returned whole.
  const std::string named = name + ": ";
  const size_t at = error.find(named);
  return at == std::string::npos ? error : error.substr(at + named.size());
}

}  // namespace

SerialLinks::SerialLinks(const LinkOptions& options) : options_(options) {
  wake_thread_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  wake_foreground_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  timer_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  // A failure here does not throw: it is kept, and each Open reports it before touching a device.
  if (wake_thread_ < 0 || wake_foreground_ < 0 || timer_ < 0)
    setup_error_ = std::string("cannot make the serial links' events: ") + std::strerror(errno);
  model_.SetListener(this);
}

// The order matters: the thread is told to stop, woken out of poll() and joined before the devices
// and descriptors that it polls are closed.
SerialLinks::~SerialLinks() {
  {
    std::lock_guard guard(mutex_);
    stopping_ = true;
  }
  WakeThread();
  if (thread_.joinable()) thread_.join();
  model_.SetListener(nullptr);
  for (Link& link : links_) link.device.reset();
  for (int fd : {wake_thread_, wake_foreground_, timer_})
    if (fd >= 0) close(fd);
}

// Takes no mutex_, because the model also calls it from inside calls that the I/O thread makes
// with mutex_ held. Bits that were already pending have had their wake-up, so only the first one
// signals.
void SerialLinks::UartChanged(int index, unsigned changes) {
  const unsigned before = changes_[index].fetch_or(changes, std::memory_order_acq_rel);
  // The I/O thread looks at the changes before it sleeps again; anyone else must wake it.
  if (before == 0 && std::this_thread::get_id() != io_thread_.load(std::memory_order_acquire))
    WakeThread();
}

void SerialLinks::WakeThread() { Signal(wake_thread_); }
// One wake-up stands for everything until the foreground drains it: a feed in many batches
// costs one system call, not one a batch.
void SerialLinks::WakeForeground() {
  if (!foreground_woken_.exchange(true, std::memory_order_acq_rel)) Signal(wake_foreground_);
}

// Drained first, then the flag cleared with an exchange that reads the waker's: whatever was
// stored before a wake-up that the flag swallowed is in sight of the look that follows.
void SerialLinks::DrainWakeups() {
  Drain(wake_foreground_);
  foreground_woken_.exchange(false, std::memory_order_acq_rel);
}

// Lost and gone links count as open, so the tick goes on for them. The caller holds mutex_.
bool SerialLinks::AnyOpen() const {
  for (const Link& link : links_)
    if (link.status.state != LinkState::kClosed) return true;
  return false;
}

void SerialLinks::StartTicks() {
  tick_origin_ = Clock::now();
  ticks_run_ = 0;
  ticks_on_ = true;
  SetTimer(1);
}

void SerialLinks::StopTicks() {
  ticks_on_ = false;
  SetTimer(-1);
}

int64_t SerialLinks::TickAt(Clock::time_point time) const {
  return (time - tick_origin_) / options_.tick_interval;
}

void SerialLinks::SetTimer(int64_t tick) {
  itimerspec timer{};
  if (tick >= 0) {
    const long ns = static_cast<long>(options_.tick_interval.count());
    const auto at = std::chrono::duration_cast<std::chrono::nanoseconds>(
        (tick_origin_ + tick * options_.tick_interval).time_since_epoch());
    timer.it_interval = {ns / 1000000000, ns % 1000000000};
    timer.it_value = {static_cast<time_t>(at.count() / 1000000000), at.count() % 1000000000};
  }
  timerfd_settime(timer_, TFD_TIMER_ABSTIME, &timer, nullptr);
  timer_tick_ = tick;
}

int64_t SerialLinks::TickNeeded(int64_t next) {
  if (!tick_may_sleep_.load(std::memory_order_acquire)) return next;
  constexpr uint8_t kAllLines = uart::kDtr | uart::kRts | uart::kOut1 | uart::kOut2;
  int64_t needed = -1;
  for (int i = 0; i < kUartCount; ++i) {
    const Link& link = links_[i];
    if (link.status.state == LinkState::kClosed) continue;
    if (link.status.state != LinkState::kUp || link.device == nullptr || link.status.held ||
        link.device->HasModemLines() || model_.UartState(i).ModemControl() != kAllLines)
      return next;
    if (link.ticks_to_wait == 0) continue;
    const int64_t at = ticks_run_ + link.ticks_to_wait;
    needed = needed < 0 ? at : std::min(needed, at);
  }
  return needed;
}

void SerialLinks::PlanTicks() {
  if (!ticks_on_) return;
  const int64_t next = std::max(ticks_run_, TickAt(Clock::now())) + 1;
  const int64_t needed = TickNeeded(next);
  if (needed == next && timer_tick_ >= 0 && timer_tick_ <= next) return;
  if (needed != timer_tick_) SetTimer(needed);
}

// The thread plans its ticks with the flag at every wake-up, so only a change needs the lock
// (which the thread holds while it feeds the foreground: taking it then costs a sleep).
void SerialLinks::LetTickSleep(bool sleeping) {
  if (tick_may_sleep_.exchange(sleeping, std::memory_order_acq_rel) == sleeping) return;
  std::lock_guard guard(mutex_);
  PlanTicks();
}

int SerialLinks::Open(int port, const std::string& device, std::string* error) {
  if (port < 1 || port > kUartCount) {
    *error = "there is no serial port " + std::to_string(port);
    return -1;
  }
  if (!setup_error_.empty()) {
    *error = setup_error_;
    return -1;
  }
  const int index = port - 1;
  {
    std::lock_guard guard(mutex_);
    if (links_[index].status.state != LinkState::kClosed) {
      *error = "serial port " + std::to_string(port) + " is open already";
      return -1;
    }
  }
  // Outside the lock: a TCP connection may take a while.
  std::unique_ptr<LinkDevice> opened = OpenLinkDevice(device, options_.device, error);
  if (opened == nullptr) return -1;
  {
    std::lock_guard guard(mutex_);
    if (links_[index].status.state != LinkState::kClosed) {
      *error = "serial port " + std::to_string(port) + " is open already";
      return -1;
    }
    if (StartThread(error) != 0) return -1;
    Link& link = links_[index];
    const unsigned changes = link.status.changes + 1;
    link.status = LinkStatus{};
    link.status.state = LinkState::kUp;
    link.status.device = device;
    link.status.changes = changes;
    link.identity = IdentifyDevice(device, options_.device.sysfs_root);
    Attach(index, std::move(opened));
    StartTicks();
  }
  WakeThread();
  WakeForeground();
  return 0;
}

int SerialLinks::Close(int port) {
  if (port < 1 || port > kUartCount) return -1;
  const int index = port - 1;
  {
    std::lock_guard guard(mutex_);
    Link& link = links_[index];
    if (link.status.state == LinkState::kClosed) return -1;
    link.device.reset();
    const unsigned changes = link.status.changes + 1;
    const unsigned generation = link.generation + 1;
    link = Link{};
    link.status.changes = changes;
    link.generation = generation;
    changes_[index].store(0);
    model_.SetModemInputs(index, 0);
    if (!AnyOpen()) StopTicks();
  }
  WakeThread();
  WakeForeground();
  return 0;
}

LinkStatus SerialLinks::Status(int port) {
  if (port < 1 || port > kUartCount) return LinkStatus{};
  std::lock_guard guard(mutex_);
  return links_[port - 1].status;
}

int SerialLinks::Resume(int port) {
  if (port < 1 || port > kUartCount) return -1;
  {
    std::lock_guard guard(mutex_);
    Link& link = links_[port - 1];
    if (!link.status.held) return -1;
    link.status.held = false;
    // The device may have gone again while held, with its last bytes still in the input. Clearing
    // held lets Feed deliver them, after which the link is marked lost.
    if (link.device != nullptr) ApplyLines(port - 1);
  }
  WakeThread();
  return 0;
}

// The first Open starts the thread, which then lives until destruction even with all ports closed.
// It is called with mutex_ held, so the new thread waits in Wait until the link is complete.
int SerialLinks::StartThread(std::string* error) {
  if (thread_.joinable()) return 0;
  try {
    thread_ = std::thread(&SerialLinks::Run, this);
  } catch (const std::system_error& failure) {
    *error = std::string("cannot start the serial I/O thread: ") + failure.what();
    return -1;
  }
  return 0;
}

// Needs mutex_ held and status.held already set, since ApplyLines reads it. The modem inputs are
// read at once instead of at the next tick.
void SerialLinks::Attach(int index, std::unique_ptr<LinkDevice> device) {
  Link& link = links_[index];
  link.device = std::move(device);
  ++link.generation;
  ApplyLines(index);
  ApplyRate(index);
  link.modem_inputs = link.device->ModemInputs();
  model_.SetModemInputs(index, link.modem_inputs);
}

// While the input is held, the device is told to wait, as the driver's flow control tells it.
void SerialLinks::ApplyLines(int index) {
  Link& link = links_[index];
  const uint8_t control = link.status.held ? 0 : model_.UartState(index).ModemControl();
  link.device->SetModemLines(control & uart::kDtr, control & uart::kRts);
}

void SerialLinks::ApplyRate(int index) {
  Link& link = links_[index];
  const uint16_t divisor = model_.UartState(index).Divisor();
  // No divisor yet: the device keeps the rate it has.
  if (divisor == 0) return;
  // Adding half the divisor rounds to nearest: for 115, 115257 / 115 gives 1002, where plain
  // division would give 1001.
  const long asked = (kUartClock + divisor / 2) / divisor;
  const long in_force = link.device->SetRate(asked);
  if (asked == link.status.rate_asked && in_force == link.status.rate_in_force) return;
  link.status.rate_asked = asked;
  link.status.rate_in_force = in_force;
  WakeForeground();
}

void SerialLinks::Run() {
  io_thread_.store(std::this_thread::get_id(), std::memory_order_release);
  Waiting waiting;
  while (Wait(&waiting)) {
    std::vector<int> due;
    {
      std::lock_guard guard(mutex_);
      if (stopping_) return;
      if (waiting.fds[0].revents != 0) Drain(wake_thread_);
      if (waiting.fds[1].revents != 0) Drain(timer_);
      // By the clock: the ticks slept through count as well.
      const int64_t tick = ticks_on_ ? TickAt(Clock::now()) : ticks_run_;
      if (tick > ticks_run_) {
        OnTick(tick - ticks_run_, &due);
        ticks_run_ = tick;
        if (timer_tick_ >= 0 && timer_tick_ <= tick) timer_tick_ = tick + 1;
      }
      for (int i = 0; i < kUartCount; ++i) {
        if (links_[i].status.state == LinkState::kClosed) continue;
        const bool same = links_[i].generation == waiting.generation[i];
        short revents = same && waiting.slot[i] >= 0 ? waiting.fds[waiting.slot[i]].revents : 0;
        if (links_[i].read_at_tick && TakesAnotherByte(model_.UartState(i))) revents |= POLLIN;
        links_[i].read_at_tick = false;
        Service(i, revents);
      }
    }
    for (int index : due) Retry(index);
  }
}

bool SerialLinks::Wait(Waiting* waiting) {
  int timeout = -1;
  {
    std::lock_guard guard(mutex_);
    if (stopping_) return false;
    waiting->fds.assign({pollfd{wake_thread_, POLLIN, 0}, pollfd{timer_, POLLIN, 0}});
    for (int i = 0; i < kUartCount; ++i) {
      const Link& link = links_[i];
      waiting->slot[i] = -1;
      waiting->generation[i] = link.generation;
      if (link.status.state == LinkState::kClosed) continue;
      if (HasWork(i)) timeout = 0;
      if (link.device == nullptr) continue;
      const bool ready = TakesAnotherByte(model_.UartState(i));
      short events = 0;
      if (ready && !InputWaiting(link) && !link.status.held && link.ticks_to_wait == 0)
        events |= POLLIN;
      if (!link.output.empty()) events |= POLLOUT;
      waiting->slot[i] = static_cast<int>(waiting->fds.size());
      waiting->fds.push_back(pollfd{link.device->Fd(), events, 0});
    }
    PlanTicks();
  }
  while (poll(waiting->fds.data(), waiting->fds.size(), timeout) < 0 && errno == EINTR) {
  }
  return true;
}

// Work that needs no event from a descriptor: changes to apply, input the UART now takes, a
// transmitted byte with room to keep it.
bool SerialLinks::HasWork(int index) {
  const Link& link = links_[index];
  if (changes_[index].load(std::memory_order_acquire) != 0) return true;
  const Uart8250 uart = model_.UartState(index);
  if (InputWaiting(link) && TakesAnotherByte(uart) && !link.status.held) return true;
  // With the output full, POLLOUT wakes the thread instead. Without a device the byte stays in the
  // holding register.
  return link.device != nullptr && uart.HoldingFull() && link.output.size() < kOutputRoom;
}

void SerialLinks::OnTick(int64_t ticks, std::vector<int>* due) {
  model_.Tick();
  const Clock::time_point now = Clock::now();
  for (int i = 0; i < kUartCount; ++i) {
    Link& link = links_[i];
    if (link.status.state == LinkState::kLost && now >= link.next_retry) due->push_back(i);
    if (ticks < link.ticks_to_wait) {
      link.ticks_to_wait -= static_cast<int>(ticks);
    } else {
      link.read_at_tick = link.ticks_to_wait > 0;
      link.ticks_to_wait = 0;
      link.bytes_since_read = 0;
    }
    if (link.device == nullptr) continue;
    const uint8_t inputs = link.device->ModemInputs();
    if (inputs != link.modem_inputs) model_.SetModemInputs(i, inputs);
    link.modem_inputs = inputs;
  }
}

void SerialLinks::Service(int index, short revents) {
  Link& link = links_[index];
  // Cleared before the changes are applied, so that one arriving meanwhile stays set for the next
  // round.
  const unsigned changes = changes_[index].exchange(0, std::memory_order_acq_rel);
  if (link.device != nullptr) {
    if (changes & kModemControlChanged) ApplyLines(index);
    if (changes & kDivisorChanged) ApplyRate(index);
    // Tested before POLLIN, because DrainGone also reads whatever is still waiting.
    if (revents & (POLLERR | POLLHUP | POLLNVAL))
      DrainGone(index, "");
    else if ((revents & POLLIN) && !InputWaiting(link) && !link.status.held)
      ReadSome(index);
  }
  // Also without a device: what it sent before it went must still reach the UART, perhaps over
  // many rounds. Only when the input is empty does MarkLost change the state.
  Feed(index);
  if (link.device != nullptr) Transmit(index);
  const bool away = link.status.state == LinkState::kLost || link.status.state == LinkState::kGone;
  if (link.device == nullptr && !away && !InputWaiting(link)) MarkLost(index);
}

void SerialLinks::ReadSome(int index) {
  Link& link = links_[index];
  link.input.resize(kReadChunk);
  link.input_taken = 0;
  std::string why;
  const long count = link.device->Read(link.input.data(), kReadChunk, &why);
  link.input.resize(count > 0 ? static_cast<size_t>(count) : 0);
  // A slow line's next read waits for the second tick; a fast one is read as it comes.
  if (count > 0) link.bytes_since_read += static_cast<size_t>(count);
  if (count > 0 && link.bytes_since_read < kSlowLineRead) link.ticks_to_wait = kTicksBetweenReads;
  if (count < 0) Gone(index, why);
}

void SerialLinks::DrainGone(int index, const std::string& reason) {
  Link& link = links_[index];
  std::string why = "hung up";
  uint8_t chunk[kReadChunk];
  // Appended behind input not yet fed, so the order holds. Past the limit the bytes are still
  // read, but dropped.
  for (long count; (count = link.device->Read(chunk, sizeof chunk, &why)) > 0;)
    if (link.input.size() < kDrainLimit) link.input.insert(link.input.end(), chunk, chunk + count);
  Gone(index, reason.empty() ? why : reason);
}

void SerialLinks::Gone(int index, const std::string& reason) {
  Link& link = links_[index];
  // The status is left alone here, so the link still reads as up until its input has been fed.
  link.device.reset();
  ++link.generation;
  link.gone_reason = reason;
}

void SerialLinks::Feed(int index) {
  Link& link = links_[index];
  if (link.status.held) return;
  // In small batches, each announced at once, so that the foreground drains the ring while
  // the rest is fed instead of finding it at the level where the lines go low.
  while (InputWaiting(link)) {
    const size_t batch = std::min(kFeedBatch, link.input.size() - link.input_taken);
    const size_t taken = model_.Feed(index, link.input.data() + link.input_taken, batch);
    link.input_taken += taken;
    if (taken > 0) WakeForeground();
    // The UART took less than offered; the rest stays in the input for a later round.
    if (taken < batch) break;
  }
  if (!InputWaiting(link)) {
    link.input.clear();
    link.input_taken = 0;
  }
}

void SerialLinks::Transmit(int index) {
  Link& link = links_[index];
  while (link.output.size() < kOutputRoom) {
    const int byte = model_.TakeTransmitted(index);  // the handler may load the next at once
    if (byte < 0) break;
    link.output.push_back(static_cast<uint8_t>(byte));
  }
  if (link.output.empty()) return;
  std::string why;
  const long written = link.device->Write(link.output.data(), link.output.size(), &why);
  // Drained first, as the device may have sent bytes before the write failed. The output is kept
  // and goes out when the device is back.
  if (written < 0) {
    DrainGone(index, why);
    return;
  }
  // After a short write the rest stays in order: of 64 bytes with 10 written, 54 wait and there is
  // room for 10 more.
  link.output.erase(link.output.begin(), link.output.begin() + written);
}

void SerialLinks::MarkLost(int index) {
  Link& link = links_[index];
  link.status.state =
      link.identity.rule == ReturnRule::kNever ? LinkState::kGone : LinkState::kLost;
  link.status.reason = link.status.device + ": " + link.gone_reason;
  link.status.retry_failure.clear();
  link.status.other_device = false;
  link.status.held = false;  // a return that gave nothing is over
  ++link.status.changes;
  // The first retry also waits a full interval.
  link.next_retry = Clock::now() + options_.retry_interval;
  link.modem_inputs = 0;
  model_.SetModemInputs(index, 0);
  WakeForeground();
}

// Outside the lock, like Open: the device may take a while to answer.
void SerialLinks::Retry(int index) {
  std::string name;
  DeviceIdentity identity;
  unsigned generation;
  {
    std::lock_guard guard(mutex_);
    if (links_[index].status.state != LinkState::kLost) return;
    name = links_[index].status.device;
    identity = links_[index].identity;
    generation = links_[index].generation;
  }
  std::string why;
  bool other = false;
  std::unique_ptr<LinkDevice> device = Reopen(name, identity, &why, &other);
  std::lock_guard guard(mutex_);
  Link& link = links_[index];
  // The port was closed, or closed and opened anew, during the attempt: the device just opened is
  // not attached but dropped.
  if (link.status.state != LinkState::kLost || link.generation != generation) return;
  if (device == nullptr) {
    NoteFailedRetry(index, ReasonAfterName(why, name), other);
    return;
  }
  link.status.state = LinkState::kBack;
  link.status.reason.clear();
  link.status.retry_failure.clear();
  link.status.other_device = false;
  // Set before Attach, so that the device starts with DTR and RTS low.
  link.status.held = true;
  ++link.status.changes;
  Attach(index, std::move(device));
  WakeForeground();
}

std::unique_ptr<LinkDevice> SerialLinks::Reopen(const std::string& name,
                                                const DeviceIdentity& identity, std::string* why,
                                                bool* other) {
  // Looked at before the open, which would already raise the lines of another adapter.
  if (identity.rule == ReturnRule::kSameUsbDevice && access(name.c_str(), F_OK) == 0 &&
      IdentifyDevice(name, options_.device.sysfs_root).usb != identity.usb) {
    *other = true;
    *why = "another device";
    return nullptr;
  }
  return OpenLinkDevice(name, options_.device, why);
}

void SerialLinks::NoteFailedRetry(int index, const std::string& why, bool other) {
  Link& link = links_[index];
  link.next_retry = Clock::now() + options_.retry_interval;
  // The same failure again, such as a refused connection each second, only moves the next attempt
  // and does not wake the foreground.
  if (why == link.status.retry_failure && other == link.status.other_device) return;
  link.status.retry_failure = why;
  link.status.other_device = other;
  WakeForeground();
}

}  // namespace platform
