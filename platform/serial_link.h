// The serial side of the real machine: the PC model whose UARTs the driver programs, a link
// from each of up to four UARTs to a real device (tty, USB adapter, pty, or tcp:HOST:PORT),
// and the 18.2 Hz timer tick, all served by one I/O thread that blocks in poll().
//
// What a link does for its UART:
// - Received bytes go to the UART one at a time, each only once the previous one has been
//   read and only while modem control holds DTR and RTS high. While the reads brought only a
//   few bytes (fewer than 2048 in two ticks: 115200 bit/s brings 1266), the device is read
//   again only after the second tick to come: a slow line is read about 9.1 times a second
//   and never more than two ticks late, the first byte after a quiet spell at once, and a
//   fast one as fast as it comes. While they are low, the link
//   reads nothing more from the device: the bytes wait in the kernel or the socket, so a slow
//   foreground loses nothing.
// - Every byte the transmitter takes goes to the device, in order; the holding register
//   empties (raising the transmitter-empty interrupt) when the link has taken the byte, and
//   at most kOutputRoom taken bytes wait for a device that is full. While the device is
//   lost the transmitter waits, and what it had taken goes to the device when it is back.
// - DTR and RTS follow modem control (where the device has modem lines), the bit rate
//   follows the divisor, CTS, DSR, RI and DCD are read back into modem status at each tick.
// - A device that goes away (read error, hang-up, TCP peer gone) is reported as lost once
//   every byte read from it before has gone to the UART; the link then opens it again about
//   once a second and is back by itself when that works, where the name still means the same
//   device (platform/device_identity): a USB adapter only with the identity of the one lost,
//   and a pty named directly never (it is reported gone). Bytes the kernel still held at a
//   tty's hang-up are discarded by the kernel.
// - A device that is back feeds nothing to the UART, and sees DTR and RTS low, until Resume:
//   the foreground first takes what came before the loss, so that no byte from before it is
//   ever read together with one from after it.
// Handlers run under the model's interrupt lock: on the I/O thread for what the devices and
// the tick bring, on the foreground when its own register write lets a request through.
// Nothing spins: the thread sleeps in poll() between events.
#ifndef PLATFORM_SERIAL_LINK_H_
#define PLATFORM_SERIAL_LINK_H_

#include <poll.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/device_identity.h"
#include "platform/link_device.h"
#include "platform/pc_model.h"

namespace platform {

enum class LinkState {
  kClosed,
  kUp,    // open since Open
  kLost,  // the device went away; the link keeps trying it
  kBack,  // open again after a loss
  kGone,  // the device went away for good (a pty named directly); it is not tried again
};

struct LinkStatus {
  LinkState state = LinkState::kClosed;
  std::string device;  // as given to Open
  // For kLost and kGone: the device and what happened ("/dev/ttyUSB0: read: Input/output
  // error", "tcp:localhost:8001: closed by the peer"); empty otherwise.
  std::string reason;
  // Counts every change of state since construction, so that a loss and a return between
  // two looks are not missed.
  unsigned changes = 0;
  // For kLost: why the last attempt to open the device again failed, in the system's words
  // ("Connection refused"); empty before the first attempt.
  std::string retry_failure;
  // For kLost: the last attempt found another USB device under the name and left it alone.
  bool other_device = false;
  // For kBack: nothing from the device reaches the UART until Resume.
  bool held = false;
  // The bit rate that the divisor asks for, and the one the device runs at (it may refuse
  // the one asked); 0 before the divisor is set, and for a device without a rate (TCP).
  long rate_asked = 0;
  long rate_in_force = 0;
};

struct LinkOptions {
  DeviceOptions device;
  std::chrono::nanoseconds tick_interval{54925401};  // 65536 / 1193182 s, the PC's tick
  std::chrono::milliseconds retry_interval{1000};    // between attempts on a lost device
};

constexpr size_t kOutputRoom = 64;  // transmitted bytes a full device may keep waiting

class SerialLinks : private UartListener {
 public:
  explicit SerialLinks(const LinkOptions& options = LinkOptions());
  SerialLinks(const SerialLinks&) = delete;
  SerialLinks& operator=(const SerialLinks&) = delete;
  // Closes every link (restoring the devices) and stops the I/O thread.
  ~SerialLinks() override;

  // What the serial driver is built on; a driver state made on it must not outlive this
  // object, and its handlers must be off the vectors (SerialClose) before this is destroyed.
  PcModel& Model() { return model_; }

  // Opens port (1 to 4)'s link to device, a path or tcp:HOST:PORT, and starts the tick.
  // Returns 0, or -1 with *error naming the device and giving the system's reason
  // ("cannot open /dev/ttyS0: No such file or directory", "cannot open /dev/ttyUSB0: locked
  // by another program", "cannot connect to tcp:localhost:8001: Connection refused",
  // "cannot resolve tcp:tnc:8001: Name or service not known"); nothing changes on failure,
  // and a port already open is refused.
  int Open(int port, const std::string& device, std::string* error);
  // Closes port's link: the device gets back its settings and modem lines, and the UART is
  // left without a device. 0, or -1 when the port is not open.
  int Close(int port);
  // Port 1 to 4; a port outside them reads as closed.
  LinkStatus Status(int port);
  // Lets what a device that is back sends reach the UART; call it once the bytes from
  // before the loss are out of the driver's receive ring. 0, or -1 when nothing was held.
  int Resume(int port);

