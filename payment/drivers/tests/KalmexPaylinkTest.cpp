// The paylink driver against paylink's terminal simulator, over a pseudo-terminal and over
// loopback TCP.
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
#include "payment/drivers/TTerminal_Kalmex.h"
#include "payment/settings/TSettings.h"
#include "payment/tests/support/PaymentTestContext.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace std::chrono_literals;
using paylink::TField;
using payment::TTerminal_Kalmex;
using TChannel = TTerminalSimulator::TChannel;

// The serial number every identification answer reports; GetSerialNum must return it unchanged.
constexpr const char* kSerial = "KX0000421337";

// Answer parts carry codes as unsigned; the cast keeps the bit pattern of a negative code.
std::uint32_t Code(std::int32_t AResp) { return static_cast<std::uint32_t>(AResp); }

// A command the simulator acknowledges and then answers with the given parts in turn.
TCommandScript Answers(std::vector<TAnswerPart> AParts) { return TCommandScript(TReply::reAck, std::move(AParts)); }

// Needed for each identification: once when a driver is constructed and again on each GetSerialNum
// call.
TCommandScript Identification() { return Answers({{Code(RESP_CONFIRM), {{"pos_serial", kSerial}}}}); }

// An approval with every value the driver reads; the card type in Windows-1251 ("МАЕСТРО").
TAnswerPart Approval() {
  return {Code(RESP_CONFIRM),
          {{"rrn", "412345678901"}, {"approval", "A1B2C3"}, {"card_pan", "5168********1234"},
           {"card_type", "\xcc\xc0\xc5\xd1\xd2\xd0\xce"}, {"terminal_id", "T0001"}, {"merchant_id", "M77"}}};
}

using testsupport::ErrorOf;

// Keeps only the action of each received command, so a test can compare the order of sent actions
// without their fields.
std::vector<std::int32_t> Actions(const std::vector<TReceivedCommand>& ACommands) {
  std::vector<std::int32_t> Result;
  for (const TReceivedCommand& Command : ACommands) Result.push_back(static_cast<std::int32_t>(Command.FAction));
  return Result;
}

// The simulator as the configured terminal: COM3 (through SERIAL_PORT_DIR) or 127.0.0.1:<port>.
class KalmexPaylink : public testing::TestWithParam<TChannel> {
protected:
  // Members are built before this body, so the simulator already has its address. A serial
  // terminal is reached through a link named COM3 in the folder that SERIAL_PORT_DIR names; a TCP
  // one through the address the simulator listens on.
  KalmexPaylink() {
    payment::TSettings& Settings = FContext.Settings();
    if (GetParam() == TChannel::chSerial) {
      std::filesystem::create_symlink(FTerminal->Address(), FPorts.Path() / "COM3");
      Settings.SetTypeInd(payment::kTypeSerial);
      // The index is zero-based: 2 selects COM3, as 0 selects COM1 and 6 selects COM7 elsewhere in
      // these tests.
      Settings.SetComPortInd(2);
    } else {
      const std::string& Address = FTerminal->Address();
      Settings.SetTypeInd(payment::kTypeEthernet);
      Settings.SetIp(Address.substr(0, Address.find(':')));
      Settings.SetEthPort(std::stoi(Address.substr(Address.find(':') + 1)));
    }
  }

  // A driver connected to the simulator (the identification answered).
  std::unique_ptr<TTerminal_Kalmex> Connected() {
    // The driver identifies itself during construction, so the answer must be queued before
    // make_unique or construction fails.
    FTerminal->Expect(Identification());
    return std::make_unique<TTerminal_Kalmex>();
  }

  paymenttest::TPaymentTestContext FContext;
  testsupport::TTempDir FPorts;
  // Declared after FPorts because members are built in order and this one reads FPorts.Path().
  testsupport::TScopedVariable FPortDir{"SERIAL_PORT_DIR", FPorts.Path().string()};
  // Built last, once SERIAL_PORT_DIR is set; the test parameter picks a pseudo-terminal or TCP.
  std::unique_ptr<TTerminalSimulator> FTerminal = std::make_unique<TTerminalSimulator>(GetParam());
};

