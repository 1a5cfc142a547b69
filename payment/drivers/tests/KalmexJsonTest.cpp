// The JSON terminal driver against the terminal simulator on a real pseudo-terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "common/Errors.h"
#include "common/Numbers.h"
#include "payment/drivers/DriverTable.h"
#include "payment/drivers/TTerminal_KalmexJson.h"
#include "payment/tests/support/PaymentTestContext.h"
#include "platform/SerialPort.h"
#include "tests/support/TestSupport.h"
#include "tools/terminal-sim/TerminalSimulator.h"

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using payment::TTerminal_KalmexJson;

// The exact bytes the driver sends. The ping is framed by NULs on both sides, while the
// identification request only ends with one.
const std::string kPing = "\0{\"method\":\"PingDevice\",\"step\":0}\0"s;
const std::string kIdentify = "{\"method\":\"ServiceMessage\",\"step\":0,\"params\":{\"msgType\":\"identify\"}}\0"s;

// The expected purchase request for an amount already written as text, such as "7.00", with its
// closing NUL.
std::string PurchaseRequest(const std::string& AAmount) {
  return R"({"method":"Purchase","step":0,"params":{"discount":"","amount":")" + AAmount + R"(","merchantId":"0"}})" + "\0"s;
}

// The identity the simulator reports; the driver's serial number is the vendor followed by the
// model, giving "PelkoP-42".
terminalsim::TSimOptions PelkoTerminal() {
  terminalsim::TSimOptions Options;
  Options.FProfile.FVendor = "Pelko";
  Options.FProfile.FModel = "P-42";
  return Options;
}

// The error text of AAction, or "" when it raised nothing.
using testsupport::ErrorOf;

// The simulator's line is COM3 of the settings (through SERIAL_PORT_DIR).
class KalmexJsonTerminal : public testing::Test {
protected:
  // The simulator's port is linked as COM3, which settings index 2 selects (index plus 1).
  KalmexJsonTerminal() {
    std::filesystem::create_symlink(FSimulator.PortPath(), FPorts.Path() / "COM3");
    FContext.Settings().SetComPortInd(2);
  }

  // Runs AAction while the terminal keeps its answer back: once the simulator has answered
  // AAnswers requests, the clock moves past the answer limit until the action is done.
  std::string ErrorWhenTheTimeRunsOut(std::size_t AAnswers, const std::function<void()>& AAction) {
    // ErrorOf runs on its own thread, because the action blocks until it gets an answer or the
    // clock passes kAnswerLimit.
    auto Result = std::async(std::launch::async, ErrorOf, AAction);
    EXPECT_TRUE(FSimulator.WaitForAnswers(AAnswers, 20s));
    // The driver notes its start after writing, so a move may come before it: move again.
    while (Result.wait_for(20ms) != std::future_status::ready) FContext.Clock().Advance(TTerminal_KalmexJson::kAnswerLimit);
    return Result.get();
  }

  // True when any logged line begins with APrefix, for log lines whose ending varies.
  bool LoggedStartingWith(const std::string& APrefix) const {
    const auto Lines = FContext.Lines();
    return std::ranges::any_of(Lines, [&](const std::string& ALine) { return ALine.starts_with(APrefix); });
  }

  // The temporary directory exists before SERIAL_PORT_DIR names it, and the simulator is
  // constructed last, just before the constructor body links its port.
  paymenttest::TPaymentTestContext FContext;
  testsupport::TTempDir FPorts;
  testsupport::TScopedVariable FPortDir{"SERIAL_PORT_DIR", FPorts.Path().string()};
  terminalsim::TTerminalSimulator FSimulator{PelkoTerminal()};
};

