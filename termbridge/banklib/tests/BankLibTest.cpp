// BankLib against the simulated terminal, on a pseudo-terminal reached as COM4 and over TCP.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "common/CodePage.h"
#include "termbridge/banklib/CBankLib.h"
#include "tests/support/TestSupport.h"
#include "tools/norvel-sim/NorvelAnswers.h"
#include "tools/norvel-sim/NorvelScript.h"
#include "tools/norvel-sim/NorvelSimulator.h"

using namespace termbridge;
using namespace norvelsim;
using namespace std::chrono_literals;
using platform::TVariant;

namespace {

// The port number given to CommOpen. The constructor places the simulator's pseudo-terminal at
// COM4 inside the temporary port directory.
constexpr int kPort = 4;

// One snapshot of LastResult, LastErrorCode and LastErrorDescription, compared as a whole so that
// a failing check prints all three values.
struct TResultSeen {
  std::int64_t Result;
  std::int64_t Code;
  std::string Text;
  bool operator==(const TResultSeen&) const = default;
};

std::ostream& operator<<(std::ostream& AOut, const TResultSeen& A) {
  return AOut << A.Result << ", " << A.Code << ", \"" << A.Text << "\"";
}

class BankLibTest : public ::testing::Test {
protected:
  // ATcp chooses the simulator's transport. Only the serial case gives it a link path, COM4 under
  // FPorts.
  explicit BankLibTest(bool ATcp = false) {
    TNorvelOptions Options;
    Options.FTcp = ATcp;
    if (!ATcp) Options.FLink = FPorts.Path() / ("COM" + std::to_string(kPort));
    FSimulator = std::make_unique<TNorvelSimulator>(Options);
  }

  // Each call sets error language 0, whose English texts these tests expect, and closes before
  // opening, so every case of a loop can reopen the same library.
  void Open() {
    FLib->Invoke("SetErrorLang", {TVariant(0)});
    FLib->Invoke("CommClose");
    FLib->Invoke("CommOpen", {TVariant(kPort), TVariant(115200)});
  }
  void Purchase(int AAmount = 12345) { FLib->Invoke("Purchase", {TVariant(AAmount), TVariant(0), TVariant(1)}); }
  // Each overload queues one exchange for the next request only: either a text description the
  // simulator parses, or a fixed answer message.
  void Script(std::string_view AExchange) { FSimulator->Script().Once(ParseExchange(AExchange)); }
  void Script(TlvMessage AAnswer) { FSimulator->Script().Once(Answering(std::move(AAnswer))); }

  // Polls until the operation has ended (at most 30 s).
  TResultSeen Finish() {
    // 3000 polls of 10 ms give the 30 s bound. LastResult 2 means the operation is still running,
    // so an operation that never ends is returned as seen at the bound.
    for (int I = 0; I < 3000 && Result() == 2; ++I) std::this_thread::sleep_for(10ms);
    return Seen();
  }
  TResultSeen Seen() {
    return {Result(), FLib->Invoke("LastErrorCode").AsInteger(), FLib->Invoke("LastErrorDescription").AsString()};
  }
  std::int64_t Result() { return FLib->Invoke("LastResult").AsInteger(); }
  std::string Text(const char* AProperty) { return FLib->Invoke(AProperty).AsString(); }

  // Member order matters. FPorts exists before FPortDir points SERIAL_PORT_DIR at it, and both
  // exist before the constructor body builds the simulator there. Destruction runs in reverse, so
  // FLib goes first.
  testsupport::TTempDir FPorts;
  testsupport::TScopedVariable FPortDir{"SERIAL_PORT_DIR", FPorts.Path().string()};
  std::unique_ptr<TNorvelSimulator> FSimulator;
  std::unique_ptr<CBankLib> FLib = std::make_unique<CBankLib>();
};

class BankLibOverTcpTest : public BankLibTest {
protected:
  BankLibOverTcpTest() : BankLibTest(true) {}
};

// Tag 49 is stored by TResponseRecord as a byte and tag 15 as text of up to 100 characters. The
// text is converted from UTF-8 to the ANSI code page before it is set.
TlvMessage FinalAnswer(std::uint32_t AStatus, std::uint32_t AResponseCode, std::string_view AText) {
  TlvMessage Message(kFromTerminal);
  Message.SetInteger(1, 2);
  Message.SetInteger(49, AStatus);
  Message.SetInteger(14, AResponseCode);
  Message.SetText(15, common::Utf8ToAnsi(AText));
  return Message;
}

}  // namespace

