/*
 * Models a PC's UARTs, interrupt controller and vector table, running handlers on the thread whose
 * call made them due. Calls that may raise or unblock an interrupt change the state under lock_
 * and then deliver what is due: the tick first, then unmasked requests from IRQ 0 up. held_ counts
 * running handlers and HoldInterrupts calls; while it is not zero nothing is delivered, and what
 * comes due waits for the delivery loop or the last restore. Handlers run with lock_ held, so one
 * that calls back in needs that lock to be recursive.
 */
#include "platform/pc_model.h"

namespace platform {

namespace {

constexpr uint8_t kNonSpecificEoi = 0x20;
constexpr uint8_t kSpecificEoi = 0x60;  // | IRQ level
constexpr int kIrqLevels = 8;

// What the BIOS leaves on the user tick vector: a routine that only returns.
void DoNothing(void*) {}

}  // namespace

PcModel::PcModel() { vectors_[kTimerTickVector] = InterruptHandler{DoNothing, nullptr}; }

int PcModel::UartIndexAt(uint16_t address) {
  for (int i = 0; i < kUartCount; ++i)
    if (address >= kUartBases[i] && address < kUartBases[i] + uart::kRegisterCount) return i;
  return -1;
}

uint8_t PcModel::ReadUart(uint16_t address) {
  std::lock_guard guard(lock_);
  const int index = UartIndexAt(address);
  // No UART answers at this address, so all bits read as ones.
  if (index < 0) return 0xFF;
  // A read can change the UART too, as when it empties the receiver, so Announce needs the state
  // from before it.
  const Uart8250 before = uarts_[index];
  const uint8_t value = uarts_[index].Read(address - kUartBases[index]);
  // Announced before delivery, so the listener hears of this access before those of a handler it
  // sets off.
  Announce(index, before);
  DeliverUnlessHeld();
  return value;
}

void PcModel::WriteUart(uint16_t address, uint8_t value) {
  std::lock_guard guard(lock_);
  const int index = UartIndexAt(address);
  if (index < 0) return;
  const Uart8250 before = uarts_[index];
  uarts_[index].Write(address - kUartBases[index], value);
  Announce(index, before);
  DeliverUnlessHeld();
}

void PcModel::Announce(int index, const Uart8250& before) {
  const Uart8250& now = uarts_[index];
  unsigned changes = 0;
  if (now.ModemControl() != before.ModemControl()) changes |= kModemControlChanged;
  // The divisor is written in two halves while the access bit is set, so it is compared only when
  // that bit drops; a half-written rate is not announced.
  const bool latch_closed = (before.LineControl() & uart::kDivisorAccess) != 0 &&
                            (now.LineControl() & uart::kDivisorAccess) == 0;
  if (latch_closed && now.Divisor() != announced_divisor_[index]) {
    announced_divisor_[index] = now.Divisor();
    changes |= kDivisorChanged;
  }
  if (now.HoldingFull() && !before.HoldingFull()) changes |= kTransmitterLoaded;
  if ((before.LineStatus() & uart::kDataReady) && !(now.LineStatus() & uart::kDataReady))
    changes |= kReceiverEmptied;
  if (changes != 0 && listener_ != nullptr) listener_->UartChanged(index, changes);
}

uint8_t PcModel::ReadInterruptMask() {
  std::lock_guard guard(lock_);
  return mask_;
}

void PcModel::WriteInterruptMask(uint8_t mask) {
  std::lock_guard guard(lock_);
  mask_ = mask;
  DeliverUnlessHeld();
}

void PcModel::SendEndOfInterrupt(uint8_t command) {
  std::lock_guard guard(lock_);
  last_command_ = command;
  if (command == kNonSpecificEoi) {
    // The lowest level in service has the highest priority and is the one ended: with IRQ 3 and 4
    // in service (0x18), bit 3 goes and 0x10 stays.
    for (int irq = 0; irq < kIrqLevels; ++irq) {
      if (in_service_ & (1u << irq)) {
        in_service_ &= static_cast<uint8_t>(~(1u << irq));
        break;
      }
    }
  } else if ((command & 0xF8) == kSpecificEoi) {
    // The low three bits name the level: 0x64 ends IRQ 4, whatever else is in service.
    in_service_ &= static_cast<uint8_t>(~(1u << (command & 0x07)));
  }
  DeliverUnlessHeld();
}

InterruptHandler PcModel::GetVector(uint8_t vector) {
  std::lock_guard guard(lock_);
  return vectors_[vector];
}

void PcModel::SetVector(uint8_t vector, InterruptHandler handler) {
  std::lock_guard guard(lock_);
  vectors_[vector] = handler;
}

// Returns with lock_ still taken, so other threads wait in their calls until the same thread calls
// RestoreInterrupts. Pairs may nest; the outermost restore delivers.
void PcModel::HoldInterrupts() {
  lock_.lock();
  ++held_;
}

void PcModel::RestoreInterrupts() {
  --held_;
  DeliverUnlessHeld();
  lock_.unlock();
}

void PcModel::Chain(InterruptHandler previous) {
  if (previous.routine != nullptr) previous.routine(previous.context);
}

void PcModel::Tick() {
  std::lock_guard guard(lock_);
  // A flag, not a count: ticks that come while delivery is held merge into one.
  tick_pending_ = true;
  DeliverUnlessHeld();
}

void PcModel::Receive(int index, uint8_t byte, uint8_t errors) {
  std::lock_guard guard(lock_);
  uarts_[index].Receive(byte, errors);
  DeliverUnlessHeld();
}

bool TakesAnotherByte(const Uart8250& receiver) {
  constexpr uint8_t kReady = uart::kDtr | uart::kRts;
  return (receiver.ModemControl() & kReady) == kReady &&
         !(receiver.LineStatus() & uart::kDataReady);
}

size_t PcModel::Feed(int index, const uint8_t* bytes, size_t count) {
  std::lock_guard guard(lock_);
  size_t taken = 0;
  while (taken < count && TakesAnotherByte(uarts_[index])) {
    uarts_[index].Receive(bytes[taken++]);
    // Delivered byte by byte, so that a handler can empty the receiver before the next check. With
    // interrupts held, at most one byte is taken.
    DeliverUnlessHeld();
  }
  return taken;
}

int PcModel::TakeTransmitted(int index) {
  std::lock_guard guard(lock_);
  const int byte = uarts_[index].TakeTransmitted();
  DeliverUnlessHeld();
  return byte;
}

void PcModel::SetModemInputs(int index, uint8_t lines) {
  std::lock_guard guard(lock_);
  uarts_[index].SetModemInputs(lines);
  DeliverUnlessHeld();
}

void PcModel::SetListener(UartListener* listener) {
  std::lock_guard guard(lock_);
  listener_ = listener;
}

Uart8250 PcModel::UartState(int index) {
  std::lock_guard guard(lock_);
  return uarts_[index];
}

uint8_t PcModel::InService() {
  std::lock_guard guard(lock_);
  return in_service_;
}

uint8_t PcModel::LastPicCommand() {
  std::lock_guard guard(lock_);
  return last_command_;
}

uint8_t PcModel::RequestedIrqs() const {
  uint8_t requested = 0;
  for (int i = 0; i < kUartCount; ++i)
    if (uarts_[i].IrqLine()) requested |= static_cast<uint8_t>(1u << kUartIrqs[i]);
  return requested;
}

void PcModel::DeliverUnlessHeld() {
  if (held_ == 0) DeliverPending();
}

void PcModel::DeliverPending() {
  for (;;) {
    if (tick_pending_) {
      // Cleared before the handler runs, so a tick during it gets another round. Neither mask_ nor
      // in_service_ holds the tick back.
      tick_pending_ = false;
      RunHandler(kTimerTickVector);
      continue;
    }
    // Each UART's line looked at once, not once for every level: this runs for every byte.
    const uint8_t requested = RequestedIrqs();
    // With IRQ 4 in service, a request on IRQ 3 is found first and runs; one on IRQ 5 is not
    // reached.
    int next = -1;
    for (int irq = 0; irq < kIrqLevels && next < 0; ++irq) {
      if (in_service_ & (1u << irq)) return;  // it and everything below it waits for its EOI
      if ((requested & (1u << irq)) && !(mask_ & (1u << irq)) &&
          vectors_[kFirstIrqVector + irq].routine != nullptr)
        next = irq;
    }
    if (next < 0) return;
    // Set before the handler runs, so that its EOI can clear it. Without an EOI the level stays
    // blocked, even while its line is still up.
    in_service_ |= static_cast<uint8_t>(1u << next);
    RunHandler(static_cast<uint8_t>(kFirstIrqVector + next));
  }
}

void PcModel::RunHandler(uint8_t vector) {
  // Copied first, as the routine may replace its own vector while it runs.
  const InterruptHandler handler = vectors_[vector];
  ++held_;
  if (handler.routine != nullptr) handler.routine(handler.context);
  --held_;
}

}  // namespace platform
