// What the PC gave the serial driver: UART registers in I/O space, the master 8259 interrupt
// controller, the interrupt vector table, and the CPU's interrupt flag. The driver reaches the
// hardware only through this; pc_model provides it, for tests and for the real links alike.
#ifndef PLATFORM_PC_OPS_H_
#define PLATFORM_PC_OPS_H_

#include <cstdint>

namespace platform {

// An interrupt routine on a vector: called with its context, interrupts off.
struct InterruptHandler {
  void (*routine)(void* context) = nullptr;
  void* context = nullptr;
  bool operator==(const InterruptHandler&) const = default;
};

constexpr uint8_t kTimerTickVector = 0x1C;  // the user timer tick, about 18.2 times a second
constexpr uint16_t kPicCommandPort = 0x20;
constexpr uint16_t kPicMaskPort = 0x21;
constexpr uint8_t kFirstIrqVector = 0x08;  // IRQ n of the master 8259 is vector 8 + n

class PcOperations {
 public:
  virtual ~PcOperations() = default;

  // The byte at an I/O address, with the hardware's side effects of reading (a read of the
  // identification register, say, clears the transmitter-empty cause it reports). An address
  // where no device answers reads 0xFF.
  virtual uint8_t ReadUart(uint16_t address) = 0;
  virtual void WriteUart(uint16_t address, uint8_t value) = 0;

  // The 8259's mask byte (port 0x21): bit n set masks IRQ n.
  virtual uint8_t ReadInterruptMask() = 0;
  virtual void WriteInterruptMask(uint8_t mask) = 0;
  // Writes a command byte to port 0x20: 0x60 + n ends the interrupt of IRQ n, 0x20 the one
  // of highest priority in service.
  virtual void SendEndOfInterrupt(uint8_t command) = 0;

  virtual InterruptHandler GetVector(uint8_t vector) = 0;
  virtual void SetVector(uint8_t vector, InterruptHandler handler) = 0;

  // Interrupts off until the matching RestoreInterrupts; pairs nest, and the state in force
  // before the outermost hold comes back with its restore.
  virtual void HoldInterrupts() = 0;
  virtual void RestoreInterrupts() = 0;

  // Calls a handler saved from a vector as an interrupt routine would be called; a vector
  // that held nothing does nothing.
  virtual void Chain(InterruptHandler previous) = 0;
};

}  // namespace platform

#endif  // PLATFORM_PC_OPS_H_
