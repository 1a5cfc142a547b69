/*
 * Tests the virtual terminal and the driver table. The virtual driver is measured on the test
 * context's clock, which shows its two-second wait at creation and on each operation, and its
 * fixed answer values are compared. The table test points both XDG data folders at an empty
 * directory so that no COM object is registered, and checks which indexes are refused and why.
 */
#include <gtest/gtest.h>

#include "payment/drivers/DriverTable.h"
#include "payment/drivers/TTerminal_VirtualTest.h"
#include "payment/tests/support/PaymentTestContext.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace std::chrono;

// Durations are read from the test context's clock, so each wait the driver makes shows up there
// exactly.
TEST(VirtualTestTerminal, IdentifiesItselfAndApprovesEveryOperationAfterTwoSeconds) {
  paymenttest::TPaymentTestContext Context;
  const auto Start = Context.Clock().SystemNow();
  payment::TTerminal_VirtualTest Terminal;
  EXPECT_EQ(Context.Clock().SystemNow() - Start, seconds(2));  // the identification at creation
  EXPECT_EQ(Terminal.LastRRN(), "");
  EXPECT_EQ(Terminal.LastEPZ(), "");

  // A sale and a refund give the same fixed values, so one loop checks both and SCOPED_TRACE names
  // the failing kind.
  for (const bool IsRefund : {false, true}) {
    SCOPED_TRACE(IsRefund);
    const auto Before = Context.Clock().SystemNow();
    if (IsRefund)
      Terminal.Refund(3.5, "some rrn");
    else
      Terminal.Sale(12.5);
    // Each operation waits two seconds of its own, like the identification at creation.
    EXPECT_EQ(Context.Clock().SystemNow() - Before, seconds(2));
    EXPECT_EQ(Terminal.LastRRN(), "rrn_11111");
    EXPECT_EQ(Terminal.LastAuthCode(), "987654321");
    EXPECT_EQ(Terminal.LastEPZ(), "4578 XXXX XXXX 7478");
    EXPECT_EQ(Terminal.LastCardType(), "VISA");
    EXPECT_EQ(Terminal.LastTerminalID(), "1122334455");
    EXPECT_EQ(Terminal.LastMerchantID(), "45FA478");
  }
  EXPECT_EQ(Terminal.GetSerialNum(), "123456789");
  EXPECT_TRUE(Context.Logged("Sale: 12.50"));
  EXPECT_TRUE(Context.Logged("Refund: 3.50"));
}

TEST(DriverTable, IndexesOutsideTheTableAndUnregisteredLibrariesAreRefusedWithTheirReason) {
  paymenttest::TPaymentTestContext Context;
  testsupport::TTempDir EmptyRegistry;
  // With both the user and the machine data folders empty, no library registration is found.
  testsupport::TScopedVariable Data("XDG_DATA_HOME", EmptyRegistry.Path().string());
  testsupport::TScopedVariable MachineData("XDG_DATA_DIRS", EmptyRegistry.Path().string());
  // Indexes 6 and -1 are outside the table; indexes 1, 2 and 5 name drivers whose COM objects must
  // be registered, so each fails with that object's name.
  for (const auto& [Index, Text] : {std::pair{6, "Unknown index 6"}, {-1, "Unknown index -1"},
                                    {1, "COM об'єкт TermBridge.SignLib не зареєстрований!"},
                                    {2, "COM об'єкт TermBridge.BankLib не зареєстрований!"},
                                    {5, "COM об'єкт KalmexAx.TerminalControl не зареєстрований!"}}) {
    try {
      payment::CreateDriver(Index);
      // Reached only when CreateDriver did not throw.
      ADD_FAILURE() << Index;
    } catch (const std::exception& E) {
      EXPECT_EQ(std::string(E.what()), Text);
    }
  }
  // The virtual terminal needs no registration, so it is still created with the empty registry.
  EXPECT_NE(payment::CreateDriver(payment::kVirtualTerminal), nullptr);
}

}  // namespace
