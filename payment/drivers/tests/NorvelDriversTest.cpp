// The two Norvel NT250 drivers over the real TermBridge components, registered with the real
// regcomp, against the simulated Norvel terminal on a pseudo-terminal (COM3) or over TCP.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "payment/drivers/DriverTable.h"
#include "payment/drivers/TTerminal_Norvel_NT250.h"
#include "payment/drivers/TTerminal_Norvel_NT250_Bank.h"
#include "payment/settings/TSettings.h"
#include "payment/tests/support/PaymentTestContext.h"
#include "tests/support/TestSupport.h"
#include "tools/norvel-sim/NorvelAnswers.h"
#include "tools/norvel-sim/NorvelScript.h"
#include "tools/norvel-sim/NorvelSimulator.h"

namespace {

using namespace norvelsim;
using termbridge::kFromTerminal;
using termbridge::TlvMessage;

using testsupport::ErrorOf;

// Registers the TermBridge components with regcomp in a temporary data folder, then starts the
// Norvel simulator on a pseudo-terminal or TCP and points the settings at it.
class NorvelDrivers : public ::testing::Test {
protected:
  explicit NorvelDrivers(bool ATcp = false) {
    // The child gets the data folder in its own environment as well, so its registration lands
    // where FDataHome points this process.
    testsupport::TChildProcess RegComp(REGCOMP_PATH, {TERMBRIDGE_PATH}, {"XDG_DATA_HOME=" + FData.Path().string()});
    EXPECT_EQ(RegComp.Wait(), 0) << RegComp.StdErr();
    TNorvelOptions Options;
    Options.FTcp = ATcp;
    // The simulator links its pseudo-terminal as COM3 in the ports folder, which index 2 selects.
    if (!ATcp) Options.FLink = FPorts.Path() / "COM3";
    FTerminal = std::make_unique<TNorvelSimulator>(Options);
    payment::TSettings& Settings = FContext.Settings();
    Settings.SetTypeInd(ATcp ? payment::kTypeEthernet : payment::kTypeSerial);
    Settings.SetComPortInd(2);
    // Both the serial and the TCP settings are filled; the connection type decides which one the
    // driver uses.
    Settings.SetIp("127.0.0.1");
    Settings.SetEthPort(FTerminal->TcpPort());
  }

  // Queues an exchange for the simulator to play once; as the tests show, later requests are
  // approved again.
  void Script(std::string_view AExchange) { FTerminal->Script().Once(ParseExchange(AExchange)); }
  // The request the terminal got last, as decoded.
  TlvMessage LastRequest() const { return *FTerminal->Requests().back().FMessage; }

  paymenttest::TPaymentTestContext FContext;
  // FData must be declared before FDataHome and the constructor body, since both read its path.
  testsupport::TTempDir FData;
  testsupport::TScopedVariable FDataHome{"XDG_DATA_HOME", FData.Path().string()};
  // FPorts is likewise declared before FPortDir, which reads its path.
  testsupport::TTempDir FPorts;
  testsupport::TScopedVariable FPortDir{"SERIAL_PORT_DIR", FPorts.Path().string()};
  std::unique_ptr<TNorvelSimulator> FTerminal;
};

// The same fixture with the simulator and the settings on TCP.
class NorvelDriversOverTcp : public NorvelDrivers {
protected:
  NorvelDriversOverTcp() : NorvelDrivers(true) {}
};

}  // namespace

