// The PC around the serial driver: four 8250 UARTs at the standard addresses, the master 8259
// (mask, in service until end of interrupt), the interrupt vector table with the timer-tick
// vector 0x1C whose default handler does nothing, and the CPU's interrupt flag as one lock.
//
// An interrupt is a call of the handler on its vector, made by whoever brought about the
// event (a test, a device link, the tick timer, or the foreground when its own register write
// or restore of interrupts lets a pending request through), always under the interrupt lock
// and with interrupts counted as off, so handlers never nest and never run while the
// foreground holds interrupts off. The 8259 is level-sensitive here: a request that is still
// up after its end of interrupt is delivered again, one call at a time.
//
// Thread-safe: every member takes the lock (a recursive one, so a handler may use the
// operations). In tests nothing runs by itself; the test calls Tick, Receive and the rest.
#ifndef PLATFORM_PC_MODEL_H_
#define PLATFORM_PC_MODEL_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "platform/pc_ops.h"
#include "platform/uart_8250.h"

namespace platform {

constexpr int kUartCount = 4;
// COM1 to COM4. COM1 and COM3 share IRQ 4 (vector 0x0C), COM2 and COM4 share IRQ 3 (0x0B).
constexpr uint16_t kUartBases[kUartCount] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr int kUartIrqs[kUartCount] = {4, 3, 4, 3};
// The mask a PC leaves after booting: timer, keyboard, cascade and floppy IRQs open.
constexpr uint8_t kBootInterruptMask = 0xB8;

// What changed on a UART, for the device link that follows it.
enum UartChange : unsigned {
  kModemControlChanged = 0x01,
  kDivisorChanged = 0x02,     // reported when the divisor latch is closed with a new value
  kTransmitterLoaded = 0x04,  // the holding register took a byte
  kReceiverEmptied = 0x08,    // the receive buffer was read
};

// True while the UART takes another received byte without loss: DTR and RTS high (the
// driver's flow control) and the last byte read from the receive buffer.
bool TakesAnotherByte(const Uart8250& receiver);

class UartListener {
 public:
  virtual ~UartListener() = default;
  // Called with the interrupt lock held, on whatever thread touched the UART; changes is a
  // set of UartChange bits. Must not call the model.
  virtual void UartChanged(int index, unsigned changes) = 0;
};

class PcModel : public PcOperations {
 public:
  PcModel();
  PcModel(const PcModel&) = delete;
  PcModel& operator=(const PcModel&) = delete;

  uint8_t ReadUart(uint16_t address) override;
  void WriteUart(uint16_t address, uint8_t value) override;
  uint8_t ReadInterruptMask() override;
  void WriteInterruptMask(uint8_t mask) override;
  void SendEndOfInterrupt(uint8_t command) override;
  InterruptHandler GetVector(uint8_t vector) override;
  void SetVector(uint8_t vector, InterruptHandler handler) override;
  void HoldInterrupts() override;
  void RestoreInterrupts() override;
  void Chain(InterruptHandler previous) override;

  // Events. Each delivers what it raises before it returns, unless the calling thread holds
  // interrupts off: then that waits for the restore. index is 0 to 3 (COM1 to COM4).
  void Tick();
  void Receive(int index, uint8_t byte, uint8_t errors = 0);
  // Receives bytes one at a time while the UART can take another without loss: DTR and RTS
  // high and the receive buffer read. Returns how many it took.
  size_t Feed(int index, const uint8_t* bytes, size_t count);
  int TakeTransmitted(int index);
  void SetModemInputs(int index, uint8_t lines);

  // One listener for all four UARTs; nullptr for none.
  void SetListener(UartListener* listener);

  // Views, without side effects.
  Uart8250 UartState(int index);
  uint8_t InService();
  uint8_t LastPicCommand();  // 0 before the first

 private:
  static int UartIndexAt(uint16_t address);
  uint8_t RequestedIrqs() const;  // bit n: a UART on IRQ n asks for it
  // Runs a pending tick, then the requested unmasked IRQs not blocked by one in service,
  // until none is left. Lock held, interrupts on.
  void DeliverPending();
  void RunHandler(uint8_t vector);
  void DeliverUnlessHeld();
  void Announce(int index, const Uart8250& before);

  std::recursive_mutex lock_;
  int held_ = 0;  // holds of the interrupt flag, handlers running included
  bool tick_pending_ = false;
  std::array<Uart8250, kUartCount> uarts_{};
  std::array<uint16_t, kUartCount> announced_divisor_{};
  uint8_t mask_ = kBootInterruptMask;
  uint8_t in_service_ = 0;
  uint8_t last_command_ = 0;
  std::array<InterruptHandler, 256> vectors_{};
  UartListener* listener_ = nullptr;
};

}  // namespace platform

#endif  // PLATFORM_PC_MODEL_H_