// The construction and the explicit GetSerialNum each send ACTION_POS_INFO on a fresh link.
TEST_P(KalmexPaylink, ConnectsByAskingTheTerminalsSerialNumber) {
  const auto Terminal = Connected();
  FTerminal->Expect(Identification());
  EXPECT_EQ(Terminal->GetSerialNum(), kSerial);
  EXPECT_EQ(Actions(FTerminal->Commands()), (std::vector{ACTION_POS_INFO, ACTION_POS_INFO}));
  EXPECT_EQ(FTerminal->LinkStarts(), 2);  // a link of its own for each operation
  // Identification fills none of the last-operation values; all stay empty.
  for (const std::string& Last : {Terminal->LastRRN(), Terminal->LastAuthCode(), Terminal->LastEPZ(),
                                  Terminal->LastCardType(), Terminal->LastTerminalID(), Terminal->LastMerchantID()})
    EXPECT_EQ(Last, "");
}

TEST_P(KalmexPaylink, TheTableCreatesThisDriverForThePaylinkTerminal) {
  FTerminal->Expect(Identification());
  // CreateDriver constructs the driver, which identifies itself, hence the answer queued first.
  const auto Driver = payment::CreateDriver(payment::kPaylinkTerminal);
  EXPECT_NE(dynamic_cast<TTerminal_Kalmex*>(Driver.get()), nullptr);
}

TEST_P(KalmexPaylink, SaleAndRefundSendTheirActionWithKopecksAndCurrencyAndKeepTheAnswersValues) {
  const auto Terminal = Connected();
  struct TCase {
    const char* Name;
    std::function<void()> Operation;
    std::int32_t Action;
  };
  // Both operations use the same driver; each run of the loop queues its own approval.
  const TCase Cases[] = {
      {"sale", [&] { Terminal->Sale(12.5); }, ACTION_PAYMENT},
      {"refund", [&] { Terminal->Refund(12.5, "412345678901"); }, ACTION_RETURN},
  };
  for (const TCase& C : Cases) {
    FTerminal->Expect(Answers({Approval()}));
    C.Operation();
    // Copied, because the simulator's command list grows with later operations.
    const TReceivedCommand Command = FTerminal->Commands().back();
    EXPECT_EQ(static_cast<std::int32_t>(Command.FAction), C.Action) << C.Name;
    // The refunded payment's RRN does not go to the terminal.
    EXPECT_EQ(Command.FFields, (std::vector<TField>{{"amount", "1250"}, {"currency", "980"}})) << C.Name;
    // All six values come from the approval's fields; the card type arrives in Windows-1251 bytes
    // and is compared here as UTF-8 text.
    EXPECT_EQ(Terminal->LastRRN(), "412345678901") << C.Name;
    EXPECT_EQ(Terminal->LastAuthCode(), "A1B2C3") << C.Name;
    EXPECT_EQ(Terminal->LastEPZ(), "5168********1234") << C.Name;
    EXPECT_EQ(Terminal->LastCardType(), "МАЕСТРО") << C.Name;
    EXPECT_EQ(Terminal->LastTerminalID(), "T0001") << C.Name;
    EXPECT_EQ(Terminal->LastMerchantID(), "M77") << C.Name;
  }
  // The log shows the amount with two decimals, 12.5 as "12.50".
  EXPECT_TRUE(FContext.Logged("Sale: 12.50"));
  EXPECT_TRUE(FContext.Logged("Refund: 12.50"));
}

TEST_P(KalmexPaylink, TheAmountGoesAsKopecksRoundedHalfToEvenInDecimalDigits) {
  const auto Terminal = Connected();
  // 0.125 is 12.5 kopecks and goes to the even 12; 0.375 is 37.5 and goes to 38; 0.1 has no exact
  // binary form and must still give 10.
  for (const auto& [Hryvnias, Kopecks] : {std::pair{0.125, "12"}, {0.375, "38"}, {7.0, "700"}, {0.1, "10"}}) {
    FTerminal->Expect(Answers({Approval()}));
    Terminal->Sale(Hryvnias);
    // The amount is the first field, ahead of the currency.
    EXPECT_EQ(FTerminal->Commands().back().FFields.at(0), (TField{"amount", Kopecks})) << Hryvnias;
  }
}

