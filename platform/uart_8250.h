// One 8250/16450 UART as its registers behave, without a clock: the line side is driven by
// whoever owns it (a test, byte by byte, or a device link), through Receive, TakeTransmitted
// and SetModemInputs. Not thread-safe; pc_model serialises all access under its interrupt lock.
//
// What the model keeps to from the datasheet:
// - Offsets 0 and 1 reach the divisor latch while line-control bit 0x80 is set.
// - One interrupt cause is reported at a time, by priority: line status (an error or break
//   bit) > received data > transmit holding register empty > modem status (a delta bit).
// - The transmitter-empty cause is raised when the holding register empties, and when its
//   enable bit goes from 0 to 1 while the holding register is empty; it is cleared by a read
//   of the identification register that reports it, or by a write of the holding register.
// - Reading the receive buffer clears data ready; reading line status clears the error and
//   break bits; reading modem status clears the delta bits.
// - A byte that arrives while data ready is still set overwrites the buffer and sets overrun.
// - The interrupt output reaches the IRQ line only while modem-control OUT2 is set.
// The holding register hands its byte straight to the line (no separate shift register), and
// loopback mode (modem-control bit 0x10) is stored but not acted on.
#ifndef PLATFORM_UART_8250_H_
#define PLATFORM_UART_8250_H_

#include <cstdint>

namespace platform {

namespace uart {
// Register offsets from the I/O base.
constexpr int kData = 0;  // receive buffer / transmit holding; divisor low byte with DLAB
constexpr int kInterruptEnable = 1;  // divisor high byte with DLAB
constexpr int kInterruptId = 2;
constexpr int kLineControl = 3;
constexpr int kModemControl = 4;
constexpr int kLineStatus = 5;
constexpr int kModemStatus = 6;
constexpr int kScratch = 7;
constexpr int kRegisterCount = 8;

// Interrupt enable.
constexpr uint8_t kEnableReceivedData = 0x01;
constexpr uint8_t kEnableTransmitterEmpty = 0x02;
constexpr uint8_t kEnableLineStatus = 0x04;
constexpr uint8_t kEnableModemStatus = 0x08;

// Interrupt identification.
constexpr uint8_t kNothingPending = 0x01;
constexpr uint8_t kCauseLineStatus = 0x06;
constexpr uint8_t kCauseReceivedData = 0x04;
constexpr uint8_t kCauseTransmitterEmpty = 0x02;
constexpr uint8_t kCauseModemStatus = 0x00;

constexpr uint8_t kDivisorAccess = 0x80;  // line control

// Modem control.
constexpr uint8_t kDtr = 0x01;
constexpr uint8_t kRts = 0x02;
constexpr uint8_t kOut1 = 0x04;
constexpr uint8_t kOut2 = 0x08;
constexpr uint8_t kModemControlBits = 0x1F;

// Line status.
constexpr uint8_t kDataReady = 0x01;
constexpr uint8_t kOverrun = 0x02;
constexpr uint8_t kParityError = 0x04;
constexpr uint8_t kFramingError = 0x08;
constexpr uint8_t kBreak = 0x10;
constexpr uint8_t kErrorBits = 0x1E;
constexpr uint8_t kHoldingEmpty = 0x20;
constexpr uint8_t kTransmitterIdle = 0x40;

// Modem status: the four input lines in the high nibble, their delta bits in the low one.
constexpr uint8_t kDeltaCts = 0x01;
constexpr uint8_t kDeltaDsr = 0x02;
constexpr uint8_t kTrailingRing = 0x04;
constexpr uint8_t kDeltaDcd = 0x08;
constexpr uint8_t kCts = 0x10;
constexpr uint8_t kDsr = 0x20;
constexpr uint8_t kRing = 0x40;
constexpr uint8_t kDcd = 0x80;
constexpr uint8_t kInputLines = 0xF0;
}  // namespace uart

class Uart8250 {
 public:
  // The processor's side: offsets 0 to 7, with the side effects listed above.
  uint8_t Read(int offset);
  void Write(int offset, uint8_t value);

  // The line's side. A byte arrives, with parity, framing or break bits if the line had them.
  void Receive(uint8_t byte, uint8_t errors = 0);
  // The byte in the holding register, which the line now takes (the register empties and the
  // transmitter-empty cause is raised); -1 when the register is empty.
  int TakeTransmitted();
  // The levels of CTS, DSR, RI and DCD (uart::kInputLines bits); a change sets its delta bit
  // (RI only when it falls).
  void SetModemInputs(uint8_t lines);

  // Views without side effects.
  uint8_t PendingCause() const;  // what a read of the identification register would give
  bool InterruptOutput() const { return PendingCause() != uart::kNothingPending; }
  bool IrqLine() const { return InterruptOutput() && (modem_control_ & uart::kOut2) != 0; }
  uint8_t InterruptEnable() const { return interrupt_enable_; }
  uint8_t LineControl() const { return line_control_; }
  uint8_t ModemControl() const { return modem_control_; }
  uint8_t LineStatus() const;
  uint8_t ModemStatus() const { return modem_inputs_ | modem_deltas_; }
  uint16_t Divisor() const { return divisor_; }
  bool HoldingFull() const { return holding_full_; }

 private:
  bool DivisorAccess() const { return (line_control_ & uart::kDivisorAccess) != 0; }
  void WriteInterruptEnable(uint8_t value);

  uint8_t receive_buffer_ = 0;
  uint8_t holding_ = 0;
  bool holding_full_ = false;
  bool data_ready_ = false;
  uint8_t line_errors_ = 0;
  bool transmitter_empty_pending_ = false;
  uint8_t interrupt_enable_ = 0;
  uint8_t line_control_ = 0;
  uint8_t modem_control_ = 0;
  uint8_t modem_inputs_ = 0;
  uint8_t modem_deltas_ = 0;
  uint8_t scratch_ = 0;
  uint16_t divisor_ = 0;
};

}  // namespace platform

#endif  // PLATFORM_UART_8250_H_
