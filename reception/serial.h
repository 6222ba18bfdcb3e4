// The interrupt-driven driver of one PC serial port (an 8250/16450 UART): received bytes go
// from the UART's interrupt into RxRing, where the foreground takes them; bytes to send wait
// in TxRing, which the transmitter-empty interrupt empties one byte at a time, and a handler
// on the timer tick restarts a transmitter that has stalled. Receive flow control lowers DTR
// and RTS when 944 bytes wait and the tick raises them again once fewer than 80 do.
//
// The hardware is reached only through platform::PcOperations: pc_model in tests, the same
// model wired to a real device by serial_link in the program.
//
// Every operation takes the port number after the line, as callers pass it; only SerialOpen
// uses it, the others act on the port last opened. Results: SerialOpen 1 when open and 0
// when refused; the rest as stated at each.
//
// Concurrency: the two handlers run as interrupts (under the platform's interrupt lock, on
// whatever thread delivers them) between any two steps of the foreground. Each ring index
// has one writer and is published after the byte it covers; the foreground's
// read-modify-writes of the UART's control registers, the flushes and the installing and
// restoring of handlers run with interrupts held off.
#ifndef RECEPTION_SERIAL_H_
#define RECEPTION_SERIAL_H_

#include <atomic>
#include <cstdint>

#include "platform/pc_ops.h"

namespace statmon {

constexpr int kRxRingSize = 1024;       // holds at most 1023 bytes
constexpr int kTxRingSize = 256;        // holds at most 255 bytes
constexpr int kRxStopLevel = 944;       // DTR and RTS go low when this many bytes wait
constexpr int kRxResumeLevel = 80;      // a tick raises them while fewer wait
constexpr int32_t kUartClock = 115200;  // the UART's input clock over 16

// One row of PortTable.
struct PortRow {
  uint16_t io_base;
  uint16_t interrupt_word;  // low byte the vector, high byte the end-of-interrupt byte
};
constexpr PortRow kPortTable[4] = {
    {0x3F8, 0x640C}, {0x2F8, 0x630B}, {0x3E8, 0x640C}, {0x2E8, 0x630B}};

// Option flags.
constexpr uint8_t kHandlersInstalled = 0x01;
constexpr uint8_t kCtsFlowControl = 0x08;

// The driver's state, one per program run (tests make one per case).
struct SerialLine {
  explicit SerialLine(platform::PcOperations& platform) : pc(platform) {}
  SerialLine(const SerialLine&) = delete;
  SerialLine& operator=(const SerialLine&) = delete;

  platform::PcOperations& pc;
  uint16_t io_base = kPortTable[0].io_base;
  uint8_t eoi_byte = kPortTable[0].interrupt_word >> 8;

  uint8_t rx_ring[kRxRingSize] = {};
  std::atomic<uint16_t> rx_head{0};  // written by the UART handler
  std::atomic<uint16_t> rx_tail{0};  // written by the foreground
  uint8_t tx_ring[kTxRingSize] = {};
  std::atomic<uint16_t> tx_head{0};  // written by the foreground
  std::atomic<uint16_t> tx_tail{0};  // written by the UART and tick handlers

  uint16_t last_tx_tail = 0;  // the tail as the tick handler saw it last time
  uint16_t tx_on = 0;         // 1: the tick handler restarts a stalled transmitter
  uint8_t options = 0;        // kHandlersInstalled | kCtsFlowControl

  // Saved by SerialOpen for SerialClose.
  uint8_t taken_vector = 0;  // the port vector the UART handler was put on
  platform::InterruptHandler saved_port_handler;
  platform::InterruptHandler saved_tick_handler;
  uint8_t saved_mask = 0;
};

// Programs port 1 to 4 at rate bit/s with (data bits - 5), two stop bits when stop_bits is 2
// and parity_bits & 0x38 in line control; installs the two handlers on the first open; leaves
// only the line-status interrupt on and OUT2 up, DTR and RTS low (the first tick raises them).
// A nonzero cts_flow keeps everything in TxRing while CTS is low, until SerialClose.
// Refusals (0), and what each leaves: port outside 1 to 4: only the ring indices reset; rate
// outside 2 to 115200 (the divisor would not fit 16 bits): the UART's interrupts and lines off
// as well; data bits outside 5 to 8: the divisor set as well. None installs the handlers.
// Opening again while open reprograms the UART and resets the rings; the handlers stay.
int SerialOpen(SerialLine& line, int port, int32_t rate, int parity_bits, int data_bits,
               int stop_bits, int cts_flow);
// Interrupts and all lines off; the vector, the tick vector and the 8259 mask as they were
// before the open that installed the handlers. The rings are left as they are. Returns 1.
int SerialClose(SerialLine& line, int port);

// RTS, OUT1 and OUT2 up, transmitter-empty interrupt on, the tick restart on.
void SerialTxOn(SerialLine& line, int port);
void SerialTxOff(SerialLine& line, int port);
// DTR, RTS, OUT1 and OUT2 up, received-data interrupt on.
void SerialRxOn(SerialLine& line, int port);
// DTR and RTS low, received-data interrupt off. The next tick at which fewer than 80 bytes
// wait raises the lines again; the interrupt stays off.
void SerialRxOff(SerialLine& line, int port);

// Queues one byte: 1, or 0 when TxRing already holds 255.
int SerialPut(SerialLine& line, int port, uint8_t byte);
// Queues bytes[0, count) in order until TxRing is full; returns how many it queued.
int SerialWrite(SerialLine& line, int port, const uint8_t* bytes, int count);
// 1 when TxRing is empty, else 0.
int SerialTxEmpty(SerialLine& line, int port);
// 0 when TxRing holds 255 bytes, else 1.
int SerialTxRoom(SerialLine& line, int port);
// Drops whatever waits in TxRing. Returns 1.
int SerialTxFlush(SerialLine& line, int port);

// Bytes waiting in RxRing, 0 to 1023.
int SerialRxCount(SerialLine& line, int port);
// The next received byte (0 to 255), taken from RxRing; -1 when it is empty.
int SerialGet(SerialLine& line, int port);
// The same without taking it.
int SerialPeek(SerialLine& line, int port);
// Takes up to count received bytes into buffer; returns how many, 0 when none waits.
int SerialRead(SerialLine& line, int port, uint8_t* buffer, int count);
// Drops whatever waits in RxRing. Returns 1.
int SerialRxFlush(SerialLine& line, int port);
// -1 when the UART sees CTS asserted, else 0.
int SerialCts(SerialLine& line, int port);

}  // namespace statmon

#endif  // RECEPTION_SERIAL_H_
