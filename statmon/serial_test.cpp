/*
 * Runs the interrupt-driven serial driver against a software model of the PC's UARTs, interrupt
 * controller and vectors. A Rig puts counting handlers on the vectors, then a test opens the port
 * and plays both sides: it feeds received bytes and takes transmitted ones through the model, and
 * calls the driver's functions as the foreground program would. Received bytes pass from the model
 * through the receive ring to SerialGet; sent bytes wait in the transmit ring until a tick starts
 * them, after which the transmitter-empty interrupts carry on. Ticks happen when a test calls
 * pc.Tick, so the order of steps in a test is exact.
 */
#include "reception/serial.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pc_model.h"

namespace statmon {
namespace {

using platform::InterruptHandler;
using platform::PcModel;
using Bytes = std::vector<int>;

constexpr uint16_t kBases[] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};

// Handlers that stand for whatever was on a vector before the driver.
struct Sentinels {
  static void Note(void* context) { ++*static_cast<int*>(context); }
  int irq3_calls = 0;
  int irq4_calls = 0;
  int tick_calls = 0;
  // Each handler holds the address of a counter in this same object, so a copied Sentinels would
  // go on counting in the original.
  InterruptHandler irq3{Note, &irq3_calls};
  InterruptHandler irq4{Note, &irq4_calls};
  InterruptHandler tick{Note, &tick_calls};
};

// A driver on the PC model; port 1 unless a test opens another.
struct Rig {
  // The sentinels go in before any open, so that the driver finds them as the old handlers and a
  // close can be checked for putting them back.
  Rig() {
    pc.SetVector(0x0B, sentinels.irq3);
    pc.SetVector(0x0C, sentinels.irq4);
    pc.SetVector(0x1C, sentinels.tick);
  }
  int Open(int port = 1, int32_t rate = 4800, int parity = 0, int data = 8, int stop = 1,
           int cts = 0) {
    // A port outside 1 to 4 leaves index alone, so after a refused open the helpers still look at
    // port 1's UART.
    if (port >= 1 && port <= 4) index = port - 1;
    return SerialOpen(line, port, rate, parity, data, stop, cts);
  }
  // As live reception starts: open, transmitter on, receiver on.
  void Running(int cts = 0) {
    // A failed assertion here leaves this helper and not the calling test, which then runs on with
    // a closed port.
    ASSERT_EQ(Open(1, 4800, 0, 8, 1, cts), 1);
    SerialTxOn(line, 1);
    SerialRxOn(line, 1);
  }
  void Receive(int count, int first = 0) {
    // Values wrap at 256, as they do in Sequence, so long runs can be compared directly.
    for (int i = 0; i < count; ++i) pc.Receive(index, static_cast<uint8_t>(first + i));
  }
  // The line takes the byte in the transmit holding register (-1: none there).
  int Take() { return pc.TakeTransmitted(index); }
  // The line takes bytes until the transmitter stops giving them.
  Bytes TakeAll() {
    Bytes sent;
    // Each Take empties the holding register, which raises the transmitter-empty interrupt; the
    // driver loads the next byte in it before the next Take. The loop ends when the driver leaves
    // the register empty.
    for (int byte; (byte = Take()) >= 0;) sent.push_back(byte);
    return sent;
  }
  Bytes GetAll() {
    Bytes got;
    for (int byte; (byte = SerialGet(line, 1)) >= 0;) got.push_back(byte);
    return got;
  }
  void Queue(int count, int first = 0) {
    for (int i = 0; i < count; ++i)
      ASSERT_EQ(SerialPut(line, 1, static_cast<uint8_t>(first + i)), 1) << "byte " << i;
  }
  platform::Uart8250 Uart() { return pc.UartState(index); }
  uint8_t Lines() { return Uart().ModemControl(); }
  uint8_t Enabled() { return Uart().InterruptEnable(); }
  // The driver installs its handlers with the SerialLine as context, which tells them from the
  // sentinels.
  bool DriverOn(uint8_t vector) { return pc.GetVector(vector).context == &line; }

