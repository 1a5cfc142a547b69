/*
 * Tests the controller two ways. One uses the real driver table, with index 6 and the virtual
 * terminal. The other uses a scripted driver that can fail with a given text, or hold inside an
 * operation until the test releases it. Log lines are checked through the payment test context
 * each test creates.
 */
#include <gtest/gtest.h>

#include <future>
#include <latch>

#include "common/Errors.h"
#include "payment/controller/TTerminalController.h"
#include "payment/drivers/DriverTable.h"
#include "payment/tests/support/PaymentTestContext.h"

namespace {

using payment::IPosDevice;
using payment::TTerminalController;

// A driver whose next operation fails with a given text, or waits until the test lets it finish.
class TScriptedDevice final : public payment::TPosDevice {
public:
  std::string FailWith;
  // Started is counted down once an operation is inside the driver; Release then blocks it there
  // until the test counts it down.
  std::latch* Started = nullptr;
  std::latch* Release = nullptr;
  // Counts every Sale and Refund that reached the driver, whether it failed or not.
  int Operations = 0;

  void Sale(double) override { Run("sale"); }
  void Refund(double, const std::string& ARRN) override { Run("refund " + ARRN); }
  std::string GetSerialNum() override { return "SN-1"; }

private:
  void Run(const std::string& AWhat) {
    ++Operations;
    if (Started) Started->count_down();
    if (Release) Release->wait();
    // A failure leaves the previous Last values in place.
    if (!FailWith.empty()) throw common::EOperationError(FailWith);
    FLastRRN = "rrn " + AWhat;
    FLastAuthCode = "auth";
    FLastEPZ = "epz";
    FLastCardType = "card";
    FLastTerminalID = "tid";
    FLastMerchantID = "mid";
  }
};

struct TScriptedController {
  // Declared before Controller, so its nullptr is set before the factory runs and does not
  // overwrite the factory's pointer.
  TScriptedDevice* Device = nullptr;
  // The factory keeps a raw pointer to the driver that the controller will own, so the test can
  // script it.
  TTerminalController Controller{0, [this](int) {
                                   auto Made = std::make_unique<TScriptedDevice>();
                                   Device = Made.get();
                                   return std::unique_ptr<IPosDevice>(std::move(Made));
                                 }};
};

TEST(TerminalController, AnIndexOutsideTheTableLeavesItNotConnected) {
  paymenttest::TPaymentTestContext Context;
  {
    TTerminalController Controller(6, payment::CreateDriver);
    EXPECT_FALSE(Controller.Connected());
    std::string Message;
    EXPECT_FALSE(Controller.Sale(10, Message));
    EXPECT_EQ(Message, "Terminal not connected");
    EXPECT_FALSE(Controller.Refund(10, "1", Message));
    EXPECT_EQ(Message, "Terminal not connected");
  }
  // Exactly two lines are logged: the failed creation from the constructor and the disconnect from
  // the destructor, though nothing was connected.
  EXPECT_EQ(Context.Lines(), (std::vector<std::string>{"TTerminalController: Unknown index 6", "Термінал відключений"}));
}

TEST(TerminalController, TheVirtualTerminalPaysAndRefundsWithItsFixedValues) {
  paymenttest::TPaymentTestContext Context;
  TTerminalController Controller(payment::kVirtualTerminal, payment::CreateDriver);
  ASSERT_TRUE(Controller.Connected());
  EXPECT_EQ(Controller.Last().ActionType, "");
  EXPECT_EQ(Controller.LastSum(), 0);
  std::string Message;
  ASSERT_TRUE(Controller.Sale(12.5, Message)) << Message;
  EXPECT_EQ(Controller.LastSum(), 12.5);
  EXPECT_EQ(Controller.LastActionType(), "PAY");
  EXPECT_EQ(Controller.LastRRN(), "rrn_11111");
  // The RRN given to the refund does not change the virtual terminal's fixed RRN.
  ASSERT_TRUE(Controller.Refund(7, "ignored", Message)) << Message;
  const payment::TLastOperation Last = Controller.Last();
  EXPECT_EQ(Last.ActionType, "RETURN");
  EXPECT_EQ(Last.Sum, 7);
  EXPECT_EQ(Last.RRN, "rrn_11111");
  EXPECT_EQ(Last.Epz, "4578 XXXX XXXX 7478");
  EXPECT_EQ(Last.MerchantID, "45FA478");
  EXPECT_EQ(Controller.GetSerialNum(), "123456789");
  EXPECT_TRUE(Context.Logged("Термінал підключений"));
  EXPECT_TRUE(Context.Logged("PerformTerminalOperation: PAY, 12.50"));
  EXPECT_TRUE(Context.Logged("PerformTerminalOperation: RETURN, 7.00"));
}

TEST(TerminalController, AFailedOperationKeepsTheLastSuccessfulOneAndGivesTheDriversText) {
  paymenttest::TPaymentTestContext Context;
  TScriptedController Scripted;
  TTerminalController& Controller = Scripted.Controller;
  std::string Message;
  ASSERT_TRUE(Controller.Sale(20, Message));
  Scripted.Device->FailWith = "Error Pay(Refund): Операцію відхилено";
  EXPECT_FALSE(Controller.Refund(5, "42", Message));
  EXPECT_EQ(Message, "Error Pay(Refund): Операцію відхилено");
  EXPECT_TRUE(Context.Logged("PerformTerminalOperation: Error Pay(Refund): Операцію відхилено"));
  const payment::TLastOperation Last = Controller.Last();
  EXPECT_EQ(Last.RRN, "rrn sale");
  EXPECT_EQ(Last.Sum, 20);
  EXPECT_EQ(Last.ActionType, "PAY");
  Scripted.Device->FailWith.clear();
  ASSERT_TRUE(Controller.Refund(5, "42", Message));
  EXPECT_EQ(Controller.LastRRN(), "rrn refund 42");  // the RRN reaches the driver as given
}

TEST(TerminalController, ASecondOperationWhileTheTerminalWorksIsRefusedNotQueued) {
  paymenttest::TPaymentTestContext Context;
  TScriptedController Scripted;
  std::latch Started(1), Release(1);
  Scripted.Device->Started = &Started;
  Scripted.Device->Release = &Release;
  auto First = std::async(std::launch::async, [&] {
    std::string Message;
    return Scripted.Controller.Sale(30, Message);
  });
  // From here on, the first sale holds the operation lock inside the driver.
  Started.wait();
  std::string Message;
  EXPECT_FALSE(Scripted.Controller.Refund(30, "", Message));
  EXPECT_EQ(Message, "Термінал виконує попередню команду.");
  // GetSerialNum is refused too, but it raises rather than returning false.
  EXPECT_THROW(Scripted.Controller.GetSerialNum(), common::EOperationError);
  Release.count_down();
  EXPECT_TRUE(First.get());
  // Only the first sale reached the driver; the refused refund never did.
  EXPECT_EQ(Scripted.Device->Operations, 1);
  EXPECT_EQ(Scripted.Controller.LastSum(), 30);
}

}  // namespace
