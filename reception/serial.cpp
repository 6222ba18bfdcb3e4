/*
 * Moves bytes between two rings and the registers of a UART. Foreground calls fill the transmit
 * ring and empty the receive ring; UartHandler works the other end of both on interrupts, and
 * TickHandler uses the timer to raise the modem lines and get an idle transmitter going.
 * SerialOpen comes first, since it sets the register base and installs both handlers; SerialRxOn
 * and SerialTxOn then let data flow, and SerialClose puts the old handlers back. The two sides
 * share the ring indices, and InterruptsHeld keeps the handlers out while the foreground switches
 * a direction on or off.
 */
#include "reception/serial.h"

namespace statmon {

namespace {

using std::memory_order_acquire;
using std::memory_order_relaxed;
using std::memory_order_release;

// UART register offsets and the bits the driver uses.
constexpr uint16_t kData = 0;
constexpr uint16_t kInterruptEnable = 1;
constexpr uint16_t kInterruptId = 2;
constexpr uint16_t kLineControl = 3;
constexpr uint16_t kModemControl = 4;
constexpr uint16_t kLineStatus = 5;
constexpr uint16_t kModemStatus = 6;

constexpr uint8_t kEnableReceivedData = 0x01;
constexpr uint8_t kEnableTransmitterEmpty = 0x02;
constexpr uint8_t kEnableLineStatus = 0x04;
constexpr uint8_t kNothingPending = 0x01;
constexpr uint8_t kCauseMask = 0x06;
constexpr uint8_t kCauseLineStatus = 6;
constexpr uint8_t kCauseReceivedData = 4;
constexpr uint8_t kCauseTransmitterEmpty = 2;
constexpr uint8_t kDivisorAccess = 0x80;
constexpr uint8_t kDtrRts = 0x03;
constexpr uint8_t kRts = 0x02;
constexpr uint8_t kOut2 = 0x08;
constexpr uint8_t kTxLines = 0x0E;   // RTS, OUT1, OUT2
constexpr uint8_t kAllLines = 0x0F;  // DTR, RTS, OUT1, OUT2
constexpr uint8_t kLineErrors = 0x1E;
constexpr uint8_t kHoldingEmpty = 0x20;
constexpr uint8_t kCts = 0x10;

// Masking wraps an index only because the ring sizes are powers of two: (1023 + 1) & 1023 is 0.
constexpr uint16_t kRxMask = kRxRingSize - 1;
constexpr uint16_t kTxMask = kTxRingSize - 1;

uint8_t In(SerialLine& line, uint16_t offset) {
  return line.pc.ReadUart(static_cast<uint16_t>(line.io_base + offset));
}

void Out(SerialLine& line, uint16_t offset, uint8_t value) {
  line.pc.WriteUart(static_cast<uint16_t>(line.io_base + offset), value);
}

// What the foreground does with interrupts held off, for the length of a scope.
class InterruptsHeld {
 public:
  explicit InterruptsHeld(SerialLine& line) : pc_(line.pc) { pc_.HoldInterrupts(); }
  ~InterruptsHeld() { pc_.RestoreInterrupts(); }
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;

