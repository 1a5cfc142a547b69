// The ActiveX Kalmex driver over the real KalmexAx component, registered with the real regcomp,
// against paylink's terminal simulator over a pty and over loopback TCP.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "paylink.h"
#include "paylink/tests/TerminalSimulator.h"
#include "payment/drivers/DriverTable.h"
#include "payment/drivers/TTerminal_KalmexActive.h"
#include "payment/settings/TSettings.h"
#include "payment/tests/support/PacedClock.h"
#include "payment/tests/support/PaymentTestContext.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace std::chrono_literals;
using paylink::TField;
using payment::TTerminal_KalmexActive;
using TChannel = TTerminalSimulator::TChannel;

// The serial number the simulator reports in every identification answer; GetSerialNum must return
// it unchanged.
constexpr const char* kSerial = "KX0000421337";

// The simulator takes answer codes as unsigned values, so each signed RESP_ constant is converted
// before it goes into a script.
std::uint32_t Code(std::int32_t AResp) { return static_cast<std::uint32_t>(AResp); }

// A script that acknowledges the command (reAck) and then sends each of AParts in order.
TCommandScript Answers(std::vector<TAnswerPart> AParts) { return TCommandScript(TReply::reAck, std::move(AParts)); }

TCommandScript Identification() { return Answers({{Code(RESP_CONFIRM), {{"pos_serial", kSerial}}}}); }

// A confirmation carrying the six fields the driver copies into its Last values; each of them is
// checked after every sale and refund.
TAnswerPart Approval() {
  return {Code(RESP_CONFIRM),
          {{"rrn", "412345678901"}, {"approval", "A1B2C3"}, {"card_pan", "5168********1234"},
           {"card_type", "\xcc\xc0\xc5\xd1\xd2\xd0\xce"}, {"terminal_id", "T0001"}, {"merchant_id", "M77"}}};
}

using testsupport::ErrorOf;

// The component registered in a registry of the test's own; the simulator as the configured
// terminal: COM3 (through SERIAL_PORT_DIR) or 127.0.0.1:<port>.
class KalmexActive : public testing::TestWithParam<TChannel> {
protected:
  KalmexActive() {
    testsupport::TChildProcess RegComp(REGCOMP_PATH, {KALMEXAX_PATH}, {"XDG_DATA_HOME=" + FData.Path().string()});
    EXPECT_EQ(RegComp.Wait(), 0) << RegComp.StdErr();
    payment::TSettings& Settings = FContext.Settings();
    if (GetParam() == TChannel::chSerial) {
      std::filesystem::create_symlink(FTerminal->Address(), FPorts.Path() / "COM3");
      Settings.SetTypeInd(payment::kTypeSerial);
      Settings.SetComPortInd(2);
    } else {
      const std::string& Address = FTerminal->Address();
      Settings.SetTypeInd(payment::kTypeEthernet);
      Settings.SetIp(Address.substr(0, Address.find(':')));
      Settings.SetEthPort(std::stoi(Address.substr(Address.find(':') + 1)));
    }
  }

  // The driver identifies the terminal while it is being constructed, so the identification answer
  // must be scripted before make_unique.
  std::unique_ptr<TTerminal_KalmexActive> Connected() {
    FTerminal->Expect(Identification());
    return std::make_unique<TTerminal_KalmexActive>();
  }

  // Members are built in declaration order. Each temporary directory exists before the scoped
  // variable that names it, and the simulator, started last, can already use GetParam.
  paymenttest::TPaymentTestContext FContext;
  paymenttest::TPacedContext FPaced{FContext};
  paymenttest::TPacedClock& FClock = FPaced.Clock();
  testsupport::TTempDir FData;
  testsupport::TScopedVariable FDataHome{"XDG_DATA_HOME", FData.Path().string()};
  testsupport::TTempDir FPorts;
  testsupport::TScopedVariable FPortDir{"SERIAL_PORT_DIR", FPorts.Path().string()};
  std::unique_ptr<TTerminalSimulator> FTerminal = std::make_unique<TTerminalSimulator>(GetParam());
};

// Constructing the driver takes exactly 2000 ms on the paced clock. The constructor and
// GetSerialNum each send one ACTION_POS_INFO command, which makes two commands and two link
// starts.
TEST_P(KalmexActive, ConnectsByReadingTheSerialNumberFromTheControlsInfo) {
  const auto Start = FClock.SystemNow();
  const auto Terminal = Connected();
  EXPECT_EQ(FClock.SystemNow() - Start, 2000ms);
  FTerminal->Expect(Identification());
  EXPECT_EQ(Terminal->GetSerialNum(), kSerial);
  const auto Commands = FTerminal->Commands();
  ASSERT_EQ(Commands.size(), 2u);
  for (const TReceivedCommand& Command : Commands) EXPECT_EQ(static_cast<std::int32_t>(Command.FAction), ACTION_POS_INFO);
  EXPECT_EQ(FTerminal->LinkStarts(), 2);  // a control and a link of their own for each operation
}

