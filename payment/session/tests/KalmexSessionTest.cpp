// The two Kalmex drivers over vendor libraries through Tolvane's real HTTP API on the instance's
// port: the session connects the chosen driver to paylink's terminal simulator on a pty (COM3),
// and a payment request goes to the terminal and back.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <string>

#include "paylink.h"
#include "paylink/tests/TerminalSimulator.h"
#include "payment/drivers/DriverTable.h"
#include "payment/session/TPaymentSession.h"
#include "payment/tests/support/PacedClock.h"
#include "payment/tests/support/PaymentTestContext.h"
#include "tests/support/TestSupport.h"

namespace {

using payment::TConnectOutcome;

// The last instance, as the other session tests use (they take turns on its port).
constexpr int kInstance = 9;

// Reinterprets a signed response constant as the unsigned code used in the simulator's expected
// replies; the bits are unchanged.
std::uint32_t Code(std::int32_t AResp) { return static_cast<std::uint32_t>(AResp); }

// Parameterised by terminal index. Each run builds a fresh data folder, port folder, simulator and
// session through the member initialisers, in declaration order.
class KalmexSession : public testing::TestWithParam<int> {
protected:
  KalmexSession() {
    // Passing XDG_DATA_HOME to the child confines the registration to the temporary data folder. A
    // non-zero exit is reported with the tool's stderr, but the test goes on.
    testsupport::TChildProcess RegComp(REGCOMP_PATH, {KALMEXAX_PATH}, {"XDG_DATA_HOME=" + FData.Path().string()});
    EXPECT_EQ(RegComp.Wait(), 0) << RegComp.StdErr();
    // The session opens COM3 under SERIAL_PORT_DIR, and the symlink points that name at the
    // simulator's pty. ComPort 2 in the test selects it (port number minus one).
    std::filesystem::create_symlink(FTerminal.Address(), FPorts.Path() / "COM3");
    // The payment requests send guid %7BA%7D, the URL-encoded form of this identifier.
    FContext.Settings().SetAppId("{A}");
  }

  // Status and body of a payment request.
  std::pair<int, std::string> Pay(const std::string& ASum, const std::string& AAction) {
    httplib::Client Client("127.0.0.1", payment::kBaseApiPort + kInstance);
    Client.set_read_timeout(30, 0);
    const auto Answer = Client.Post("/api/v1/pay?guid=%7BA%7D&sum=" + ASum + "&action_type=" + AAction);
    // A missing answer, a timeout included, returns status 0 with the client's error text, so the
    // failed comparison prints why.
    if (!Answer) return {0, "no answer: " + httplib::to_string(Answer.error())};
    return {Answer->status, Answer->body};
  }

  // Members are built top to bottom and destroyed in reverse, so the session disconnects before
  // the simulator and the folders go away.
  paymenttest::TPaymentTestContext FContext{kInstance};
  paymenttest::TPacedContext FPaced{FContext};
  testsupport::TTempDir FData;
  // Must follow FData, whose path it reads while being initialised; FPortDir likewise follows
  // FPorts.
  testsupport::TScopedVariable FDataHome{"XDG_DATA_HOME", FData.Path().string()};
  testsupport::TTempDir FPorts;
  testsupport::TScopedVariable FPortDir{"SERIAL_PORT_DIR", FPorts.Path().string()};
  TTerminalSimulator FTerminal{TTerminalSimulator::TChannel::chSerial};
  payment::TPaymentSession FSession{FContext.Settings(), payment::CreateDriver};
};

TEST_P(KalmexSession, APaymentRequestIsApprovedOrDeclinedByTheTerminal) {
  // Queued before Connect, so a reply is ready for whatever the driver sends while connecting.
  FTerminal.Expect({TReply::reAck, {{Code(RESP_CONFIRM), {{"pos_serial", "KX0000421337"}}}}});
  const auto Connected = FSession.Connect(
      {.Terminal = GetParam(), .Type = payment::kTypeSerial, .ComPort = 2, .Speed = 9, .Ip = "", .EthPort = "", .Delay = 0});
  ASSERT_EQ(Connected.Outcome, TConnectOutcome::coConnected) << Connected.Message;

  FTerminal.Expect({TReply::reAck,
                    {{Code(RESP_CONFIRM),
                      {{"rrn", "412345678901"}, {"approval", "A1B2C3"}, {"card_pan", "5168********1234"},
                       {"card_type", "\xcc\xc0\xc5\xd1\xd2\xd0\xce"}, {"terminal_id", "T0001"}, {"merchant_id", "M77"}}}}});
  // The approval and card_pan reply fields come back as auth_code and epz, and the sum is echoed
  // as a number.
  EXPECT_EQ(Pay("12.50", "PAY"),
            std::pair(200, std::string(R"({"rrn":"412345678901","auth_code":"A1B2C3","epz":"5168********1234",)"
                                       R"("card_type":"МАЕСТРО","terminal_id":"T0001","merchant_id":"M77",)"
                                       R"("sum":12.5,"action_type":"PAY"})")));
  // Commands().back() is the last command the simulator received. Sum 12.50 reaches the terminal
  // as amount 1250, in hundredths, with currency 980.
  EXPECT_EQ(FTerminal.Commands().back().FFields, (std::vector<paylink::TField>{{"amount", "1250"}, {"currency", "980"}}));

  FTerminal.Expect({TReply::reAck, {{Code(RESP_DECLINE)}}});
  const auto [Status, Body] = Pay("3", "RETURN");
  // The decline text differs by driver. Only a substring is checked, since the body carries more
  // around it.
  const std::string Declined = GetParam() == payment::kPaylinkTerminal
                                   ? "Операція відхилена терміналом або процессінговим центром."
                                   : "Помилка: Помилка: Виникла помилка. Код відповіді: 4";
  EXPECT_NE(Body.find(Declined), std::string::npos) << Status << " " << Body;
  // A RETURN request reaches the terminal as ACTION_RETURN.
  EXPECT_EQ(static_cast<std::int32_t>(FTerminal.Commands().back().FAction), ACTION_RETURN);
}

// Runs the test once per driver, naming each run after its terminal constant.
INSTANTIATE_TEST_SUITE_P(Drivers, KalmexSession, testing::Values(payment::kPaylinkTerminal, payment::kActiveXTerminal),
                         [](const auto& AInfo) { return AInfo.param == payment::kPaylinkTerminal ? "Paylink" : "ActiveX"; });

}  // namespace