  // pc must stay declared before line, because members are built in this order and line is
  // constructed from pc.
  PcModel pc;
  Sentinels sentinels;
  SerialLine line{pc};
  int index = 0;
};

Bytes Sequence(int count, int first = 0) {
  Bytes bytes;
  for (int i = 0; i < count; ++i) bytes.push_back((first + i) & 0xFF);
  return bytes;
}

TEST(SerialOpen, ProgramsThePortOrRefusesAndLeavesWhatEachRefusalLeaves) {
  // Before each call port 1's UART holds what an earlier program left, and both rings hold
  // bytes: interrupt enable 0x0F, modem control 0x1F, line control 0x1B, divisor 0x0102.
  struct Case {
    const char* what;
    int port;
    int32_t rate;
    int parity, data, stop;
    int result;
    // Line control is data bits minus 5, plus 0x04 for two stop bits, plus parity bits 0x38. Even
    // parity with 7 data and 2 stop bits gives 0x18 + 0x02 + 0x04 = 0x1E.
    uint8_t enable, lines, line_control;
    // The divisor is 115200 / rate, rounded down, and must lie in 1 to 65535: 5000 gives 23, 2
    // gives 57600, while 1 gives 115200 and 115201 gives 0, both refused.
    uint16_t divisor;
    uint8_t mask;  // after the call; 0xB8 is the mask before it
  };
  const Case cases[] = {
      // Refused before the UART is touched: only the rings are reset.
      {"port 0", 0, 4800, 0, 8, 1, 0, 0x0F, 0x1F, 0x1B, 0x0102, 0xB8},
      {"port 5", 5, 4800, 0, 8, 1, 0, 0x0F, 0x1F, 0x1B, 0x0102, 0xB8},
      // Refused after interrupts and lines are off; the divisor does not fit the latch.
      {"rate 0", 1, 0, 0, 8, 1, 0, 0x00, 0x00, 0x1B, 0x0102, 0xB8},
      {"rate 1", 1, 1, 0, 8, 1, 0, 0x00, 0x00, 0x1B, 0x0102, 0xB8},
      {"rate 115201", 1, 115201, 0, 8, 1, 0, 0x00, 0x00, 0x1B, 0x0102, 0xB8},
      {"negative rate", 1, -9600, 0, 8, 1, 0, 0x00, 0x00, 0x1B, 0x0102, 0xB8},
      // Refused after the divisor is set and line control cleared.
      {"4 data bits", 1, 9600, 0, 4, 1, 0, 0x00, 0x00, 0x00, 12, 0xB8},
      {"9 data bits", 1, 9600, 0, 9, 1, 0, 0x00, 0x00, 0x00, 12, 0xB8},
      // Open: line-status interrupt only, OUT2 alone, IRQ 4 unmasked.
      {"4800 8N1", 1, 4800, 0, 8, 1, 1, 0x04, 0x08, 0x03, 24, 0xA8},
      {"300", 1, 300, 0, 8, 1, 1, 0x04, 0x08, 0x03, 384, 0xA8},
      {"19200", 1, 19200, 0, 8, 1, 1, 0x04, 0x08, 0x03, 6, 0xA8},
      {"115200", 1, 115200, 0, 8, 1, 1, 0x04, 0x08, 0x03, 1, 0xA8},
      {"2 bit/s", 1, 2, 0, 8, 1, 1, 0x04, 0x08, 0x03, 57600, 0xA8},
      {"5000 rounds the divisor down", 1, 5000, 0, 8, 1, 1, 0x04, 0x08, 0x03, 23, 0xA8},
      {"even parity, 7 data bits, 2 stop bits", 1, 4800, 0x18, 7, 2, 1, 0x04, 0x08, 0x1E, 24, 0xA8},
      {"parity keeps bits 0x38 only, 5 data bits", 1, 4800, 0xFF, 5, 1, 1, 0x04, 0x08, 0x38, 24,
       0xA8},
      {"3 stop bits count as 1", 1, 4800, 0, 6, 3, 1, 0x04, 0x08, 0x01, 24, 0xA8},
  };
  for (const Case& c : cases) {
    Rig rig;
    // Bit 0x80 of line control turns 0x3F8 and 0x3F9 into the low and high divisor bytes. It must
    // be cleared by the 0x1B before 0x0F is written to 0x3F9, or that write would change the
    // divisor instead of the interrupt enable.
    rig.pc.WriteUart(0x3FB, 0x80);
    rig.pc.WriteUart(0x3F8, 0x02);
    rig.pc.WriteUart(0x3F9, 0x01);
    rig.pc.WriteUart(0x3FB, 0x1B);
    rig.pc.WriteUart(0x3F9, 0x0F);
    rig.pc.WriteUart(0x3FC, 0x1F);
    rig.Queue(3);
    // Head 7 and tail 2 stand for five received bytes, so the zero count after the call shows a
    // real reset, even when the open is refused.
    rig.line.rx_head = 7;
    rig.line.rx_tail = 2;

    EXPECT_EQ(rig.Open(c.port, c.rate, c.parity, c.data, c.stop), c.result) << c.what;
    // Port 1's UART is read even for ports 0 and 5, as it is the one set up above and must be
    // unchanged by those calls.
    platform::Uart8250 com1 = rig.pc.UartState(0);
    EXPECT_EQ(com1.InterruptEnable(), c.enable) << c.what;
    EXPECT_EQ(com1.ModemControl(), c.lines) << c.what;
    EXPECT_EQ(com1.LineControl(), c.line_control) << c.what;
    EXPECT_EQ(com1.Divisor(), c.divisor) << c.what;
    EXPECT_EQ(rig.pc.ReadInterruptMask(), c.mask) << c.what;
    EXPECT_EQ(SerialRxCount(rig.line, 1), 0) << c.what;
    EXPECT_EQ(SerialTxEmpty(rig.line, 1), 1) << c.what;
    EXPECT_EQ(rig.line.rx_head.load(), 0) << c.what;
    EXPECT_EQ(rig.line.tx_tail.load(), 0) << c.what;
    const bool open = c.result == 1;
    EXPECT_EQ(rig.DriverOn(0x0C), open) << c.what;
    EXPECT_EQ(rig.DriverOn(0x1C), open) << c.what;
    EXPECT_EQ(rig.line.options, open ? kHandlersInstalled : 0) << c.what;
  }
}

TEST(SerialOpen, TakesEachPortsVectorAndMaskBitAndEndsItsInterrupt) {
  struct Case {
    int port;
    uint8_t vector, other_vector, mask, eoi;
  };
  // Ports 1 and 3 share IRQ 4, ports 2 and 4 IRQ 3. A cleared mask bit lets an interrupt through:
  // 0xB8 without bit 4 is 0xA8, without bit 3 it is 0xB0. The last value is the specific
  // end-of-interrupt command, 0x60 plus the IRQ number.
  const Case cases[] = {
      {1, 0x0C, 0x0B, 0xA8, 0x64},
      {2, 0x0B, 0x0C, 0xB0, 0x63},
      {3, 0x0C, 0x0B, 0xA8, 0x64},
      {4, 0x0B, 0x0C, 0xB0, 0x63},
  };
  for (const Case& c : cases) {
    Rig rig;
    ASSERT_EQ(rig.Open(c.port, 9600, 0, 8, 1, 1), 1);
    EXPECT_EQ(rig.line.io_base, kBases[c.port - 1]);
    EXPECT_TRUE(rig.DriverOn(c.vector)) << "port " << c.port;
    EXPECT_FALSE(rig.DriverOn(c.other_vector)) << "port " << c.port;
    EXPECT_TRUE(rig.DriverOn(0x1C)) << "port " << c.port;
    EXPECT_EQ(rig.pc.ReadInterruptMask(), c.mask) << "port " << c.port;
    EXPECT_EQ(rig.pc.LastPicCommand(), c.eoi) << "port " << c.port;
    EXPECT_EQ(rig.line.options, kHandlersInstalled | kCtsFlowControl) << "port " << c.port;
    const platform::Uart8250 uart = rig.pc.UartState(c.port - 1);
    EXPECT_EQ(uart.Divisor(), 12) << "port " << c.port;
    EXPECT_EQ(uart.ModemControl(), 0x08) << "port " << c.port;
  }
}

TEST(SerialClose, PutsBackTheVectorTheTickVectorAndTheMask) {
  struct Case {
    int port;
    uint8_t vector;
  };
  const Case cases[] = {{1, 0x0C}, {2, 0x0B}, {3, 0x0C}, {4, 0x0B}};
  for (const Case& c : cases) {
    Rig rig;
    ASSERT_EQ(rig.Open(c.port), 1);
    SerialTxOn(rig.line, c.port);
    SerialRxOn(rig.line, c.port);
    // The line has one pair of rings whatever port is open, so Queue fills the right one although
    // it names port 1.
    rig.Queue(2);
    EXPECT_EQ(SerialClose(rig.line, c.port), 1);
    const InterruptHandler expected = c.vector == 0x0B ? rig.sentinels.irq3 : rig.sentinels.irq4;
    EXPECT_EQ(rig.pc.GetVector(c.vector), expected) << "port " << c.port;
    EXPECT_EQ(rig.pc.GetVector(0x1C), rig.sentinels.tick) << "port " << c.port;
    EXPECT_EQ(rig.pc.ReadInterruptMask(), 0xB8) << "port " << c.port;
    EXPECT_EQ(rig.Lines(), 0x00) << "port " << c.port;
    EXPECT_EQ(rig.Enabled(), 0x00) << "port " << c.port;
    EXPECT_EQ(rig.line.options, 0) << "port " << c.port;
    EXPECT_EQ(SerialTxEmpty(rig.line, c.port), 0) << "the rings are left as they are";
    // The ticks go to the handler that was there before; the lines stay down.
    rig.pc.Tick();
    EXPECT_EQ(rig.sentinels.tick_calls, 1);
    EXPECT_EQ(rig.Lines(), 0x00);
  }
}

TEST(SerialClose, WithoutAnOpenOnlySwitchesThePortOff) {
  Rig rig;
  // Both registers start non-zero, so the zeros below come from the close. Nothing was installed,
  // hence there is no saved vector or mask to put back and the sentinels must remain.
  rig.pc.WriteUart(0x3FC, 0x0F);
  rig.pc.WriteUart(0x3F9, 0x01);
  EXPECT_EQ(SerialClose(rig.line, 1), 1);
  EXPECT_EQ(rig.Lines(), 0x00);
  EXPECT_EQ(rig.Enabled(), 0x00);
  EXPECT_EQ(rig.pc.GetVector(0x0C), rig.sentinels.irq4);
  EXPECT_EQ(rig.pc.GetVector(0x1C), rig.sentinels.tick);
  EXPECT_EQ(rig.pc.ReadInterruptMask(), 0xB8);
}

TEST(SerialOpen, AgainWhileOpenReprogramsAndResetsButKeepsTheSavedHandlers) {
  Rig rig;
  rig.Running();
  rig.Queue(5);
  rig.Receive(4);
  // At this point the vectors hold the driver's own handlers. If a second open saved them as the
  // old ones, the close would put the driver back on its own vectors and leave IRQ 4 unmasked.
  ASSERT_EQ(rig.Open(1, 9600), 1);
  EXPECT_EQ(rig.Uart().Divisor(), 12);
  EXPECT_EQ(SerialRxCount(rig.line, 1), 0);
  EXPECT_EQ(SerialTxEmpty(rig.line, 1), 1);
  EXPECT_TRUE(rig.DriverOn(0x0C));
  SerialClose(rig.line, 1);
  EXPECT_EQ(rig.pc.GetVector(0x0C), rig.sentinels.irq4) << "not the driver's own handler";
  EXPECT_EQ(rig.pc.GetVector(0x1C), rig.sentinels.tick);
  EXPECT_EQ(rig.pc.ReadInterruptMask(), 0xB8);
}

// What a test does to the driver, one step at a time.
using Step = void (*)(Rig&);
void TxOn(Rig& rig) { SerialTxOn(rig.line, 1); }
void TxOff(Rig& rig) { SerialTxOff(rig.line, 1); }
void RxOn(Rig& rig) { SerialRxOn(rig.line, 1); }
void RxOff(Rig& rig) { SerialRxOff(rig.line, 1); }
void Tick(Rig& rig) { rig.pc.Tick(); }

TEST(SerialLineSwitches, SetTheirBitsAndOnlyTheInterruptEnableChangesOutlastATick) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
    uint8_t lines, enable;
    uint16_t tx_on;
  };
  // From open: modem control 0x08, interrupt enable 0x04.
  const Case cases[] = {
      {"transmitter on", {TxOn}, 0x0E, 0x06, 1},
      {"receiver on", {RxOn}, 0x0F, 0x05, 0},
      {"both", {TxOn, RxOn}, 0x0F, 0x07, 1},
      {"transmitter off", {TxOn, RxOn, TxOff}, 0x0D, 0x05, 0},
      {"receiver off", {TxOn, RxOn, RxOff}, 0x0C, 0x06, 1},
      {"receiver off, then a tick", {TxOn, RxOn, RxOff, Tick}, 0x0F, 0x06, 1},
      {"transmitter off, then a tick", {TxOn, RxOn, TxOff, Tick}, 0x0F, 0x05, 0},
      {"the first tick after the open alone", {Tick}, 0x0F, 0x04, 0},
  };
  for (const Case& c : cases) {
    Rig rig;
    ASSERT_EQ(rig.Open(), 1);
    EXPECT_EQ(rig.Lines(), 0x08) << "DTR and RTS low until the first tick";
    for (Step step : c.steps) step(rig);
    EXPECT_EQ(rig.Lines(), c.lines) << c.what;
    EXPECT_EQ(rig.Enabled(), c.enable) << c.what;
    EXPECT_EQ(rig.line.tx_on, c.tx_on) << c.what;
    // An interrupt still in service would hold back later ones of the same or lower priority, so
    // each must have been ended.
    EXPECT_EQ(rig.pc.InService(), 0) << c.what;
  }
}

