// The two Norvel NT250 drivers through Tolvane's real HTTP API on the instance's port: the session
// connects the chosen driver to the simulated Norvel terminal on a pty (COM3), and payment
// requests go to the terminal and back.
#include <gtest/gtest.h>
#include <httplib.h>

#include <string>

#include "payment/drivers/DriverTable.h"
#include "payment/session/TPaymentSession.h"
#include "payment/tests/support/PaymentTestContext.h"
#include "tests/support/TestSupport.h"
#include "tools/norvel-sim/NorvelScript.h"
#include "tools/norvel-sim/NorvelSimulator.h"

namespace {

using payment::TConnectOutcome;

// The last instance, as the other session tests use (they take turns on its port).
constexpr int kInstance = 9;

// Parameterised by terminal index. A fresh data folder, port folder, simulator and session are
// built for each run.
class NorvelSession : public testing::TestWithParam<int> {
protected:
  NorvelSession() {
    // The library is registered into the temporary data folder only. A failing registration is
    // reported, but the test continues.
    testsupport::TChildProcess RegComp(REGCOMP_PATH, {TERMBRIDGE_PATH}, {"XDG_DATA_HOME=" + FData.Path().string()});
    EXPECT_EQ(RegComp.Wait(), 0) << RegComp.StdErr();
    // Matches the guid %7BA%7D that Pay sends, once URL-decoded.
    FContext.Settings().SetAppId("{A}");
  }

  // Status and body of a payment request.
  std::pair<int, std::string> Pay(const std::string& ASum, const std::string& AAction) {
    httplib::Client Client("127.0.0.1", payment::kBaseApiPort + kInstance);
    Client.set_read_timeout(30, 0);
    const auto Answer = Client.Post("/api/v1/pay?guid=%7BA%7D&sum=" + ASum + "&action_type=" + AAction);
    // Returns status 0 and the client's error text when no answer arrives within the thirty-second
    // read timeout.
    if (!Answer) return {0, "no answer: " + httplib::to_string(Answer.error())};
    return {Answer->status, Answer->body};
  }

  paymenttest::TPaymentTestContext FContext{kInstance};
  testsupport::TTempDir FData;
  testsupport::TScopedVariable FDataHome{"XDG_DATA_HOME", FData.Path().string()};
  testsupport::TTempDir FPorts;
  testsupport::TScopedVariable FPortDir{"SERIAL_PORT_DIR", FPorts.Path().string()};
  // The simulator is given its link path under FPorts, so it must be declared after FPorts.
  // ComPort 2 in the test opens this COM3.
  norvelsim::TNorvelSimulator FTerminal{{.FLink = FPorts.Path() / "COM3"}};
  // Declared last, so it is destroyed first and the driver lets go of the pty before the simulator
  // stops.
  payment::TPaymentSession FSession{FContext.Settings(), payment::CreateDriver};
};

TEST_P(NorvelSession, PaymentsAreApprovedOrDeclinedByTheTerminalAndAnUnpluggedOneFails) {
  const auto Connected = FSession.Connect(
      {.Terminal = GetParam(), .Type = payment::kTypeSerial, .ComPort = 2, .Speed = 9, .Ip = "", .EthPort = "", .Delay = 0});
  ASSERT_EQ(Connected.Outcome, TConnectOutcome::coConnected) << Connected.Message;

  // Only the kBankLibTerminal driver fills epz, card_type, terminal_id and merchant_id. The other
  // returns them empty but keeps rrn and auth_code.
  const bool Bank = GetParam() == payment::kBankLibTerminal;
  EXPECT_EQ(Pay("12.50", "PAY"),
            std::pair(200, std::string(R"({"rrn":"123456789012","auth_code":"A1B2C3",)") +
                               (Bank ? R"("epz":"4111********1111","card_type":"VISA","terminal_id":"SIM00001",)"
                                       R"("merchant_id":"000000000000001",)"
                                     : R"("epz":"","card_type":"","terminal_id":"","merchant_id":"",)") +
                               R"("sum":12.5,"action_type":"PAY"})"));

  // The script's decline code is 51, yet the check below expects code 4 in the body for both
  // drivers.
  FTerminal.Script().Once(norvelsim::ParseExchange("decline=51:Недостатньо коштів"));
  const auto [Status, Body] = Pay("3", "RETURN");
  const std::string Declined = Bank ? "Помилка: Операція відмінена. Код помилки: 4" : "Операція відмінена. Код помилки: 4";
  EXPECT_NE(Body.find(Declined), std::string::npos) << Status << " " << Body;

  // A delay followed by a hangup makes the terminal drop the line mid-request. The two drivers
  // report this with different texts and codes.
  FTerminal.Script().Once(norvelsim::ParseExchange("delay=200,hangup"));
  const auto [UnpluggedStatus, Unplugged] = Pay("4", "PAY");
  const std::string Failure =
      Bank ? "Помилка: Terminal connection error Код помилки: 3" : "Device was disconnected Код помилки: 1";
  EXPECT_NE(Unplugged.find(Failure), std::string::npos) << UnpluggedStatus << " " << Unplugged;
  // No rrn in the body shows that no approval was reported for the dropped request.
  EXPECT_EQ(Unplugged.find("rrn"), std::string::npos) << Unplugged;
}

INSTANTIATE_TEST_SUITE_P(Drivers, NorvelSession, testing::Values(payment::kSignLibTerminal, payment::kBankLibTerminal),
                         [](const auto& AInfo) { return AInfo.param == payment::kBankLibTerminal ? "BankLib" : "SignLib"; });

}  // namespace