TEST_P(KalmexPaylink, NoticesAndKeepAlivesAreWaitedPastAndAQuestionIsBrokenOff) {
  const auto Terminal = Connected();
  struct TCase {
    const char* Name;
    std::vector<TCommandScript> Scripts;  // the payment's, then the break's
    std::vector<std::int32_t> Actions;
    const char* Error;
  };
  // Notices and keep-alives are waited past; an input question or an unknown code such as 77 makes
  // the driver send ACTION_BREAK and keep waiting, so the case's outcome comes from the answer
  // that follows the break.
  const std::vector<TCase> Cases = {
      {"message, then approval",
       {Answers({{Code(RESP_MESSAGE), {{"msg_body", "\xc2\xf1\xf2\xe0\xe2\xf2\xe5"}}}, Approval()})},
       {ACTION_PAYMENT},
       ""},
      {"identifier and keep-alive, then approval",
       {Answers({{Code(RESP_IDENTIFIER)}, {Code(RESP_KEEPALIVE)}, Approval()})},
       {ACTION_PAYMENT},
       ""},
      {"input answered by a break, then approval",
       {Answers({{Code(RESP_INPUT)}}), Answers({Approval()})},
       {ACTION_PAYMENT, ACTION_BREAK},
       ""},
      {"an unknown code answered by a break, then the terminal's break",
       {Answers({{77}}), Answers({{Code(RESP_BREAK)}})},
       {ACTION_PAYMENT, ACTION_BREAK},
       "Операція перервана терміналом."},
      // The wait ends on the question, which is no failure code; its answer lacks the values.
      {"input, and the break cannot be sent",
       {Answers({{Code(RESP_INPUT)}}), TCommandScript(TReply::reRefuse)},
       {ACTION_PAYMENT, ACTION_BREAK},
       "Не вдалось зчитати із терміналу параметр: \"rrn\" - Код транзакції RRN (Reference Number)"},
  };
  for (const TCase& C : Cases) {
    // Commands accumulate over cases and include the identification, so only those after this
    // count belong to the current case.
    const std::size_t Before = FTerminal->Commands().size();
    for (const TCommandScript& Script : C.Scripts) FTerminal->Expect(Script);
    // An empty expected error means the sale must succeed.
    const std::string Error = ErrorOf([&] { Terminal->Sale(1); });
    const auto Commands = FTerminal->Commands();
    EXPECT_EQ(Actions({Commands.begin() + static_cast<std::ptrdiff_t>(Before), Commands.end()}), C.Actions) << C.Name;
    EXPECT_EQ(Error, C.Error) << C.Name;
  }
}

TEST_P(KalmexPaylink, FinalAnswerCodesOtherThanConfirmFailWithTheirText) {
  const auto Terminal = Connected();
  for (const auto& [Resp, Text] : {std::pair{RESP_TIMEOUT, "Сплив час очікування відповіді терміналу."},
                                   {RESP_BREAK, "Операція перервана терміналом."},
                                   {RESP_DECLINE, "Операція відхилена терміналом або процессінговим центром."},
                                   {RESP_WRONG_MAC, "Невірне поле MAC в команді, переданій терміналу."},
                                   {RESP_ERROR, "Помилка відповіді від терминалу."}}) {
    // Each failing answer carries an rrn, which must not become LastRRN.
    FTerminal->Expect(Answers({{Code(Resp), {{"rrn", "1"}}}}));
    EXPECT_EQ(ErrorOf([&] { Terminal->Sale(1); }), Text) << Resp;
    EXPECT_EQ(Terminal->LastRRN(), "") << Resp;
  }
  // Each failed operation closed its link: the next one opens a new one and succeeds.
  FTerminal->Expect(Answers({Approval()}));
  Terminal->Sale(1);
  // Seven links: the identification, the five failed sales and this last sale.
  EXPECT_EQ(FTerminal->LinkStarts(), 7);
  EXPECT_EQ(Terminal->LastRRN(), "412345678901");
}

TEST_P(KalmexPaylink, AnUnsentCommandAndAnAbsentFieldFailWithTheirDescription) {
  const auto Terminal = Connected();
  FTerminal->Expect(TCommandScript(TReply::reRefuse));
  // A command that the terminal refuses fails with its action number and the operation's name.
  EXPECT_EQ(ErrorOf([&] { Terminal->Refund(1, ""); }), "Не вдалось передати терміналу команду: \"261\" - Повернення товару");
  FTerminal->Expect(Answers({{Code(RESP_CONFIRM), {{"rrn", "1"}, {"approval", "2"}, {"card_pan", "3"}}}}));
  // Fields are read in turn; here rrn, approval and card_pan are present, so the missing card_type
  // is named.
  EXPECT_EQ(ErrorOf([&] { Terminal->Sale(1); }), "Не вдалось зчитати із терміналу параметр: \"card_type\" - Тип карти");
  FTerminal->Expect(Answers({{Code(RESP_CONFIRM)}}));
  // An identification without pos_serial fails the same way.
  EXPECT_EQ(ErrorOf([&] { Terminal->GetSerialNum(); }), "Не вдалось зчитати із терміналу параметр: \"pos_serial\" - Серійний номер");
}