// Construction sends a ping and then identify, and GetSerialNum sends both again, making four
// requests. Until a payment is approved, all six Last values are empty. The log shows each request
// without its NULs, after "Запит: ", and each answer after "Відповідь: ".
TEST_F(KalmexJsonTerminal, ConnectsWithAPingAndIdentifiesAsVendorFollowedByModel) {
  TTerminal_KalmexJson Terminal;
  EXPECT_EQ(FSimulator.Requests(), (std::vector{kPing, kIdentify}));
  EXPECT_EQ(Terminal.GetSerialNum(), "PelkoP-42");
  EXPECT_EQ(FSimulator.Requests().size(), 4u);  // the serial number checks the link again
  for (const std::string& Last : {Terminal.LastRRN(), Terminal.LastAuthCode(), Terminal.LastEPZ(), Terminal.LastCardType(),
                                  Terminal.LastTerminalID(), Terminal.LastMerchantID()})
    EXPECT_EQ(Last, "");
  EXPECT_TRUE(FContext.Logged(R"(Запит: {"method":"PingDevice","step":0})"));
  EXPECT_TRUE(FContext.Logged(R"(Відповідь: {"method":"PingDevice","step":0,"error":false,"errorDescription":""})"));
  EXPECT_TRUE(FContext.Logged(R"(Запит: {"method":"ServiceMessage","step":0,"params":{"msgType":"identify"}})"));
}

TEST_F(KalmexJsonTerminal, TheTableCreatesThisDriverForTheJsonTerminal) {
  const auto Driver = payment::CreateDriver(payment::kJsonTerminal);
  ASSERT_NE(dynamic_cast<TTerminal_KalmexJson*>(Driver.get()), nullptr);
  EXPECT_EQ(Driver->GetSerialNum(), "PelkoP-42");
}

TEST_F(KalmexJsonTerminal, WaitsTheConfiguredDelayAfterThePingOnTheProcessClock) {
  // The delay counts in seconds: 0 gives 100 ms (the two 50 ms pauses), and 3 gives 3000 + 100 =
  // 3100 ms.
  for (const auto& [Delay, Elapsed] : {std::pair{0, 100ms}, {3, 3100ms}}) {  // with two 50 ms pauses
    FContext.Settings().SetDelayJson(Delay);
    const auto Start = FContext.Clock().SystemNow();
    TTerminal_KalmexJson Terminal;
    EXPECT_EQ(FContext.Clock().SystemNow() - Start, Elapsed) << Delay;
  }
}

TEST_F(KalmexJsonTerminal, SetsTheLineSpeedOfTheConfiguredIndex) {
  // The speed index picks from the driver's table: 2 gives 9600, 5 gives 28800, and 9 gives 115200
  // baud.
  for (const auto& [Index, Speed] : {std::pair{2, 9600u}, {5, 28800u}, {9, 115200u}}) {
    FContext.Settings().SetSpeedInd(Index);
    TTerminal_KalmexJson Terminal;
    EXPECT_EQ(FSimulator.LineSpeed(), Speed) << Index;
  }
}

TEST_F(KalmexJsonTerminal, AnEthernetConnectionTypeSkipsThePing) {
  // Even with the Ethernet type the driver still talks over COM3, but it sends only the
  // identification request.
  FContext.Settings().SetTypeInd(payment::kTypeEthernet);
  TTerminal_KalmexJson Terminal;
  EXPECT_EQ(FSimulator.Requests(), std::vector{kIdentify});
}

