#include "platform/pc_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

constexpr uint16_t kCom1 = 0x3F8;
constexpr uint16_t kCom2 = 0x2F8;
constexpr uint16_t kCom3 = 0x3E8;

// Handlers that note each call in a shared log; a handler serves one cause of its UART the
// way a driver would and sends its end of interrupt unless told not to.
struct Bench {
  struct Handler {
    Bench* bench;
    const char* name;
    uint16_t base;
    uint8_t eoi;
    bool send_eoi = true;
    // Runs inside the handler, after the cause is served.
    void (*extra)(Bench&) = nullptr;
  };

  static void Serve(void* context) {
    Handler& h = *static_cast<Handler*>(context);
    Bench& b = *h.bench;
    ++b.depth;
    if (b.depth > b.deepest) b.deepest = b.depth;
    const uint8_t id = b.pc.ReadUart(h.base + uart::kInterruptId);
    b.log += std::string(h.name) + ":" + std::to_string(id) + " ";
    if (id == uart::kCauseReceivedData) b.pc.ReadUart(h.base + uart::kData);
    if (h.extra != nullptr) h.extra(b);
    if (h.send_eoi) b.pc.SendEndOfInterrupt(h.eoi);
    --b.depth;
  }
  static void CountTick(void* context) { static_cast<Bench*>(context)->log += "tick "; }

  void Install(uint8_t vector, Handler& h) { pc.SetVector(vector, {Serve, &h}); }
  // Received-data interrupts on and OUT2 up at base; its IRQ unmasked.
  void OpenReceiver(uint16_t base, int irq) {
    pc.WriteUart(base + uart::kInterruptEnable, uart::kEnableReceivedData);
    pc.WriteUart(base + uart::kModemControl, uart::kOut2 | uart::kDtr | uart::kRts);
    pc.WriteInterruptMask(static_cast<uint8_t>(pc.ReadInterruptMask() & ~(1u << irq)));
  }

  PcModel pc;
  std::string log;
  int depth = 0;
  int deepest = 0;
  int sent = 0;
};

TEST(PcModel, StartsAsAPcLeftByTheBios) {
  PcModel pc;
  EXPECT_EQ(pc.ReadInterruptMask(), 0xB8);
  EXPECT_NE(pc.GetVector(kTimerTickVector).routine, nullptr);
  EXPECT_EQ(pc.GetVector(0x0C).routine, nullptr);
  EXPECT_EQ(pc.GetVector(0x0B).routine, nullptr);
  pc.Tick();  // the default tick handler does nothing
  EXPECT_EQ(pc.ReadUart(0x300), 0xFF) << "no device at 0x300";
  EXPECT_EQ(pc.ReadUart(kCom1 + uart::kLineStatus), 0x60);
  EXPECT_EQ(pc.InService(), 0);
}

TEST(PcModel, DeliversUnmaskedRequestsAndHoldsInServiceUntilEndOfInterrupt) {
  Bench b;
  Bench::Handler com1{&b, "com1", kCom1, 0x64};
  b.Install(0x0C, com1);

  // Masked: the request waits; unmasking lets it through.
  b.pc.WriteUart(kCom1 + uart::kInterruptEnable, uart::kEnableReceivedData);
  b.pc.WriteUart(kCom1 + uart::kModemControl, uart::kOut2);
  b.pc.Receive(0, 0x41);
  EXPECT_EQ(b.log, "");
  b.pc.WriteInterruptMask(0xA8);
  EXPECT_EQ(b.log, "com1:4 ");

  // Without its end of interrupt, IRQ 4 stays in service and the next byte waits.
  com1.send_eoi = false;
  b.log.clear();
  b.pc.Receive(0, 0x42);
  EXPECT_EQ(b.log, "com1:4 ");
  EXPECT_EQ(b.pc.InService(), 0x10);
  b.pc.Receive(0, 0x43);
  EXPECT_EQ(b.log, "com1:4 ");
  // A specific end of interrupt for another level changes nothing; the right one does.
  b.pc.SendEndOfInterrupt(0x63);
  EXPECT_EQ(b.log, "com1:4 ");
  com1.send_eoi = true;
  b.pc.SendEndOfInterrupt(0x64);
  EXPECT_EQ(b.log, "com1:4 com1:4 ");
  EXPECT_EQ(b.pc.InService(), 0);

  // The non-specific end of interrupt ends the one in service too.
  com1.send_eoi = false;
  b.log.clear();
  b.pc.Receive(0, 0x44);
  EXPECT_EQ(b.pc.InService(), 0x10);
  b.pc.SendEndOfInterrupt(0x20);
  EXPECT_EQ(b.pc.InService(), 0);
  EXPECT_EQ(b.pc.LastPicCommand(), 0x20);
}

TEST(PcModel, OutTwoGatesTheSharedIrqLine) {
  Bench b;
  Bench::Handler irq4{&b, "irq4", kCom3, 0x64};
  b.Install(0x0C, irq4);
  b.OpenReceiver(kCom3, 4);
  b.pc.WriteUart(kCom3 + uart::kModemControl, uart::kDtr | uart::kRts);  // OUT2 low
  b.pc.Receive(2, 0x41);
  EXPECT_EQ(b.log, "");
  b.pc.WriteUart(kCom3 + uart::kModemControl, uart::kOut2);
  EXPECT_EQ(b.log, "irq4:4 ");
  // COM1 on the same line, OUT2 low: its byte raises nothing.
  b.log.clear();
  b.pc.WriteUart(kCom1 + uart::kInterruptEnable, uart::kEnableReceivedData);
  b.pc.Receive(0, 0x42);
  EXPECT_EQ(b.log, "");
}