TEST_F(NorvelDrivers, SignLibDriverPaysInKopecksAndKeepsTheRrnAndAuthorisationCode) {
  const auto Terminal = payment::CreateDriver(payment::kSignLibTerminal);
  // The driver identifies itself at creation and again here.
  EXPECT_EQ(Terminal->GetSerialNum(), kSerialNumber);
  struct TCase {
    double Sum;
    std::uint32_t Kopecks;
  };
  // 12.50 gives 1250 kopecks; the exact halves 0.125 and 0.375 give the even 12 and 38.
  for (const TCase& C : {TCase{12.50, 1250}, TCase{0.125, 12}, TCase{0.375, 38}}) {
    Terminal->Sale(C.Sum);
    // Tag 6 carries the kopecks; tag 28 is 1 for a sale and 2 for a refund.
    EXPECT_EQ(LastRequest().Integer(6), C.Kopecks) << C.Sum;
    EXPECT_EQ(LastRequest().Integer(28), 1u);
  }
  EXPECT_EQ(Terminal->LastRRN(), "123456789012");
  EXPECT_EQ(Terminal->LastAuthCode(), "A1B2C3");
  // The concatenation is empty only when all four values are empty, since this driver does not
  // fill them.
  EXPECT_EQ(Terminal->LastEPZ() + Terminal->LastCardType() + Terminal->LastTerminalID() + Terminal->LastMerchantID(), "");
  Terminal->Refund(3, "412345678901");
  EXPECT_EQ(LastRequest().Integer(28), 2u);
  EXPECT_FALSE(LastRequest().Has(25)) << "the refunded payment's RRN does not reach this terminal";
}

TEST_F(NorvelDrivers, SignLibDriverReportsTheComponentsErrorWithItsCode) {
  payment::TTerminal_Norvel_NT250 Terminal;
  struct TCase {
    std::string Exchange;
    std::string Error;
  };
  for (const TCase& C : {
           // The component's own code, 4 here, is reported, not the terminal's decline code 5; a
           // failed send and a hang-up after a delay both give code 1.
           TCase{"decline=5:Недостатньо коштів", "Операція відмінена. Код помилки: 4"},
           TCase{"eot", "Error sending message Код помилки: 1"},
           TCase{"delay=200,hangup", "Device was disconnected Код помилки: 1"},
       }) {
    Script(C.Exchange);
    EXPECT_EQ(ErrorOf([&] { Terminal.Sale(1); }), C.Error) << C.Exchange;
  }
}

// A sale takes a purchase and then a confirmation, after the two identifications from creation and
// GetSerialNum.
TEST_F(NorvelDrivers, BankLibDriverSellsInTwoPhasesAndKeepsTheSixValues) {
  const auto Terminal = payment::CreateDriver(payment::kBankLibTerminal);
  EXPECT_EQ(Terminal->GetSerialNum(), kSerialNumber);
  Terminal->Sale(0.125);
  const auto Requests = FTerminal->Requests();
  ASSERT_EQ(Requests.size(), 4u) << "two identifications, purchase, confirmation";
  // Tag 3 carries 0.125 as 12 kopecks, the exact half rounded to even.
  EXPECT_EQ(Requests[2].FMessage->Integer(3), 12u);
  EXPECT_EQ(Requests[2].FMessage->Integer(33), 1u) << "merchant index";
  EXPECT_EQ(Requests[3].FMessage->Integer(1), 5u);
  EXPECT_EQ(Terminal->LastRRN(), "123456789012");
  EXPECT_EQ(Terminal->LastAuthCode(), "A1B2C3");
  EXPECT_EQ(Terminal->LastEPZ(), "4111********1111");
  EXPECT_EQ(Terminal->LastCardType(), "VISA");
  EXPECT_EQ(Terminal->LastTerminalID(), "SIM00001");
  EXPECT_EQ(Terminal->LastMerchantID(), "000000000000001");

  // The refund is the fifth request.
  Terminal->Refund(10, "412345678901");
  EXPECT_EQ(FTerminal->Requests()[4].FMessage->Integer(2), 10u);
  // Tag 18 stays "0" instead of the given RRN.
  EXPECT_EQ(FTerminal->Requests()[4].FMessage->Value(18), "0") << "the refunded payment's RRN does not reach it";
}