TEST_F(KalmexJsonTerminal, ALinkThatCannotBeEstablishedFailsTheConnectionWithItsReason) {
  struct TCase {
    const char* Name;
    std::function<void()> Arrange;
    const char* Error;
  };
  // The settings are reset to COM3, serial and speed 9 before each case, so each case changes only
  // one thing. Index 6 opens COM7, which does not exist. kLineSpeedCount is the first index past
  // the speed table. Unlike a payment's busy answer, a busy answer to identification reports the
  // whole answer text.
  const std::vector<TCase> Cases = {
      {"port not chosen", [&] { FContext.Settings().SetComPortInd(-1); }, "Номер COM-порту не вказаний!"},
      {"unknown type", [&] { FContext.Settings().SetTypeInd(2); }, "Невідомий тип підключення"},
      {"no such port", [&] { FContext.Settings().SetComPortInd(6); }, "Неможливо відкрити COM7"},
      {"speed outside the table", [&] { FContext.Settings().SetSpeedInd(payment::kLineSpeedCount); },
       "Неможливо налаштувати COM3 (Invalid argument)"},
      {"ping declined", [&] { FSimulator.Script().Once(terminalsim::ParseRule("PingDevice=decline:Термінал не готовий")); },
       "Не вдалося виконати PingDevice: Термінал не готовий"},
      {"ping answered by another message", [&] { FSimulator.Script().Once(terminalsim::ParseRule("PingDevice=wrong-method")); },
       R"(Не вдалося виконати PingDevice: {"method":"ServiceMessage","step":0})"},
      {"identify declined", [&] { FSimulator.Script().Once(terminalsim::ParseRule("ServiceMessage=decline:Немає зв'язку")); },
       "Не вдалося виконати ServiceMessage: Немає зв'язку"},
      {"identify busy", [&] { FSimulator.Script().Once(terminalsim::ParseRule("ServiceMessage=busy")); },
       R"(Не вдалося виконати ServiceMessage: {"method":"ServiceMessage","step":0,"error":true,"errorDescription":"","params":{"msgType":"busy"}})"},
  };
  for (const TCase& C : Cases) {
    FContext.Settings().SetComPortInd(2);
    FContext.Settings().SetTypeInd(payment::kTypeSerial);
    FContext.Settings().SetSpeedInd(9);
    C.Arrange();
    EXPECT_EQ(ErrorOf([] { TTerminal_KalmexJson Terminal; }), C.Error) << C.Name;
  }
}

TEST_F(KalmexJsonTerminal, APortInUseCannotBeOpened) {
  TTerminal_KalmexJson Terminal;
  // The driver opens the port only for each exchange, so a port held by another owner fails the
  // sale and not the construction.
  const platform::TSerialPort Holder("COM3");
  EXPECT_EQ(ErrorOf([&] { Terminal.Sale(1); }), "Неможливо відкрити COM3");
}

TEST_F(KalmexJsonTerminal, PaymentOutcomesFollowTheTerminalsAnswer) {
  struct TCase {
    bool Refund;
    const char* Rule;
    const char* Error;  // "" for success
    const char* LastRRN;
  };
  TTerminal_KalmexJson Terminal;
  // Failures carry "Error Pay(<method>): " followed by the answer's text, and they keep the RRN of
  // the last approval. A non-boolean error member raises its conversion message with no prefix.
  // The invalid byte 0xFF comes back replaced in the error text.
  for (const TCase& C : {
           TCase{false, "Purchase=approve", "", "000000000001"},
           TCase{true, "Refund=approve", "", "000000000002"},
           TCase{false, "Purchase=decline:Недостатньо коштів", "Error Pay(Purchase): Недостатньо коштів", "000000000002"},
           TCase{true, "Refund=decline:Картку заблоковано", "Error Pay(Refund): Картку заблоковано", "000000000002"},
           TCase{false, "Purchase=cancel", "Error Pay(Purchase): Операцію скасовано", "000000000002"},
           TCase{false, "Purchase=busy", "Error Pay(Purchase): msgType: busy", "000000000002"},
           TCase{true, "Refund=busy", "Error Pay(Refund): msgType: busy", "000000000002"},
           TCase{false, "Purchase=wrong-method", R"(Error Pay(Purchase): {"method":"PingDevice","step":0})", "000000000002"},
           TCase{false, "Purchase=raw:no json", "Error Pay(Purchase): no json", "000000000002"},
           TCase{false, "Purchase=raw:\xFF" "bad", "Error Pay(Purchase): \xEF\xBF\xBD" "bad", "000000000002"},
           TCase{false, R"(Purchase=raw:{"method":"Purchase","error":"no"})", "'no' is not a valid boolean value", "000000000002"},
           // The right method without an error member is an approval.
           TCase{false, R"(Purchase=raw:{"method":"Purchase","step":0,"params":{"rrn":"R-9"}})", "", "R-9"},
       }) {
    FSimulator.Script().Once(terminalsim::ParseRule(C.Rule));
    EXPECT_EQ(ErrorOf([&] { C.Refund ? Terminal.Refund(2, "") : Terminal.Sale(2); }), C.Error) << C.Rule;
    EXPECT_EQ(Terminal.LastRRN(), C.LastRRN) << C.Rule;
  }
}