TEST(PcModel, IrqThreeGoesBeforeIrqFourAndALowerOneWaitsForTheHigher) {
  Bench b;
  Bench::Handler com1{&b, "com1", kCom1, 0x64};
  Bench::Handler com2{&b, "com2", kCom2, 0x63};
  b.Install(0x0C, com1);
  b.Install(0x0B, com2);
  b.OpenReceiver(kCom1, 4);
  b.OpenReceiver(kCom2, 3);
  b.pc.HoldInterrupts();
  b.pc.Receive(0, 1);
  b.pc.Receive(1, 2);
  EXPECT_EQ(b.log, "") << "interrupts are held off";
  com2.send_eoi = false;
  b.pc.RestoreInterrupts();
  EXPECT_EQ(b.log, "com2:4 ") << "IRQ 4 waits while IRQ 3 is in service";
  b.pc.SendEndOfInterrupt(0x63);
  EXPECT_EQ(b.log, "com2:4 com1:4 ");
}

TEST(PcModel, HoldingOffDelaysTicksAndInterruptsToTheOutermostRestore) {
  Bench b;
  Bench::Handler com1{&b, "com1", kCom1, 0x64};
  b.Install(0x0C, com1);
  b.pc.SetVector(kTimerTickVector, {Bench::CountTick, &b});
  b.OpenReceiver(kCom1, 4);
  b.pc.HoldInterrupts();
  b.pc.HoldInterrupts();
  b.pc.Tick();
  b.pc.Receive(0, 1);
  b.pc.RestoreInterrupts();
  EXPECT_EQ(b.log, "");
  b.pc.RestoreInterrupts();
  EXPECT_EQ(b.log, "tick com1:4 ");
}

TEST(PcModel, AHandlerIsNotReenteredByWhatItRaises) {
  Bench b;
  // The transmitter-empty handler writes the holding register, and the line takes the byte
  // at once, raising the cause again from inside the handler.
  Bench::Handler com1{&b, "com1", kCom1, 0x64};
  com1.extra = [](Bench& bench) {
    if (bench.sent == 3) return;
    ++bench.sent;
    bench.pc.WriteUart(kCom1 + uart::kData, static_cast<uint8_t>(bench.sent));
    EXPECT_EQ(bench.pc.TakeTransmitted(0), bench.sent);
  };
  b.Install(0x0C, com1);
  b.pc.WriteUart(kCom1 + uart::kModemControl, uart::kOut2);
  b.pc.WriteInterruptMask(0xA8);
  b.pc.WriteUart(kCom1 + uart::kInterruptEnable, uart::kEnableTransmitterEmpty);
  EXPECT_EQ(b.log, "com1:2 com1:2 com1:2 com1:2 ");
  EXPECT_EQ(b.deepest, 1);
}

// A listener that keeps every report.
struct Reports : UartListener {
  void UartChanged(int index, unsigned changes) override {
    seen.push_back(std::to_string(index) + ":" + std::to_string(changes));
  }
  std::vector<std::string> seen;
};

TEST(PcModel, TellsTheListenerWhatChanged) {
  PcModel pc;
  Reports reports;
  pc.SetListener(&reports);
  const uint16_t com2 = kCom2;
  pc.WriteUart(com2 + uart::kModemControl, 0x0B);  // 1: modem control
  pc.WriteUart(com2 + uart::kModemControl, 0x0B);  // the same again: nothing
  pc.WriteUart(com2 + uart::kLineControl, 0x80);
  pc.WriteUart(com2 + uart::kData, 12);
  pc.WriteUart(com2 + uart::kInterruptEnable, 0);
  pc.WriteUart(com2 + uart::kLineControl, 0x03);  // 2: the latch closes on a new divisor
  pc.WriteUart(com2 + uart::kLineControl, 0x80);
  pc.WriteUart(com2 + uart::kLineControl, 0x03);  // the same divisor: nothing
  pc.WriteUart(com2 + uart::kData, 0x41);         // 4: the holding register took a byte
  pc.Receive(1, 0x42);
  pc.ReadUart(com2 + uart::kData);  // 8: the receive buffer was read
  pc.ReadUart(com2 + uart::kData);  // already empty: nothing
  EXPECT_EQ(reports.seen, (std::vector<std::string>{"1:1", "1:2", "1:4", "1:8"}));
  EXPECT_EQ(pc.UartState(1).Divisor(), 12);
}

TEST(PcModel, FeedsOnlyWhatTheReceiverCanTakeWithoutLoss) {
  const uint8_t bytes[] = {1, 2, 3, 4};
  struct Case {
    const char* what;
    uint8_t modem_control;
    bool read_by_handler;  // received-data interrupt on, handler installed
    size_t taken;
  };
  const Case cases[] = {
      {"DTR and RTS low", uart::kOut2, true, 0},
      {"RTS only", uart::kOut2 | uart::kRts, true, 0},
      {"DTR only", uart::kOut2 | uart::kDtr, true, 0},
      {"lines up, nobody reads: one byte waits in the buffer", 0x0B, false, 1},
      {"lines up, the handler reads each byte", 0x0B, true, 4},
  };
  for (const Case& c : cases) {
    Bench b;
    Bench::Handler com1{&b, "com1", kCom1, 0x64};
    b.Install(0x0C, com1);
    if (c.read_by_handler) b.OpenReceiver(kCom1, 4);
    b.pc.WriteUart(kCom1 + uart::kModemControl, c.modem_control);
    EXPECT_EQ(b.pc.Feed(0, bytes, sizeof bytes), c.taken) << c.what;
    EXPECT_EQ(b.pc.UartState(0).LineStatus() & uart::kOverrun, 0) << c.what;
  }
}

}  // namespace
}  // namespace platform