TEST_F(BankLibTest, SellsInTwoPhasesWithTheRequestsOfTheTerminalsProtocol) {
  // Before any CommOpen the library already reports result 1 with code 1.
  EXPECT_EQ(Seen(), (TResultSeen{1, 1, "Connection is not established"}));
  Open();
  EXPECT_EQ(Seen(), (TResultSeen{0, 0, ""}));
  FLib->Invoke("PosGetInfo");
  ASSERT_EQ(Finish(), (TResultSeen{0, 0, ""}));
  // kSerialNumber comes from the simulator's answers, so TerminalInfo must carry the terminal's
  // serial number through.
  EXPECT_NE(Text("TerminalInfo").find(kSerialNumber), std::string::npos);

  Purchase();
  ASSERT_EQ(Finish(), (TResultSeen{0, 0, ""}));
  EXPECT_EQ(Text("RRN"), "123456789012");
  EXPECT_EQ(Text("authcode"), "A1B2C3");
  EXPECT_EQ(Text("PAN"), "4111********1111");
  EXPECT_EQ(Text("IssuerName"), "VISA");
  EXPECT_EQ(Text("TerminalID"), "SIM00001");
  EXPECT_EQ(Text("MerchantID"), "000000000000001");
  EXPECT_EQ(FLib->Invoke("Amount").AsInteger(), 12345);
  FLib->Invoke("Confirm");
  ASSERT_EQ(Finish(), (TResultSeen{0, 0, ""}));
  EXPECT_EQ(Text("RRN"), "") << "the acknowledgement carries no fields";

  FLib->Invoke("Refund", {TVariant(12345), TVariant(0), TVariant(1), TVariant(0)});
  ASSERT_EQ(Finish(), (TResultSeen{0, 0, ""}));
  FLib->Invoke("CommClose");

  // Four requests reached the simulator, one each for PosGetInfo, Purchase, Confirm and Refund.
  // The first three bodies are compared byte for byte.
  const auto Requests = FSimulator->Requests();
  ASSERT_EQ(Requests.size(), 4u);
  EXPECT_EQ(testsupport::HexText(Requests[0].FBody), "00 00 00 01 00 00 00 04 00 00 00 03 00 00 00 1B 00 00 00 04 00 00 00 08");
  EXPECT_EQ(testsupport::HexText(Requests[1].FBody),
            "00 00 00 01 00 00 00 04 00 00 00 01 00 00 00 02 00 00 00 04 00 00 00 01 "
            "00 00 00 03 00 00 00 04 00 00 30 39 00 00 00 21 00 00 00 04 00 00 00 01");
  EXPECT_EQ(testsupport::HexText(Requests[2].FBody), "00 00 00 01 00 00 00 04 00 00 00 05");
  // For the refund, only the total length and two slices of the body are compared.
  EXPECT_EQ(Requests[3].FBody.size(), 57u);
  EXPECT_EQ(testsupport::HexText(Requests[3].FBody.substr(12, 12)), "00 00 00 02 00 00 00 04 00 00 00 0A");
  EXPECT_EQ(testsupport::HexText(Requests[3].FBody.substr(36, 9)), "00 00 00 12 00 00 00 01 30");
}

TEST_F(BankLibTest, JudgesTheFinalAnswerByItsStatusAndResponseCode) {
  struct TCase {
    std::uint32_t Status, ResponseCode;
    TResultSeen Expected;
  };
  // Status 0 with response code 0 succeeds, and so does status 1 with code 5. A nonzero code under
  // status 0, or status 2, ends with code 4 and the answer's text as the description. ResponseCode
  // follows tag 14 in every case.
  for (const TCase& C : {
           TCase{0, 0, {0, 0, ""}},
           TCase{0, 5, {1, 4, "Відмовлено банком"}},
           TCase{2, 0, {1, 4, "Відмовлено банком"}},
           TCase{1, 5, {0, 0, ""}},
       }) {
    Open();
    Script(FinalAnswer(C.Status, C.ResponseCode, "Відмовлено банком"));
    Purchase();
    EXPECT_EQ(Finish(), C.Expected) << C.Status << "/" << C.ResponseCode;
    EXPECT_EQ(FLib->Invoke("ResponseCode").AsInteger(), C.ResponseCode);
  }
}