TEST_F(KalmexJsonTerminal, AnApprovalFillsTheSixLastValuesFromItsParams) {
  TTerminal_KalmexJson Terminal;
  // The params members rrn, approvalCode, pan, issuerName, terminalId and merchant fill the six
  // Last values in that order.
  FSimulator.Script().Once(terminalsim::ParseRule(
      R"(Purchase=raw:{"method":"Purchase","step":0,"error":false,"params":{"rrn":"R1","approvalCode":"AC2","pan":"4578 XXXX XXXX 7478","issuerName":"MASTERCARD","terminalId":"T3","merchant":"M4"}})"));
  Terminal.Sale(12.5);
  EXPECT_EQ(Terminal.LastRRN(), "R1");
  EXPECT_EQ(Terminal.LastAuthCode(), "AC2");
  EXPECT_EQ(Terminal.LastEPZ(), "4578 XXXX XXXX 7478");
  EXPECT_EQ(Terminal.LastCardType(), "MASTERCARD");
  EXPECT_EQ(Terminal.LastTerminalID(), "T3");
  EXPECT_EQ(Terminal.LastMerchantID(), "M4");

  // A declined payment leaves them describing the approved one.
  FSimulator.Script().Once(terminalsim::ParseRule(R"(Purchase=raw:{"method":"Purchase","error":true,"params":{"rrn":"X"}})"));
  EXPECT_NE(ErrorOf([&] { Terminal.Sale(1); }), "");
  EXPECT_EQ(Terminal.LastRRN(), "R1");
  EXPECT_EQ(Terminal.LastMerchantID(), "M4");
}

TEST_F(KalmexJsonTerminal, PaymentsSendTheAmountWithTwoDecimalsAndARefundsRrnOnlyWhenNotBlank) {
  TTerminal_KalmexJson Terminal;
  Terminal.Sale(7);
  Terminal.Sale(0.1);
  Terminal.Sale(-12.5);
  Terminal.Refund(3, "   ");
  Terminal.Refund(3, "42");
  // Requests 0 and 1 are the ping and identification from construction, so the payments start at
  // index 2. A refund RRN made only of spaces is left out.
  const auto Requests = FSimulator.Requests();
  ASSERT_EQ(Requests.size(), 7u);
  EXPECT_EQ(Requests[2], PurchaseRequest("7.00"));
  EXPECT_EQ(Requests[3], PurchaseRequest("0.10"));
  EXPECT_EQ(Requests[4], PurchaseRequest("-12.50"));
  EXPECT_EQ(Requests[5], R"({"method":"Refund","step":0,"params":{"discount":"","amount":"3.00","merchantId":"0"}})" + "\0"s);
  EXPECT_EQ(Requests[6],
            R"({"method":"Refund","step":0,"params":{"discount":"","amount":"3.00","merchantId":"0","rrn":"42"}})" + "\0"s);
  EXPECT_TRUE(FContext.Logged("Sale: " + common::FormatFixed2(7)));
  EXPECT_TRUE(FContext.Logged("Refund: " + common::FormatFixed2(3)));
}