TEST(SerialTick, ChainsToTheHandlerThatWasThereBefore) {
  Rig rig;
  ASSERT_EQ(rig.Open(), 1);
  rig.pc.Tick();
  rig.pc.Tick();
  EXPECT_EQ(rig.sentinels.tick_calls, 2);
}

TEST(SerialReceive, KeepsTheOrderAndGivesMinusOneOnlyWhenEmpty) {
  Rig rig;
  rig.Running();
  EXPECT_EQ(SerialGet(rig.line, 1), -1);
  EXPECT_EQ(SerialPeek(rig.line, 1), -1);
  // 0xFF has to come out as 255 and not be sign-extended to -1, which means an empty ring; 0x00 is
  // a plain byte as well.
  rig.pc.Receive(0, 0xFF);
  rig.pc.Receive(0, 0x00);
  rig.pc.Receive(0, 0xC0);
  EXPECT_EQ(SerialRxCount(rig.line, 1), 3);
  EXPECT_EQ(SerialPeek(rig.line, 1), 255);
  EXPECT_EQ(SerialPeek(rig.line, 1), 255);
  EXPECT_EQ(SerialRxCount(rig.line, 1), 3) << "peek takes nothing";
  EXPECT_EQ(SerialGet(rig.line, 1), 255);
  EXPECT_EQ(SerialGet(rig.line, 1), 0);
  EXPECT_EQ(SerialGet(rig.line, 1), 0xC0);
  EXPECT_EQ(SerialGet(rig.line, 1), -1);
  EXPECT_EQ(rig.pc.InService(), 0);
  EXPECT_EQ(rig.Uart().LineStatus() & 0x02, 0) << "no overrun: each byte was read at once";
}