 private:
  platform::PcOperations& pc_;
};

void SetBits(SerialLine& line, uint16_t offset, uint8_t bits) {
  Out(line, offset, static_cast<uint8_t>(In(line, offset) | bits));
}

void ClearBits(SerialLine& line, uint16_t offset, uint8_t bits) {
  Out(line, offset, static_cast<uint8_t>(In(line, offset) & ~bits));
}

int RxCount(const SerialLine& line) {
  // The mask also corrects a head that has wrapped past the end: head 5 and tail 1020 give -1015,
  // which masks to 9 waiting bytes.
  return (line.rx_head.load(memory_order_acquire) - line.rx_tail.load(memory_order_relaxed)) &
         kRxMask;
}

bool CtsHolds(SerialLine& line) {
  // Without the option the modem status register is not read at all, and sending ignores CTS.
  return (line.options & kCtsFlowControl) && !(In(line, kModemStatus) & kCts);
}

// Called by either handler, which never run at the same time: sends the byte at the tail.
void SendNext(SerialLine& line) {
  const uint16_t tail = line.tx_tail.load(memory_order_relaxed);
  Out(line, kData, line.tx_ring[tail]);
  // Moved on only after the byte has been read, because SerialPut may reuse the slot as soon as it
  // sees the new tail. The caller must have checked that the ring is not empty.
  line.tx_tail.store(static_cast<uint16_t>((tail + 1) & kTxMask), memory_order_release);
}

bool TxRingEmpty(const SerialLine& line) {
  return line.tx_head.load(memory_order_acquire) == line.tx_tail.load(memory_order_relaxed);
}

void StoreReceived(SerialLine& line) {
  const uint16_t head = line.rx_head.load(memory_order_relaxed);
  line.rx_ring[head] = In(line, kData);
  const uint16_t next = (head + 1) & kRxMask;
  // One slot stays unused so that a full ring differs from an empty one. The byte just stored lies
  // in that slot, and with the head unmoved no reader sees it.
  if (next == line.rx_tail.load(memory_order_acquire)) {
    Out(line, kModemControl, kOut2);  // full: the byte is dropped
    return;
  }
  line.rx_head.store(next, memory_order_release);
  // Stopping at 944 leaves room for 79 more bytes while the sender reacts. OUT2 stays up because
  // on a PC it gates the UART's interrupt line.
  if (RxCount(line) >= kRxStopLevel) Out(line, kModemControl, kOut2);
}

void DiscardIfLineError(SerialLine& line) {
  // Reading the data register takes the damaged byte out of the UART without storing it.
  if (In(line, kLineStatus) & kLineErrors) In(line, kData);
}

// One cause per call; a cause left over interrupts again after the end of interrupt.
void UartHandler(void* context) {
  SerialLine& line = *static_cast<SerialLine*>(context);
  const uint8_t id = In(line, kInterruptId);
  if (!(id & kNothingPending)) {
    switch (id & kCauseMask) {
      case kCauseReceivedData:
        StoreReceived(line);
        break;
      case kCauseTransmitterEmpty:
        // When nothing is sent here, no further transmitter-empty interrupt follows by itself;
        // RestartStalledTransmitter resumes sending from the tick.
        if (!CtsHolds(line) && !TxRingEmpty(line)) SendNext(line);
        break;
      case kCauseLineStatus:
        DiscardIfLineError(line);
        break;
      default:  // modem status: reading it clears the cause
        In(line, kModemStatus);
        break;
    }
  }
  // Sent even when the UART reported nothing pending, since the interrupt controller holds back
  // this level until it arrives.
  line.pc.SendEndOfInterrupt(line.eoi_byte);
}

void RestartStalledTransmitter(SerialLine& line) {
  const uint16_t tail = line.tx_tail.load(memory_order_relaxed);
  // A tail that has not moved since the last tick, with bytes waiting and CTS allowing, means that
  // no interrupt is driving the transmitter. This also starts bytes queued while it was idle, as
  // SerialPut does not touch the UART.
  if (tail == line.last_tx_tail && !TxRingEmpty(line) && !CtsHolds(line)) {
    const uint8_t status = In(line, kLineStatus);
    // Reading line status clears its error bits, so the line-status interrupt could not find them
    // later; the bad byte has to be discarded here.
    if (status & kLineErrors) In(line, kData);
    if (status & kHoldingEmpty) SendNext(line);
  }
  line.last_tx_tail = line.tx_tail.load(memory_order_relaxed);
}

void TickHandler(void* context) {
  SerialLine& line = *static_cast<SerialLine*>(context);
  // From 80 to 943 waiting bytes the lines stay as they are, which keeps them from toggling around
  // a single level.
  if (RxCount(line) < kRxResumeLevel) Out(line, kModemControl, kAllLines);
  if (line.tx_on == 1) RestartStalledTransmitter(line);
  // The handler that was on the tick before still gets its turn.
  line.pc.Chain(line.saved_tick_handler);
}

void InstallHandlers(SerialLine& line, uint16_t interrupt_word) {
  // Each old handler must be saved before its replacement can run, as TickHandler chains to the
  // saved one.
  InterruptsHeld held(line);
  platform::PcOperations& pc = line.pc;
  line.options |= kHandlersInstalled;
  line.taken_vector = interrupt_word & 0xFF;
  line.saved_port_handler = pc.GetVector(line.taken_vector);
  pc.SetVector(line.taken_vector, {UartHandler, &line});
  line.saved_tick_handler = pc.GetVector(platform::kTimerTickVector);
  pc.SetVector(platform::kTimerTickVector, {TickHandler, &line});
  pc.SendEndOfInterrupt(line.eoi_byte);
  line.saved_mask = pc.ReadInterruptMask();
  // Clears the mask bit of the port's interrupt level, the low three bits of the vector: 0x0C
  // gives bit 4, 0x0B bit 3.
  pc.WriteInterruptMask(static_cast<uint8_t>(line.saved_mask & ~(1u << (line.taken_vector & 7))));
}

void ResetRings(SerialLine& line) {
  line.rx_head.store(0, memory_order_release);
  line.rx_tail.store(0, memory_order_release);
  line.tx_head.store(0, memory_order_release);
  line.tx_tail.store(0, memory_order_release);
}

}  // namespace

int SerialOpen(SerialLine& line, int port, int32_t rate, int parity_bits, int data_bits,
               int stop_bits, int cts_flow) {
  ResetRings(line);
  if (port < 1 || port > 4) return 0;
  const PortRow& row = kPortTable[port - 1];
  line.io_base = row.io_base;
  // For 0x640C this is 0x64, leaving 0x0C as the vector.
  line.eoi_byte = row.interrupt_word >> 8;
  Out(line, kInterruptEnable, 0);
  Out(line, kModemControl, 0);
  // These reads clear causes and bytes left over from before, so that they do not interrupt once
  // the handlers are in.
  for (uint16_t offset : {kData, kInterruptId, kLineStatus, kModemStatus}) In(line, offset);
  // A divisor of 115200 / 1 or of 0 does not fit the latch.
  if (rate < 2 || rate > kUartClock) return 0;
  const uint16_t divisor = static_cast<uint16_t>(kUartClock / rate);
  // While this bit is set, offsets 0 and 1 reach the divisor latch, so the next two writes neither
  // send a byte nor enable interrupts. At 9600 bit/s the divisor is 12, written as 12 and 0.
  Out(line, kLineControl, kDivisorAccess);
  Out(line, kData, divisor & 0xFF);
  Out(line, kInterruptEnable, divisor >> 8);
  Out(line, kLineControl, 0);
  if (data_bits - 5 < 0 || data_bits - 5 > 3) return 0;
  // Seven data bits, two stop bits and parity_bits 0x18 give 2 | 4 | 0x18 = 0x1E.
  Out(line, kLineControl,
      static_cast<uint8_t>((data_bits - 5) | (((stop_bits - 1) & 1) << 2) | (parity_bits & 0x38)));
  if (cts_flow != 0) line.options |= kCtsFlowControl;
  // Installing twice would save the driver's own handlers as the old ones, and SerialClose would
  // then put those back.
  if (!(line.options & kHandlersInstalled)) InstallHandlers(line, row.interrupt_word);
  Out(line, kInterruptEnable, kEnableLineStatus);
  Out(line, kModemControl, kOut2);
  return 1;
}

int SerialClose(SerialLine& line, int) {
  {
    // The UART is silenced before the vectors change, and no handler can run while they are half
    // restored.
    InterruptsHeld held(line);
    Out(line, kInterruptEnable, 0);
    Out(line, kModemControl, 0);
    if (line.options & kHandlersInstalled) {
      line.pc.WriteInterruptMask(line.saved_mask);
      line.pc.SetVector(line.taken_vector, line.saved_port_handler);
      line.pc.SetVector(platform::kTimerTickVector, line.saved_tick_handler);
    }
  }
  // With the installed flag cleared, the next SerialOpen saves and installs the handlers anew.
  line.options &= static_cast<uint8_t>(~(kHandlersInstalled | kCtsFlowControl));
  return 1;
}

void SerialTxOn(SerialLine& line, int) {
  // TickHandler writes modem control too; running between the read and the write of SetBits, it
  // would have its change overwritten.
  InterruptsHeld held(line);
  SetBits(line, kModemControl, kTxLines);
  SetBits(line, kInterruptEnable, kEnableTransmitterEmpty);
  line.tx_on = 1;
}

void SerialTxOff(SerialLine& line, int) {
  InterruptsHeld held(line);
  // Stops the tick from restarting the transmitter; bytes still in the ring stay there for a later
  // SerialTxOn.
  line.tx_on = 0;
  ClearBits(line, kModemControl, kRts);
  ClearBits(line, kInterruptEnable, kEnableTransmitterEmpty);
}

void SerialRxOn(SerialLine& line, int) {
  InterruptsHeld held(line);
  SetBits(line, kModemControl, kAllLines);
  SetBits(line, kInterruptEnable, kEnableReceivedData);
}

void SerialRxOff(SerialLine& line, int) {
  InterruptsHeld held(line);
  ClearBits(line, kModemControl, kDtrRts);
  ClearBits(line, kInterruptEnable, kEnableReceivedData);
}

int SerialPut(SerialLine& line, int, uint8_t byte) {
  const uint16_t head = line.tx_head.load(memory_order_relaxed);
  const uint16_t next = (head + 1) & kTxMask;
  if (next == line.tx_tail.load(memory_order_acquire)) return 0;
  line.tx_ring[head] = byte;
  // Published after the byte is in place, so a handler that sees the new head also finds the byte.
  line.tx_head.store(next, memory_order_release);
  return 1;
}

int SerialWrite(SerialLine& line, int port, const uint8_t* bytes, int count) {
  int queued = 0;
  while (queued < count && SerialPut(line, port, bytes[queued]) == 1) ++queued;
  return queued;
}

int SerialTxEmpty(SerialLine& line, int) {
  return line.tx_head.load(memory_order_relaxed) == line.tx_tail.load(memory_order_acquire);
}

int SerialTxRoom(SerialLine& line, int) {
  const int held =
      (line.tx_head.load(memory_order_relaxed) - line.tx_tail.load(memory_order_acquire)) & kTxMask;
  return held != kTxRingSize - 1;
}

int SerialTxFlush(SerialLine& line, int) {
  // Resetting writes the tail, which otherwise belongs to the handlers, so they must not run
  // between the two stores.
  InterruptsHeld held(line);
  line.tx_head.store(0, memory_order_release);
  line.tx_tail.store(0, memory_order_release);
  return 1;
}

int SerialRxCount(SerialLine& line, int) { return RxCount(line); }

int SerialPeek(SerialLine& line, int) {
  const uint16_t tail = line.rx_tail.load(memory_order_relaxed);
  if (tail == line.rx_head.load(memory_order_acquire)) return -1;
  return line.rx_ring[tail];
}

int SerialGet(SerialLine& line, int port) {
  const int byte = SerialPeek(line, port);
  if (byte < 0) return -1;
  const uint16_t tail = line.rx_tail.load(memory_order_relaxed);
  // Frees the slot only after SerialPeek has read it, as StoreReceived may fill it again at once.
  line.rx_tail.store((tail + 1) & kRxMask, memory_order_release);
  return byte;
}

int SerialRead(SerialLine& line, int port, uint8_t* buffer, int count) {
  int copied = 0;
  // The room in the buffer is tested first, so no byte is taken from the ring that could not be
  // stored.
  for (int byte; copied < count && (byte = SerialGet(line, port)) >= 0; ++copied)
    buffer[copied] = static_cast<uint8_t>(byte);
  return copied;
}

int SerialRxFlush(SerialLine& line, int) {
  InterruptsHeld held(line);
  line.rx_head.store(0, memory_order_release);
  line.rx_tail.store(0, memory_order_release);
  return 1;
}

int SerialCts(SerialLine& line, int) { return (In(line, kModemStatus) & kCts) ? -1 : 0; }

}  // namespace statmon