TEST_P(KalmexActive, TheTableCreatesThisDriverForTheActiveXTerminal) {
  // CreateDriver constructs the driver, and the constructor identifies the terminal, so an
  // identification answer is needed here as well.
  FTerminal->Expect(Identification());
  const auto Driver = payment::CreateDriver(payment::kActiveXTerminal);
  EXPECT_NE(dynamic_cast<TTerminal_KalmexActive*>(Driver.get()), nullptr);
}

TEST_P(KalmexActive, SaleAndRefundPurchaseWithTheSignedAmountAndKeepTheControlsValues) {
  const auto Terminal = Connected();
  struct TCase {
    const char* Name;
    std::function<void()> Operation;
    std::int32_t Action;  // a negative amount is the control's refund
    const char* Kopecks;
  };
  // The amount goes out in kopecks and is unsigned for refunds too; the action tells a refund
  // apart. Ties round to even, so 0.125 gives 12 and 0.375 gives 38. A refund's RRN is never among
  // the sent fields.
  const TCase Cases[] = {
      {"sale of 10", [&] { Terminal->Sale(10); }, ACTION_PAYMENT, "1000"},
      {"refund of 10", [&] { Terminal->Refund(10, "412345678901"); }, ACTION_RETURN, "1000"},
      {"sale of 0.125", [&] { Terminal->Sale(0.125); }, ACTION_PAYMENT, "12"},
      {"refund of 0.375", [&] { Terminal->Refund(0.375, ""); }, ACTION_RETURN, "38"},
  };
  // Each operation first gets a RESP_MESSAGE notice and only then the approval, so the driver must
  // keep waiting past intermediate events.
  for (const TCase& C : Cases) {
    FTerminal->Expect(Answers({{Code(RESP_MESSAGE)}, Approval()}));
    C.Operation();
    const TReceivedCommand Command = FTerminal->Commands().back();
    EXPECT_EQ(static_cast<std::int32_t>(Command.FAction), C.Action) << C.Name;
    EXPECT_EQ(Command.FFields, (std::vector<TField>{{"amount", C.Kopecks}, {"currency", "980"}})) << C.Name;
    EXPECT_EQ(Terminal->LastRRN(), "412345678901") << C.Name;
    EXPECT_EQ(Terminal->LastAuthCode(), "A1B2C3") << C.Name;
    EXPECT_EQ(Terminal->LastEPZ(), "5168********1234") << C.Name;
    EXPECT_EQ(Terminal->LastCardType(), "МАЕСТРО") << C.Name;
    EXPECT_EQ(Terminal->LastTerminalID(), "T0001") << C.Name;
    EXPECT_EQ(Terminal->LastMerchantID(), "M77") << C.Name;
  }
  EXPECT_TRUE(FContext.Logged("Sale: 10.00"));
  EXPECT_TRUE(FContext.Logged("Refund: 10.00"));
}

TEST_P(KalmexActive, AnUnapprovedPaymentFailsWithTheEventsCodeBehindTwoErrorPrefixes) {
  const auto Terminal = Connected();
  // Each non-confirming code maps to its own event number in the error text. The answer carries
  // rrn "1", but LastRRN stays empty because only an approval fills it.
  for (const auto& [Resp, Event] : {std::pair{RESP_DECLINE, "4"}, {RESP_BREAK, "1"}, {RESP_WRONG_MAC, "9"},
                                    {RESP_TIMEOUT, "2"}, {RESP_ERROR, "-2"}}) {
    FTerminal->Expect(Answers({{Code(Resp), {{"rrn", "1"}}}}));
    EXPECT_EQ(ErrorOf([&] { Terminal->Sale(1); }), std::string("Помилка: Помилка: Виникла помилка. Код відповіді: ") + Event)
        << Resp;
    EXPECT_EQ(Terminal->LastRRN(), "") << Resp;
  }
}

TEST_P(KalmexActive, NoEventWithinTheLimitFailsWithMinusOneAndTheNextSaleIsAccepted) {
  const auto Terminal = Connected();
  // With pacing off, the clock runs on while the driver polls. The acknowledged but unanswered
  // command ends only once kPaymentLimit has passed, with code -1.
  FClock.SetPaced(false);
  FTerminal->Expect(TCommandScript(TReply::reAck));  // acknowledged, never answered
  const auto Start = FClock.SystemNow();
  EXPECT_EQ(ErrorOf([&] { Terminal->Sale(3); }), "Помилка: Помилка: Виникла помилка. Код відповіді: -1");
  EXPECT_GT(FClock.SystemNow() - Start, TTerminal_KalmexActive::kPaymentLimit);

  // The next sale succeeds, which shows that the timed-out sale left the driver free to take
  // another command.
  FClock.SetPaced(true);
  FTerminal->Expect(Answers({Approval()}));
  Terminal->Sale(3);
  EXPECT_EQ(Terminal->LastRRN(), "412345678901");
}