TEST(SerialReceive, ReadCopiesWhatWaitsUpToTheCount) {
  struct Case {
    int waiting, count, copied, left;
  };
  const Case cases[] = {{0, 5, 0, 0}, {3, 5, 3, 0}, {10, 4, 4, 6}, {6, 6, 6, 0}, {2, 1, 1, 1}};
  for (const Case& c : cases) {
    Rig rig;
    rig.Running();
    rig.Receive(c.waiting, 0x30);
    // The buffer is zeroed and the received values start at 0x30, so one byte written too many
    // would show at buffer[c.copied].
    uint8_t buffer[16] = {};
    EXPECT_EQ(SerialRead(rig.line, 1, buffer, c.count), c.copied) << c.waiting << "/" << c.count;
    EXPECT_EQ(Bytes(buffer, buffer + c.copied), Sequence(c.copied, 0x30));
    EXPECT_EQ(buffer[c.copied], 0) << "nothing past the copied bytes";
    EXPECT_EQ(SerialRxCount(rig.line, 1), c.left);
  }
}

TEST(SerialReceive, LowersTheLinesAtTheNineHundredFortyFourthByteAndATickRaisesThemBelowEighty) {
  Rig rig;
  rig.Running();
  // At 944 waiting bytes there is still room for 79 more before the ring is full at 1023, for what
  // arrives after the lines go low.
  rig.Receive(943);
  EXPECT_EQ(SerialRxCount(rig.line, 1), 943);
  EXPECT_EQ(rig.Lines(), 0x0F) << "943 waiting: the lines stay up";
  rig.Receive(1, 943);
  EXPECT_EQ(SerialRxCount(rig.line, 1), 944);
  EXPECT_EQ(rig.Lines(), 0x08) << "944 waiting: DTR and RTS low, OUT2 on";
  rig.pc.Tick();
  EXPECT_EQ(rig.Lines(), 0x08);
  uint8_t sink[1024];
  // Leaves 944 - 864 = 80, exactly the limit at which a tick still keeps the lines low. Between 80
  // and 943 the lines stay as they were, so they do not flutter around one level.
  EXPECT_EQ(SerialRead(rig.line, 1, sink, 864), 864);
  rig.pc.Tick();
  EXPECT_EQ(rig.Lines(), 0x08) << "80 waiting is not below 80";
  // Bytes 0 to 863 are gone, so the next is number 864, whose value is 864 - 3 * 256 = 96.
  EXPECT_EQ(SerialGet(rig.line, 1), 864 & 0xFF);
  rig.pc.Tick();
  EXPECT_EQ(rig.Lines(), 0x0F) << "79 waiting: the tick raises the lines";
  EXPECT_EQ(rig.GetAll(), Sequence(79, 865));
}