TEST_F(NorvelDrivers, BankLibDriverReportsTheOperationsOwnErrorAndClosesTheConnectionEachTime) {
  payment::TTerminal_Norvel_NT250_Bank Terminal;
  struct TCase {
    std::string Exchange;
    std::string Error;
  };
  // Status messages before an end of transmission or a garbage byte give the connection error with
  // code 3, not the status messages' code 4.
  for (const TCase& C : {
           // A decline without status messages: the operation's code, not a status message's.
           TCase{"decline=51:Недостатньо коштів", "Помилка: Операція відмінена. Код помилки: 4"},
           TCase{"status=4:Картку вилучено,eot", "Помилка: Terminal connection error Код помилки: 3"},
           TCase{"status=4:Картку вилучено,garbage=7F", "Помилка: Terminal connection error Код помилки: 3"},
       }) {
    Script(C.Exchange);
    EXPECT_EQ(ErrorOf([&] { Terminal.Sale(5); }), C.Error) << C.Exchange;
    // The port was closed again: the next sale opens it and is approved.
    Terminal.Sale(5);
    EXPECT_EQ(Terminal.LastRRN(), "123456789012");
  }
}

TEST_F(NorvelDrivers, BankLibDriverFailsARemovedDeviceInsteadOfApproving) {
  payment::TTerminal_Norvel_NT250_Bank Terminal;
  // The terminal shows a status message and then hangs up mid-sale.
  Script("status=1:Вставте картку,hangup");
  EXPECT_EQ(ErrorOf([&] { Terminal.Sale(5); }), "Помилка: Terminal connection error Код помилки: 3");
  // No values are kept from the failed sale.
  EXPECT_EQ(Terminal.LastRRN(), "");
}

TEST_F(NorvelDrivers, ConnectionRefusalsNameWhatIsMissing) {
  struct TCase {
    int Driver;
    std::function<void(payment::TSettings&)> Arrange;
    std::string Error;
  };
  // Each case starts from the serial COM3 settings below and changes one thing; index 6 is COM7,
  // which has no link, and the two drivers word that failure differently.
  for (const TCase& C : {
           TCase{payment::kSignLibTerminal, [](payment::TSettings& S) { S.SetComPortInd(-1); }, "Номер COM-порту не вказаний!"},
           TCase{payment::kBankLibTerminal, [](payment::TSettings& S) { S.SetComPortInd(-1); }, "Номер COM-порту не вказаний!"},
           TCase{payment::kBankLibTerminal,
                 [](payment::TSettings& S) {
                   S.SetTypeInd(payment::kTypeEthernet);
                   S.SetIp("");
                 },
                 "IP адрес POS-терміналу не вказаний!"},
           TCase{payment::kBankLibTerminal, [](payment::TSettings& S) { S.SetComPortInd(6); },
                 "Com port was not opened Код помилки: 2"},
           TCase{payment::kSignLibTerminal, [](payment::TSettings& S) { S.SetComPortInd(6); }, "Com port error Код помилки: 1"},
       }) {
    // A fresh context per case keeps one case's settings out of the next.
    paymenttest::TPaymentTestContext Context;
    payment::TSettings& Settings = Context.Settings();
    Settings.SetTypeInd(payment::kTypeSerial);
    Settings.SetComPortInd(2);
    C.Arrange(Settings);
    EXPECT_EQ(ErrorOf([&] { payment::CreateDriver(C.Driver); }), C.Error) << C.Error;
  }
  // Every failure came before any request reached the simulator.
  EXPECT_TRUE(FTerminal->Requests().empty());
}

TEST_F(NorvelDriversOverTcp, BankLibDriverSellsOverTcp) {
  payment::TTerminal_Norvel_NT250_Bank Terminal;
  // The default exchange approves, so the sale succeeds over TCP as it does on the
  // pseudo-terminal.
  Terminal.Sale(7);
  EXPECT_EQ(Terminal.LastAuthCode(), "A1B2C3");
  Script("decline=05:Відмовлено");
  // A declined refund fails with the same text as a declined sale.
  EXPECT_EQ(ErrorOf([&] { Terminal.Refund(7, ""); }), "Помилка: Операція відмінена. Код помилки: 4");
}