TEST_P(KalmexPaylink, AnUnreachableTerminalFailsTheConnectionWithItsReason) {
  // No one listens on this port, so a connection to it is refused.
  const int FreePort = testsupport::FreeLoopbackPort();
  struct TCase {
    const char* Name;
    std::function<void(payment::TSettings&)> Arrange;
    std::string Error;
  };
  const std::vector<TCase> Cases = {
      {"no port", [](payment::TSettings& S) { S.SetTypeInd(payment::kTypeSerial), S.SetComPortInd(-1); },
       "Номер COM-порту не вказаний!"},
      {"absent port", [](payment::TSettings& S) { S.SetTypeInd(payment::kTypeSerial), S.SetComPortInd(6); },
       "Не вдалося підключитись до порту - COM7"},
      {"no address", [](payment::TSettings& S) { S.SetTypeInd(payment::kTypeEthernet), S.SetIp(""); },
       "IP адрес POS-терміналу не вказаний!"},
      {"nobody listening",
       [&](payment::TSettings& S) { S.SetTypeInd(payment::kTypeEthernet), S.SetIp("127.0.0.1"), S.SetEthPort(FreePort); },
       "Не вдалось підключитись до 127.0.0.1:" + std::to_string(FreePort)},
      {"unknown connection type", [](payment::TSettings& S) { S.SetTypeInd(2); }, "Не вдалось підключитись до терміналу"},
  };
  for (const TCase& C : Cases) {
    C.Arrange(FContext.Settings());
    // The driver connects while it is constructed, so each case fails there.
    EXPECT_EQ(ErrorOf([] { TTerminal_Kalmex Terminal; }), C.Error) << C.Name;
  }
  // No case reached the simulator.
  EXPECT_TRUE(FTerminal->Commands().empty());
}

// The suffixes "Pty" and "Tcp" name each test's channel.
INSTANTIATE_TEST_SUITE_P(Channels, KalmexPaylink, testing::Values(TChannel::chSerial, TChannel::chTcp),
                         [](const auto& AInfo) { return AInfo.param == TChannel::chSerial ? "Pty" : "Tcp"; });

TEST(KalmexPaylinkDevice, ARemovedDeviceFailsTheSaleInsteadOfApprovingIt) {
  paymenttest::TPaymentTestContext Context;
  testsupport::TTempDir Ports;
  testsupport::TScopedVariable PortDir{"SERIAL_PORT_DIR", Ports.Path().string()};
  auto Terminal = std::make_unique<TTerminalSimulator>(TChannel::chSerial);
  // Index 0 selects COM1, which is linked here to the simulator's pseudo-terminal.
  std::filesystem::create_symlink(Terminal->Address(), Ports.Path() / "COM1");
  Context.Settings().SetComPortInd(0);
  Terminal->Expect(Identification());
  TTerminal_Kalmex Driver;

  // The terminal shows a notice, and then its line goes away while the driver waits.
  Terminal->Expect(Answers({{Code(RESP_MESSAGE)}}));
  // The sale runs on another thread so that this one can remove the terminal while the driver
  // waits.
  auto Sale = std::async(std::launch::async, [&] { return ErrorOf([&] { Driver.Sale(5); }); });
  // Two acknowledged answers, the identification's and the notice's, mean the driver is now
  // waiting past the notice.
  ASSERT_TRUE(Terminal->WaitForAcknowledgedAnswers(2));
  // Destroying the simulator closes its pseudo-terminal under the waiting driver.
  Terminal.reset();
  // The lost line gives the general answer error, and no values are kept.
  EXPECT_EQ(Sale.get(), "Помилка відповіді від терминалу.");
  EXPECT_EQ(Driver.LastRRN(), "");
}

}  // namespace