TEST(SerialReceive, KeepsTenTwentyThreeAndDropsTheNextWithTheLinesLow) {
  Rig rig;
  rig.Running();
  // The indices run over 1024 places, but equal indices mean empty, so at most 1023 bytes can
  // wait.
  rig.Receive(1023, 0);
  EXPECT_EQ(SerialRxCount(rig.line, 1), 1023);
  // The lines have been low since the 944th byte; unless they are raised here, the 0x08 below
  // would not show that the dropped byte lowered them.
  rig.pc.WriteUart(0x3FC, 0x0F);  // lines up again, as if raised from outside
  rig.pc.Receive(0, 0xEE);
  EXPECT_EQ(SerialRxCount(rig.line, 1), 1023);
  EXPECT_EQ(rig.Lines(), 0x08) << "a dropped byte lowers the lines";
  EXPECT_EQ(rig.Uart().LineStatus() & 0x01, 0) << "the dropped byte was read from the UART";
  EXPECT_EQ(rig.GetAll(), Sequence(1023, 0)) << "0xEE is not among them";
}

TEST(SerialReceive, IndicesWrapFromTenTwentyThreeToZero) {
  Rig rig;
  rig.Running();
  uint8_t sink[1023];
  rig.Receive(1023);
  // Reading empties the ring without resetting it: head and tail both stand at 1023, the last
  // index, so the next byte makes the head wrap.
  ASSERT_EQ(SerialRead(rig.line, 1, sink, 1023), 1023);
  EXPECT_EQ(rig.line.rx_head.load(), 1023);
  rig.pc.Tick();  // the lines up again
  rig.pc.Receive(0, 0xA1);
  EXPECT_EQ(rig.line.rx_head.load(), 0);
  rig.pc.Receive(0, 0xA2);
  EXPECT_EQ(rig.line.rx_head.load(), 1);
  // Head 1 minus tail 1023 is -1022, which modulo 1024 is 2.
  EXPECT_EQ(SerialRxCount(rig.line, 1), 2);
  EXPECT_EQ(SerialGet(rig.line, 1), 0xA1);
  EXPECT_EQ(rig.line.rx_tail.load(), 0);
  EXPECT_EQ(SerialGet(rig.line, 1), 0xA2);
}