  // Readable when the UART handler has taken received bytes (they are in the driver's
  // receive ring, or were dropped by it) or a link changed state; poll it together with
  // the keyboard. DrainWakeups makes it unreadable again; call it before looking at the ring,
  // so that nothing stored after the look goes unnoticed.
  int WakeFd() const { return wake_foreground_; }
  void DrainWakeups();

  // true: the driver has nothing to send, and the foreground puts nothing in its transmit
  // ring until it calls this with false, but for a device that is back. Then the tick
  // handler can only raise lines that are up already, and the thread sleeps through the
  // ticks at which nothing is due: no link lost, back or held, no device with modem lines to
  // read, modem control all up, no read waiting for a tick. The ticks keep their times; those
  // slept through count when the thread wakes.
  void LetTickSleep(bool sleeping);

 private:
  struct Link {
    std::unique_ptr<LinkDevice> device;  // null while lost
    LinkStatus status;
    std::vector<uint8_t> input;  // read from the device, not yet taken by the UART
    size_t input_taken = 0;
    // Read since the last tick at which no read waited. While these are few, the next read
    // waits for ticks_to_wait more ticks, so that a line that brings a few bytes at a time
    // wakes the program once every two ticks, not once for each few bytes.
    size_t bytes_since_read = 0;
    int ticks_to_wait = 0;
    bool read_at_tick = false;    // the tick that ended a wait came: read without a poll first
    std::vector<uint8_t> output;  // taken from the transmitter, not yet written
    std::string gone_reason;      // the device went away; the input is still being fed
    std::chrono::steady_clock::time_point next_retry;
    uint8_t modem_inputs = 0;
    unsigned generation = 0;  // moves with every device attached or dropped
    DeviceIdentity identity;  // of the device first opened: what may come back for it
  };
  // What the I/O thread polls, and for which device each slot was taken.
  struct Waiting {
    std::vector<pollfd> fds;  // the thread's wake-up, the tick, then the devices
    std::array<int, kUartCount> slot{};
    std::array<unsigned, kUartCount> generation{};
  };

  void UartChanged(int index, unsigned changes) override;
  void WakeThread();
  void WakeForeground();
  int StartThread(std::string* error);
  // The ticks: 18.2 a second from the first open, on a grid from then on.
  void StartTicks();
  void StopTicks();
  int64_t TickAt(std::chrono::steady_clock::time_point time) const;
  // The tick that must wake the thread next: `next` when every tick is needed, else a later
  // one or -1 for none.
  int64_t TickNeeded(int64_t next);
  // The timer set for the tick needed, where it is not set for it (or, for every tick, for
  // an earlier one) already.
  void PlanTicks();
  void SetTimer(int64_t tick);
  void Run();
  // Blocks until something needs the thread; false when it is to stop.
  bool Wait(Waiting* waiting);
  bool HasWork(int index);
  // Runs the tick and reads the modem inputs for ticks (1 or more) that came; notes the lost
  // links due for another try.
  void OnTick(int64_t ticks, std::vector<int>* due);
  void Service(int index, short revents);
  void Attach(int index, std::unique_ptr<LinkDevice> device);
  void ApplyLines(int index);
  void ApplyRate(int index);
  void ReadSome(int index);
  // Takes what the device still gives, then drops it, for reason (empty: what the last read
  // said).
  void DrainGone(int index, const std::string& reason);
  void Gone(int index, const std::string& reason);
  void Feed(int index);
  void Transmit(int index);
  void MarkLost(int index);
  void Retry(int index);
  // Opens the lost device of a link again if its name still means it; nullptr with *why
  // (and *other for another USB device under the name) when not.
  std::unique_ptr<LinkDevice> Reopen(const std::string& name, const DeviceIdentity& identity,
                                     std::string* why, bool* other);
  void NoteFailedRetry(int index, const std::string& why, bool other);
  bool InputWaiting(const Link& link) const { return link.input_taken < link.input.size(); }
  bool AnyOpen() const;

  LinkOptions options_;
  PcModel model_;
  std::mutex mutex_;  // the links and the thread's life; taken before the model's lock
  std::array<Link, kUartCount> links_;
  std::array<std::atomic<unsigned>, kUartCount> changes_{};  // UartChange bits not yet served
  std::atomic<bool> foreground_woken_{false};  // signalled, not drained yet
  std::thread thread_;
  std::atomic<std::thread::id> io_thread_{};
  bool stopping_ = false;
  std::string setup_error_;  // why the descriptors below could not be made
  int wake_thread_ = -1;
  int wake_foreground_ = -1;
  int timer_ = -1;
  std::chrono::steady_clock::time_point tick_origin_;
  int64_t ticks_run_ = 0;    // grid ticks handled since the origin
  int64_t timer_tick_ = -1;  // the grid tick the timer next expires at, every tick after; -1 off
  bool ticks_on_ = false;    // from the first open to the last close
  std::atomic<bool> tick_may_sleep_{false};
};

}  // namespace platform

#endif  // PLATFORM_SERIAL_LINK_H_