TEST_F(BankLibTest, FormatsDatesAndShowsStatusMessagesWhileRunning) {
  Open();
  TlvMessage Answer = FinalAnswer(0, 0, "");
  // The expected DateTime 240315090507 is built from tags 10, 9, 8, 11, 12 and 13 in that order,
  // two digits each. ExpDate 2704 is built from tag 24 and then tag 25.
  const std::pair<std::uint32_t, std::uint32_t> kParts[] = {{10, 24}, {9, 3}, {8, 15}, {11, 9}, {12, 5}, {13, 7}, {24, 27}, {25, 4}};
  for (const auto& [Tag, Value] : kParts) Answer.SetInteger(Tag, Value);
  TAnswerStep Status;
  Status.FMessage = StatusMessage(7, "Вставте картку");
  TAnswerStep Final;
  Final.FMessage = Answer;
  // The final answer is delayed by 600 ms, so the status message can be observed while LastResult
  // is still 2.
  Final.FDelay = 600ms;
  TExchange Exchange;
  Exchange.FSteps = {Status, Final};
  FSimulator->Script().Once(Exchange);
  Purchase();
  // Waits up to 2 s (400 polls of 5 ms) for the status code to appear.
  for (int I = 0; I < 400 && FLib->Invoke("LastStatMsgCode").AsInteger() == 0; ++I) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(Result(), 2);
  EXPECT_EQ(FLib->Invoke("LastStatMsgCode").AsInteger(), 7);
  EXPECT_EQ(Text("LastStatMsgDescription"), "Вставте картку");
  ASSERT_EQ(Finish(), (TResultSeen{0, 0, ""}));
  EXPECT_EQ(Text("DateTime"), "240315090507");
  EXPECT_EQ(Text("ExpDate"), "2704");
}

TEST_F(BankLibTest, AnExchangeThatFailsEndsWithCodeThreeAndEot) {
  struct TCase {
    std::string Name;
    std::function<void()> Arrange;
  };
  TlvMessage Strange(kFromTerminal);
  Strange.SetInteger(1, 99);
  TlvMessage TooLong = FinalAnswer(0, 0, "");
  // Thirteen characters exceed the 12-character capacity of tag 18 in TResponseRecord, so Store
  // raises and the exchange fails.
  TooLong.SetText(18, "1234567890123");
  for (const TCase& C : {
           TCase{"EOT to the request", [&] { Script("eot"); }},
           TCase{"an unknown message type", [&] { Script(Strange); }},
           TCase{"an RRN longer than its field", [&] { Script(TooLong); }},
           TCase{"a stray byte", [&] { Script("garbage=7F"); }},
       }) {
    Open();
    C.Arrange();
    Purchase();
    EXPECT_EQ(Finish(), (TResultSeen{1, 3, "Terminal connection error"})) << C.Name;
  }
  // Waits up to 5 s for three EOTs to reach the simulator.
  EXPECT_TRUE(FSimulator->WaitForEots(3, 5s)) << "the terminal is told after each failed exchange";
}