TEST_P(KalmexActive, AnUnreachableTerminalOrAnAbsentComponentFailsTheConnectionWithItsReason) {
  const int FreePort = testsupport::FreeLoopbackPort();
  struct TCase {
    const char* Name;
    std::function<void(payment::TSettings&)> Arrange;
    std::string Error;
  };
  // Settings carry over from case to case. The last case still has the unknown connection type, so
  // its error shows that the component is looked up before any connection is opened.
  const std::vector<TCase> Cases = {
      {"no port", [](payment::TSettings& S) { S.SetTypeInd(payment::kTypeSerial), S.SetComPortInd(-1); },
       "Номер COM-порту не вказаний!"},
      {"absent port", [](payment::TSettings& S) { S.SetTypeInd(payment::kTypeSerial), S.SetComPortInd(6); },
       "Не вдалось підключитись до COM7"},
      {"no address", [](payment::TSettings& S) { S.SetTypeInd(payment::kTypeEthernet), S.SetIp(""); },
       "IP адрес POS-терміналу не вказаний!"},
      {"nobody listening",
       [&](payment::TSettings& S) { S.SetTypeInd(payment::kTypeEthernet), S.SetIp("127.0.0.1"), S.SetEthPort(FreePort); },
       "Не вдалось підключитись до 127.0.0.1:" + std::to_string(FreePort)},
      {"unknown connection type", [](payment::TSettings& S) { S.SetTypeInd(2); }, "Зв'язок з терміналом не відкрито"},
      {"component not registered",
       [&](payment::TSettings&) { std::filesystem::remove(FData.Path() / "components.ini"); },
       "COM об'єкт KalmexAx.TerminalControl не зареєстрований!"},
  };
  // Every case fails during construction, before any command reaches the simulator, as the check
  // after the loop confirms.
  for (const TCase& C : Cases) {
    C.Arrange(FContext.Settings());
    EXPECT_EQ(ErrorOf([] { TTerminal_KalmexActive Terminal; }), C.Error) << C.Name;
  }
  EXPECT_TRUE(FTerminal->Commands().empty());
}

TEST_P(KalmexActive, ASaleThatCannotConnectFailsBehindTwoErrorPrefixes) {
  const auto Terminal = Connected();
  // Clearing both the port and the IP makes the channel under test miss its address, whichever it
  // is. The connection is opened per operation, so the failure shows up in Sale and not in
  // Connected.
  FContext.Settings().SetComPortInd(-1);
  FContext.Settings().SetIp("");
  const std::string Missing = GetParam() == TChannel::chSerial ? "Номер COM-порту не вказаний!" : "IP адрес POS-терміналу не вказаний!";
  EXPECT_EQ(ErrorOf([&] { Terminal->Sale(1); }), "Помилка: Помилка: " + Missing);
}

INSTANTIATE_TEST_SUITE_P(Channels, KalmexActive, testing::Values(TChannel::chSerial, TChannel::chTcp),
                         [](const auto& AInfo) { return AInfo.param == TChannel::chSerial ? "Pty" : "Tcp"; });

// A line that goes away under an open link: the pseudo-terminal whose far end closes.
class KalmexActiveDevice : public KalmexActive {};

TEST_P(KalmexActiveDevice, ARemovedDeviceFailsTheSaleInsteadOfApprovingIt) {
  const auto Terminal = Connected();
  // The terminal shows a notice, and then its line goes away while the driver waits.
  FTerminal->Expect(Answers({{Code(RESP_MESSAGE)}}));
  // The sale runs on its own thread because it blocks until the line goes away.
  auto Sale = std::async(std::launch::async, [&] { return ErrorOf([&] { Terminal->Sale(5); }); });
  // Destroying the simulator closes the far end of the pty while the driver is still waiting after
  // the notice. The sale must then fail with -2 and leave no RRN.
  ASSERT_TRUE(FTerminal->WaitForAcknowledgedAnswers(2));
  FTerminal.reset();
  EXPECT_EQ(Sale.get(), "Помилка: Помилка: Виникла помилка. Код відповіді: -2");
  EXPECT_EQ(Terminal->LastRRN(), "");
}

INSTANTIATE_TEST_SUITE_P(Pty, KalmexActiveDevice, testing::Values(TChannel::chSerial));

}  // namespace
