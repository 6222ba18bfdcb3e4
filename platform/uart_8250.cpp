/*
 * Turns register accesses and line events into a few stored bytes and flags, from which the status
 * and interrupt cause are worked out afresh on each query. Receive and SetModemInputs leave data,
 * errors and deltas that Read hands over and clears, while Write fills the holding register that
 * TakeTransmitted empties. No overall interrupt flag is stored, so clearing one condition lets the
 * next enabled one show.
 */
#include "platform/uart_8250.h"

namespace platform {

// A disabled cause is skipped but not cleared, so it can surface once its enable bit is set.
uint8_t Uart8250::PendingCause() const {
  if ((interrupt_enable_ & uart::kEnableLineStatus) && line_errors_ != 0)
    return uart::kCauseLineStatus;
  if ((interrupt_enable_ & uart::kEnableReceivedData) && data_ready_)
    return uart::kCauseReceivedData;
  if ((interrupt_enable_ & uart::kEnableTransmitterEmpty) && transmitter_empty_pending_)
    return uart::kCauseTransmitterEmpty;
  if ((interrupt_enable_ & uart::kEnableModemStatus) && modem_deltas_ != 0)
    return uart::kCauseModemStatus;
  return uart::kNothingPending;
}

uint8_t Uart8250::LineStatus() const {
  uint8_t status = line_errors_;
  if (data_ready_) status |= uart::kDataReady;
  if (!holding_full_) status |= uart::kHoldingEmpty | uart::kTransmitterIdle;
  return status;
}

uint8_t Uart8250::Read(int offset) {
  switch (offset) {
    case uart::kData:
      if (DivisorAccess()) return static_cast<uint8_t>(divisor_ & 0xFF);
      data_ready_ = false;
      return receive_buffer_;
    case uart::kInterruptEnable:
      if (DivisorAccess()) return static_cast<uint8_t>(divisor_ >> 8);
      return interrupt_enable_;
    case uart::kInterruptId: {
      const uint8_t cause = PendingCause();
      // Cleared only when it is the cause returned; under a higher one it stays pending for a
      // later read.
      if (cause == uart::kCauseTransmitterEmpty) transmitter_empty_pending_ = false;
      return cause;
    }
    case uart::kLineControl:
      return line_control_;
    case uart::kModemControl:
      return modem_control_;
    case uart::kLineStatus: {
      const uint8_t status = LineStatus();
      line_errors_ = 0;
      return status;
    }
    case uart::kModemStatus: {
      const uint8_t status = ModemStatus();
      modem_deltas_ = 0;
      return status;
    }
    case uart::kScratch:
      return scratch_;
    default:
      return 0xFF;
  }
}

void Uart8250::Write(int offset, uint8_t value) {
  switch (offset) {
    case uart::kData:
      if (DivisorAccess()) {
        divisor_ = static_cast<uint16_t>((divisor_ & 0xFF00) | value);
        return;
      }
      // A byte not yet taken is replaced without any error bit.
      holding_ = value;
      holding_full_ = true;
      transmitter_empty_pending_ = false;
      return;
    case uart::kInterruptEnable:
      if (DivisorAccess()) {
        divisor_ = static_cast<uint16_t>((divisor_ & 0x00FF) | (value << 8));
        return;
      }
      WriteInterruptEnable(value);
      return;
    case uart::kLineControl:
      line_control_ = value;
      return;
    case uart::kModemControl:
      modem_control_ = value & uart::kModemControlBits;
      return;
    case uart::kScratch:
      scratch_ = value;
      return;
    default:
      return;  // identification and the two status registers are read-only
  }
}

void Uart8250::WriteInterruptEnable(uint8_t value) {
  const bool was_enabled = (interrupt_enable_ & uart::kEnableTransmitterEmpty) != 0;
  interrupt_enable_ = value & 0x0F;
  const bool enabled = (interrupt_enable_ & uart::kEnableTransmitterEmpty) != 0;
  // With the register full nothing is raised here; TakeTransmitted raises it later, whether
  // enabled or not.
  if (enabled && !was_enabled && !holding_full_) transmitter_empty_pending_ = true;
}

void Uart8250::Receive(uint8_t byte, uint8_t errors) {
  // Must look at data_ready_ before it is set below, or every byte would count as an overrun.
  if (data_ready_) line_errors_ |= uart::kOverrun;
  // The mask keeps callers from setting other status bits, which LineStatus would pass through.
  line_errors_ |= errors & (uart::kParityError | uart::kFramingError | uart::kBreak);
  receive_buffer_ = byte;
  data_ready_ = true;
}

int Uart8250::TakeTransmitted() {
  if (!holding_full_) return -1;
  holding_full_ = false;
  transmitter_empty_pending_ = true;
  return holding_;
}

void Uart8250::SetModemInputs(uint8_t lines) {
  lines &= uart::kInputLines;
  const uint8_t changed = lines ^ modem_inputs_;
  if (changed & uart::kCts) modem_deltas_ |= uart::kDeltaCts;
  if (changed & uart::kDsr) modem_deltas_ |= uart::kDeltaDsr;
  // Going from 0x60 to 0x20 changes 0x40, now low, so 0x04 is set and modem status reads 0x24.
  if ((changed & uart::kRing) && !(lines & uart::kRing)) modem_deltas_ |= uart::kTrailingRing;
  if (changed & uart::kDcd) modem_deltas_ |= uart::kDeltaDcd;
  modem_inputs_ = lines;
}

}  // namespace platform
