#include "platform/uart_8250.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform {
namespace {

// One step of a script run against a fresh UART.
enum class Op {
  kWrite,    // a: offset, b: value
  kRead,     // a: offset; expect: the value read
  kReceive,  // a: byte, b: error bits
  kTake,     // expect: what the line takes from the holding register
  kInputs,   // a: modem input lines
  kIrq,      // expect: the IRQ line, 0 or 1
  kDivisor,  // expect: the divisor latch
};

struct Step {
  Op op;
  int a = 0;
  int b = 0;
  int expect = 0;
};

Step W(int offset, int value) { return {Op::kWrite, offset, value, 0}; }
Step R(int offset, int expect) { return {Op::kRead, offset, 0, expect}; }
Step Rx(int byte, int errors = 0) { return {Op::kReceive, byte, errors, 0}; }
Step Take(int expect) { return {Op::kTake, 0, 0, expect}; }
Step Inputs(int lines) { return {Op::kInputs, lines, 0, 0}; }
Step Irq(int expect) { return {Op::kIrq, 0, 0, expect}; }
Step Divisor(int expect) { return {Op::kDivisor, 0, 0, expect}; }

int Perform(Uart8250& u, const Step& s) {
  switch (s.op) {
    case Op::kWrite:
      u.Write(s.a, static_cast<uint8_t>(s.b));
      return s.expect;
    case Op::kRead:
      return u.Read(s.a);
    case Op::kReceive:
      u.Receive(static_cast<uint8_t>(s.a), static_cast<uint8_t>(s.b));
      return s.expect;
    case Op::kTake:
      return u.TakeTransmitted();
    case Op::kInputs:
      u.SetModemInputs(static_cast<uint8_t>(s.a));
      return s.expect;
    case Op::kIrq:
      return u.IrqLine() ? 1 : 0;
    case Op::kDivisor:
      return u.Divisor();
  }
  return -1;
}

// Offsets: 0 data, 1 interrupt enable, 2 identification, 3 line control, 4 modem control,
// 5 line status, 6 modem status, 7 scratch.
TEST(Uart8250, RegistersBehaveAsTheDatasheetSays) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      // After reset: holding register empty and idle, nothing pending, no lines.
      {"reset state", {R(5, 0x60), R(2, 0x01), R(6, 0x00), R(4, 0x00), R(1, 0x00), Irq(0)}},
      {"divisor latch behind line-control bit 0x80",
       {W(3, 0x80), W(0, 0x80), W(1, 0x01), Divisor(384), R(0, 0x80), R(1, 0x01), W(3, 0x03),
        R(1, 0x00), W(0, 0x41), Take(0x41), Divisor(384)}},
      {"a receive-buffer read through the latch leaves data ready",
       {Rx(3), W(3, 0x80), R(0, 0x00), W(3, 0x00), R(5, 0x61), R(0, 3), R(5, 0x60)}},
      // All four causes at once: reported one at a time, highest first, each cleared by the
      // access that serves it.
      {"priorities line status > received data > transmitter empty > modem status",
       {W(1, 0x0F), Rx(0x55, 0x08), Inputs(0x10), R(2, 0x06), R(5, 0x69), R(2, 0x04), R(0, 0x55),
        R(2, 0x02), R(2, 0x00), R(6, 0x11), R(2, 0x01)}},
      {"transmitter empty cleared by writing the holding register",
       {W(1, 0x02), W(0, 0x41), R(5, 0x00), R(2, 0x01), Take(0x41), R(5, 0x60), R(2, 0x02),
        R(2, 0x01), Take(-1)}},
      {"transmitter empty stays while a higher cause is the one reported",
       {W(1, 0x03), Rx(0x10), R(2, 0x04), R(0, 0x10), R(2, 0x02), R(2, 0x01)}},
      {"enabling while the holding register is full raises nothing until it empties",
       {W(0, 0x41), W(1, 0x02), R(2, 0x01), Take(0x41), R(2, 0x02)}},
      {"an enable bit already on raises nothing more",
       {W(1, 0x02), R(2, 0x02), W(1, 0x03), R(2, 0x01)}},
      {"disabled, the cause is not reported; enabled again while empty, it is raised",
       {W(1, 0x02), W(1, 0x00), R(2, 0x01), W(1, 0x02), R(2, 0x02)}},
      {"overrun when a byte arrives before the last was read",
       {Rx(1), Rx(2), R(5, 0x63), R(5, 0x61), R(0, 2), R(5, 0x60)}},
      {"line-status cause only for error or break bits",
       {W(1, 0x04), Rx(9), R(2, 0x01), Rx(9, 0x10), R(2, 0x06), R(5, 0x73), R(2, 0x01)}},
      {"parity and framing bits come with the byte",
       {Rx(0x20, 0x04), R(5, 0x65), Rx(0x21, 0x08), R(5, 0x6B), R(0, 0x21), R(5, 0x60)}},
      {"modem deltas, trailing edge of ring",
       {Inputs(0x30), R(6, 0x33), R(6, 0x30), Inputs(0x60), R(6, 0x61), Inputs(0x20), R(6, 0x24),
        Inputs(0xA0), R(6, 0xA8), R(6, 0xA0)}},
      {"modem-status cause from a delta",
       {W(1, 0x08), R(2, 0x01), Inputs(0x80), R(2, 0x00), R(6, 0x88), R(2, 0x01)}},
      {"OUT2 gates the IRQ line",
       {W(1, 0x01), Rx(7), Irq(0), W(4, 0x08), Irq(1), W(4, 0x07), Irq(0), W(4, 0x08), R(0, 7),
        Irq(0)}},
      {"register widths and scratch",
       {W(4, 0xFF), R(4, 0x1F), W(1, 0xFF), R(1, 0x0F), W(7, 0x5A), R(7, 0x5A), W(3, 0x1B),
        R(3, 0x1B)}},
      {"status registers are read-only", {W(5, 0x00), W(6, 0xFF), R(5, 0x60), R(6, 0x00)}},
  };
  for (const Case& c : cases) {
    Uart8250 u;
    for (size_t i = 0; i < c.steps.size(); ++i)
      EXPECT_EQ(Perform(u, c.steps[i]), c.steps[i].expect) << c.what << ", step " << i;
  }
}

}  // namespace
}  // namespace platform