TEST_F(BankLibTest, RefusesOperationsWithoutAnOpenConnectionInTheChosenLanguage) {
  Purchase();
  EXPECT_EQ(Seen(), (TResultSeen{1, 2, "Com port was not opened"}));
  FLib->Invoke("SetErrorLang", {TVariant(1)});
  // No pseudo-terminal exists for port 9 in the directory, so opening fails with code 1, reported
  // in the texts of language 1.
  FLib->Invoke("CommOpen", {TVariant(9), TVariant(115200)});
  EXPECT_EQ(Seen(), (TResultSeen{1, 1, "Помилка COM-порту"}));
  FLib->Invoke("PosGetInfo");
  EXPECT_EQ(Seen(), (TResultSeen{1, 2, "COM-порт не відкритий"}));

  FLib->Invoke("SetErrorLang", {TVariant(7)});  // anything else is English
  // CommOpenTCP returns 1 here even though the connection fails, and the failure shows only in
  // LastErrorCode.
  EXPECT_EQ(FLib->Invoke("CommOpenTCP", {TVariant("127.0.0.1"), TVariant(testsupport::FreeLoopbackPort())}).AsInteger(), 1);
  EXPECT_EQ(Seen(), (TResultSeen{1, 1, "connection not established"}));
  Purchase();
  EXPECT_EQ(Seen(), (TResultSeen{1, 2, "connection to host is required"}));

  // An address too long for the field: nothing is tried and nothing is reported.
  EXPECT_EQ(FLib->Invoke("CommOpenTCP", {TVariant("127.000.000.00001"), TVariant("2000")}).AsInteger(), 1);
  // The earlier failure is cleared to 0 all the same.
  EXPECT_EQ(Seen(), (TResultSeen{0, 0, ""}));
  Purchase();
  EXPECT_EQ(Seen().Code, 2);
  // Neither the failed connects nor the refused purchases sent anything.
  EXPECT_TRUE(FSimulator->Requests().empty());
}

TEST_F(BankLibTest, CancelRepeatsEotEveryPollUntilTheTerminalAnswersOrFallsSilent) {
  Open();
  Script("silence");
  Purchase();
  // The pause lets the purchase request reach the silent terminal before Cancel is sent.
  std::this_thread::sleep_for(300ms);
  FLib->Invoke("Cancel");
  // Each poll after the cancel waits 8 s, so the silent terminal ends the operation then.
  EXPECT_EQ(Finish(), (TResultSeen{1, 3, "Terminal connection error"}));
  EXPECT_GE(FSimulator->EotCount(), 1u);
}

TEST_F(BankLibTest, CommCloseWhileRunningCancelsTheOperationAndWaitsForItsEnd) {
  Open();
  TAnswerStep Late;
  Late.FDelay = 1500ms;
  TExchange Exchange;
  Exchange.FSteps = {Late};
  FSimulator->Script().Once(Exchange);
  Purchase();
  FLib->Invoke("CommClose");
  // CommClose returns only once the running purchase has ended, and it leaves the result clear.
  EXPECT_EQ(Seen(), (TResultSeen{0, 0, ""}));
  EXPECT_TRUE(FSimulator->WaitForEots(1, 5s)) << "the running purchase was cancelled";
  Purchase();
  EXPECT_EQ(Seen().Code, 2) << "closed";
}

TEST_F(BankLibTest, ARemovedDeviceStopsTheOperationAndClosesTheConnection) {
  Open();
  // The simulator sends one status message and then hangs up the line, as a removed device would.
  Script("status=1:Очікування,hangup");
  Purchase();
  EXPECT_EQ(Finish(), (TResultSeen{1, 3, "Terminal connection error"}));
  // The removal is noticed only by the port monitor's polling, so Purchase is retried until it
  // reports code 2, for up to 3 s.
  for (int I = 0; I < 300 && FLib->Invoke("LastErrorCode").AsInteger() != 2; ++I) {
    std::this_thread::sleep_for(10ms);
    Purchase();
  }
  EXPECT_EQ(Seen(), (TResultSeen{1, 2, "Com port was not opened"}));
}

TEST_F(BankLibOverTcpTest, SellsOverTcp) {
  FLib->Invoke("CommOpenTCP", {TVariant("127.0.0.1"), TVariant(FSimulator->TcpPort())});
  EXPECT_EQ(Seen(), (TResultSeen{0, 0, ""}));
  // The decline's text becomes the error description, and the result is 1 with code 4.
  Script("decline=51:Недостатньо коштів");
  Purchase();
  EXPECT_EQ(Finish(), (TResultSeen{1, 4, "Недостатньо коштів"}));
  Purchase();
  EXPECT_EQ(Finish(), (TResultSeen{0, 0, "Недостатньо коштів"})) << "success leaves the description as it was";
  FLib->Invoke("Confirm");
  EXPECT_EQ(Finish().Result, 0);
}