TEST(SerialReceive, ALineErrorDiscardsTheByte) {
  struct Case {
    const char* what;
    uint8_t errors;
  };
  const Case cases[] = {{"parity", 0x04}, {"framing", 0x08}, {"break", 0x10}};
  for (const Case& c : cases) {
    Rig rig;
    rig.Running();
    rig.pc.Receive(0, 0x41);
    rig.pc.Receive(0, 0x42, c.errors);  // the first is read at once, so no overrun either
    // A good byte after the bad one shows that the driver goes on receiving, and that the error
    // costs one byte and no more.
    rig.pc.Receive(0, 0x43);
    EXPECT_EQ(rig.GetAll(), (Bytes{0x41, 0x43})) << c.what;
    EXPECT_EQ(rig.pc.InService(), 0) << c.what;
  }
}

TEST(SerialReceive, FlushEmptiesTheRing) {
  Rig rig;
  rig.Running();
  rig.Receive(10);
  EXPECT_EQ(SerialRxFlush(rig.line, 1), 1);
  EXPECT_EQ(SerialRxCount(rig.line, 1), 0);
  // Flush sets both indices to 0 and does not just move the tail up to the head.
  EXPECT_EQ(rig.line.rx_head.load(), 0);
  EXPECT_EQ(rig.line.rx_tail.load(), 0);
  rig.Receive(1, 0x55);
  EXPECT_EQ(SerialGet(rig.line, 1), 0x55);
}