TEST_F(KalmexJsonTerminal, NoCompleteAnswerWithinTheLimitFailsWithAnEmptyText) {
  struct TCase {
    const char* Rule;
    const char* Logged;  // the bytes received, or null when none came
  };
  TTerminal_KalmexJson Terminal;
  // A partial answer is logged once as tmpStr and is never logged as a received answer, and
  // silence logs nothing. Either way the error text after the prefix is empty, so the log holds
  // exactly one tmpStr line.
  for (const TCase& C : {TCase{"Purchase=garbage:{\"method\":\"Purchase\"", R"(tmpStr = "{"method":"Purchase"")"},
                         TCase{"Purchase=silence", nullptr}}) {
    FSimulator.Script().Once(terminalsim::ParseRule(C.Rule));
    const std::size_t Before = FSimulator.Requests().size();
    EXPECT_EQ(ErrorWhenTheTimeRunsOut(Before + 1, [&] { Terminal.Sale(5); }), "Error Pay(Purchase): ") << C.Rule;
    if (C.Logged != nullptr) {
      EXPECT_TRUE(FContext.Logged(C.Logged)) << C.Rule;
    }
  }
  EXPECT_FALSE(LoggedStartingWith("Відповідь: "s + "{\"method\":\"Purchase\""));
  EXPECT_EQ(std::ranges::count_if(FContext.Lines(), [](const std::string& L) { return L.starts_with("tmpStr"); }), 1);
}

TEST_F(KalmexJsonTerminal, AnUnansweredPingFailsTheConnection) {
  FSimulator.Script().Once(terminalsim::ParseRule("PingDevice=silence"));
  // A ping that is never answered fails the construction itself, again with an empty reason after
  // the prefix.
  EXPECT_EQ(ErrorWhenTheTimeRunsOut(1, [] { TTerminal_KalmexJson Terminal; }), "Не вдалося виконати PingDevice: ");
}

TEST_F(KalmexJsonTerminal, ATerminalUnpluggedMidPaymentFailsTheExchangeAtOnce) {
  TTerminal_KalmexJson Terminal;
  // The hangup closes the simulator's end during the purchase. The read fails with the system's
  // reason, and no RRN is stored.
  FSimulator.Script().Once(terminalsim::ParseRule("Purchase=hangup"));
  // The clock stands still: only a read error can end this exchange.
  EXPECT_EQ(ErrorOf([&] { Terminal.Sale(5); }), "ProcessMsgCom: Error read data (Input/output error)");
  EXPECT_EQ(Terminal.LastRRN(), "");
}

TEST_F(KalmexJsonTerminal, AnAnswerThatNeverEndsFailsTheExchangeAtItsBound) {
  TTerminal_KalmexJson Terminal;
  // An answer 100 bytes longer than kMaxAnswerBytes (65536) fails once the buffer holds exactly
  // that bound. The logged tmpStr therefore contains 65536 x characters.
  FSimulator.Script().Once(terminalsim::ParseRule("Purchase=garbage:" + std::string(TTerminal_KalmexJson::kMaxAnswerBytes + 100, 'x')));
  EXPECT_EQ(ErrorOf([&] { Terminal.Sale(5); }), "ProcessMsgCom: Error read data (no end of the answer within 65536 bytes)");
  EXPECT_TRUE(FContext.Logged("tmpStr = \"" + std::string(TTerminal_KalmexJson::kMaxAnswerBytes, 'x') + "\""));
  // The next exchange starts clean: what was left of that answer is discarded.
  ASSERT_TRUE(FSimulator.WaitForAnswers(3, 20s));  // the whole answer went out
  Terminal.Sale(1);
  EXPECT_EQ(Terminal.LastRRN(), "000000000001");
}

TEST_F(KalmexJsonTerminal, ThePortIsFreeBetweenExchangesAndAfterAFailure) {
  TTerminal_KalmexJson Terminal;
  // The port can be opened by someone else right after construction and again after a declined
  // sale, so no exchange leaves it held.
  EXPECT_NO_THROW(platform::TSerialPort("COM3"));
  FSimulator.Script().Once(terminalsim::ParseRule("Purchase=decline"));
  EXPECT_NE(ErrorOf([&] { Terminal.Sale(1); }), "");
  EXPECT_NO_THROW(platform::TSerialPort("COM3"));
}

}  // namespace
