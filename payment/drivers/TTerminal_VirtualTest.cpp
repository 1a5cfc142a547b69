/*
 * The test terminal, implemented without hardware. Every call first sleeps through Wait, which is
 * four 500 ms steps on the process clock. Sale and Refund then store one fixed set of result
 * values through SetFixedResult, whatever the amount or RRN. GetSerialNum waits in the same way
 * and returns a constant. The constructor calls it once and then clears the card, terminal and
 * merchant values.
 */
#include "payment/drivers/TTerminal_VirtualTest.h"

#include "common/Numbers.h"
#include "common/ProcessContext.h"
#include "payment/context/Context.h"

namespace payment {

TTerminal_VirtualTest::TTerminal_VirtualTest() {
  GetSerialNum();
  FLastEPZ.clear();
  FLastCardType.clear();
  FLastTerminalID.clear();
  FLastMerchantID.clear();
}

void TTerminal_VirtualTest::Wait() {
  FIsWaitResponse = true;
  for (int Step = 0; Step < 4; ++Step) common::Process().Clock().Sleep(std::chrono::milliseconds(500));
  FIsWaitResponse = false;
}

void TTerminal_VirtualTest::SetFixedResult() {
  FLastRRN = "rrn_11111";
  FLastAuthCode = "987654321";
  FLastEPZ = "4578 XXXX XXXX 7478";
  FLastCardType = "VISA";
  FLastTerminalID = "1122334455";
  FLastMerchantID = "45FA478";
}

std::string TTerminal_VirtualTest::GetSerialNum() {
  Wait();
  return "123456789";
}

void TTerminal_VirtualTest::Sale(double ASumma) {
  Log("Sale: " + common::FormatFixed2(ASumma));
  Wait();
  SetFixedResult();
}

void TTerminal_VirtualTest::Refund(double ASumma, const std::string& /*ARRN: the test terminal refunds any payment*/) {
  Log("Refund: " + common::FormatFixed2(ASumma));
  Wait();
  SetFixedResult();
}

}  // namespace payment