TEST(SerialTransmit, AByteQueuedIntoAnIdleTransmitterLeavesAtATickNotAtOnce) {
  Rig rig;
  rig.Running();
  ASSERT_EQ(SerialPut(rig.line, 1, 'A'), 1);
  // SerialPut only places the byte in the ring. With an idle transmitter no interrupt comes to
  // fetch it, so a tick has to load it.
  EXPECT_EQ(rig.Take(), -1);
  rig.pc.Tick();
  EXPECT_EQ(rig.Take(), 'A');
  EXPECT_EQ(rig.Take(), -1);
  EXPECT_EQ(SerialTxEmpty(rig.line, 1), 1);
}

TEST(SerialTransmit, AfterTheFirstByteEachTransmitterEmptyInterruptSendsTheNext) {
  Rig rig;
  rig.Running();
  const uint8_t text[] = {'K', 'I', 'S', 'S'};
  ASSERT_EQ(SerialWrite(rig.line, 1, text, 4), 4);
  // One tick is enough for four bytes: it loads 'K', and each byte the line takes brings the
  // interrupt that loads the next.
  rig.pc.Tick();
  EXPECT_EQ(rig.TakeAll(), (Bytes{'K', 'I', 'S', 'S'}));
  EXPECT_EQ(rig.pc.InService(), 0);
}

TEST(SerialTransmit, ATickNeverOverwritesAByteTheLineHasNotTaken) {
  Rig rig;
  rig.Running();
  rig.Queue(2, 'a');
  rig.pc.Tick();  // 'a' into the holding register
  rig.pc.Tick();  // the tail stood still, but the holding register is full
  rig.pc.Tick();
  // If a tick did not look at the holding register first, 'b' would replace 'a' there and the line
  // would never see 'a'.
  EXPECT_EQ(rig.TakeAll(), (Bytes{'a', 'b'}));
}

TEST(SerialTransmit, TheTickRestartsOnlyAfterTheTailStoodStillForAWholeTick) {
  Rig rig;
  rig.Running();
  rig.Queue(2, 'x');
  rig.pc.Tick();
  ASSERT_EQ(rig.TakeAll(), (Bytes{'x', 'y'}));  // 'y' left by interrupt, after the tick
  rig.Queue(1, 'z');
  // The last tick saw the tail at 1, after 'x'; the interrupt for 'y' moved it to 2. This tick
  // finds 2 where it remembered 1 and takes the transmitter for busy. The next finds 2 again and
  // restarts it with 'z'.
  rig.pc.Tick();
  EXPECT_EQ(rig.Take(), -1) << "the tail moved since the last tick: this one only notes it";
  rig.pc.Tick();
  EXPECT_EQ(rig.Take(), 'z');
}

TEST(SerialTransmit, TransmitterOffStopsTheTickRestart) {
  Rig rig;
  rig.Running();
  SerialTxOff(rig.line, 1);
  rig.Queue(1, 'z');
  rig.pc.Tick();
  // The second tick rules out that the first held back merely because it had the tail's position
  // to note.
  rig.pc.Tick();
  EXPECT_EQ(rig.Take(), -1);
}

TEST(SerialTransmit, CtsFlowControlWithCtsLowHoldsEverything) {
  Rig rig;
  rig.Running(1);
  rig.Queue(3, 'p');
  rig.pc.Tick();
  rig.pc.Tick();
  EXPECT_EQ(rig.Take(), -1) << "CTS low: the tick sends nothing";
  // 0x10 is the CTS bit of the modem status. SerialCts answers -1 for asserted and 0 for not.
  rig.pc.SetModemInputs(0, 0x10);
  EXPECT_EQ(SerialCts(rig.line, 1), -1);
  rig.pc.Tick();
  // CTS falls while 'p' is still in the holding register. That byte leaves anyway, but the
  // interrupt it causes finds CTS low and loads nothing, so raising CTS later needs a tick to
  // start 'q'.
  rig.pc.SetModemInputs(0, 0x00);
  EXPECT_EQ(SerialCts(rig.line, 1), 0);
  EXPECT_EQ(rig.Take(), 'p') << "sent while CTS was up";
  EXPECT_EQ(rig.Take(), -1) << "CTS low: the interrupt sends nothing";
  rig.pc.Tick();
  rig.pc.Tick();
  EXPECT_EQ(rig.Take(), -1);
  rig.pc.SetModemInputs(0, 0x10);
  rig.pc.Tick();
  EXPECT_EQ(rig.TakeAll(), (Bytes{'q', 'r'}));
}

TEST(SerialTransmit, WithoutTheCtsOptionCtsDoesNotMatter) {
  Rig rig;
  rig.Running(0);
  rig.Queue(2, 'p');
  // CTS was never raised here, the same start as in the test above, but the port was opened with
  // the option off.
  rig.pc.Tick();
  EXPECT_EQ(rig.TakeAll(), (Bytes{'p', 'q'}));
}

TEST(SerialTransmit, TheRingHoldsTwoHundredFiftyFive) {
  struct Case {
    const char* what;
    int queued_before, write_count, queued, room;
  };
  // A write takes what fits and returns that number: with 250 waiting, 10 more gives 255 - 250 =
  // 5. Room is a yes or no and not a count, hence 1 with 254 waiting.
  const Case cases[] = {
      {"300 into an empty ring", 0, 300, 255, 0},
      {"10 into a ring holding 250", 250, 10, 5, 0},
      {"4 into a ring holding 250", 250, 4, 4, 1},
      {"1 into a full ring", 255, 1, 0, 0},
      {"0 bytes", 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.Running();
    rig.Queue(c.queued_before);
    const Bytes expected = Sequence(c.queued_before + c.queued);
    std::vector<uint8_t> more;
    for (int i = 0; i < c.write_count; ++i)
      more.push_back(static_cast<uint8_t>(c.queued_before + i));
    EXPECT_EQ(SerialWrite(rig.line, 1, more.data(), c.write_count), c.queued) << c.what;
    EXPECT_EQ(SerialTxRoom(rig.line, 1), c.room) << c.what;
    rig.pc.Tick();
    EXPECT_EQ(rig.TakeAll(), expected) << c.what;
  }
}

TEST(SerialTransmit, PutIntoAFullRingReturnsZero) {
  Rig rig;
  rig.Running();
  rig.Queue(255);
  EXPECT_EQ(SerialTxRoom(rig.line, 1), 0);
  EXPECT_EQ(SerialTxEmpty(rig.line, 1), 0);
  // The refused byte must not move the head: one more step would bring it onto the tail, and the
  // full ring would read as empty.
  EXPECT_EQ(SerialPut(rig.line, 1, 0xEE), 0);
  rig.pc.Tick();
  EXPECT_EQ(rig.TakeAll(), Sequence(255));
  EXPECT_EQ(SerialTxEmpty(rig.line, 1), 1);
  EXPECT_EQ(SerialTxRoom(rig.line, 1), 1);
}

TEST(SerialTransmit, IndicesWrapFromTwoHundredFiftyFiveToZero) {
  Rig rig;
  rig.Running();
  rig.Queue(255);
  rig.pc.Tick();
  ASSERT_EQ(rig.TakeAll().size(), 255u);
  EXPECT_EQ(rig.line.tx_tail.load(), 255);
  ASSERT_EQ(SerialPut(rig.line, 1, 0x77), 1);
  // Head 0 with tail 255 is one byte waiting, so the ring must compare the indices for equality
  // and not by size.
  EXPECT_EQ(rig.line.tx_head.load(), 0);
  rig.pc.Tick();  // the tail moved since the last tick: no restart yet
  rig.pc.Tick();
  EXPECT_EQ(rig.Take(), 0x77);
  EXPECT_EQ(rig.line.tx_tail.load(), 0);
}

TEST(SerialTransmit, FlushDropsWhatWaits) {
  Rig rig;
  rig.Running();
  rig.Queue(9);
  EXPECT_EQ(SerialTxFlush(rig.line, 1), 1);
  EXPECT_EQ(SerialTxEmpty(rig.line, 1), 1);
  EXPECT_EQ(rig.line.tx_head.load(), 0);
  // No tick ran before the flush, so nothing had reached the holding register yet; two ticks give
  // a leftover byte every chance to appear.
  rig.pc.Tick();
  rig.pc.Tick();
  EXPECT_EQ(rig.Take(), -1);
}

}  // namespace
}  // namespace statmon
