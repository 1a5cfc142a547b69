// SignLib against the simulated terminal on a pseudo-terminal reached as COM3.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "common/CodePage.h"
#include "termbridge/signlib/CSignLib.h"
#include "tests/support/TestSupport.h"
#include "tools/norvel-sim/NorvelAnswers.h"
#include "tools/norvel-sim/NorvelScript.h"
#include "tools/norvel-sim/NorvelSimulator.h"

using namespace termbridge;
using namespace norvelsim;
using namespace std::chrono_literals;
using platform::TVariant;

namespace {

// The simulator's link is named COM3 inside the directory that SERIAL_PORT_DIR names, so
// setCommNum with 3 opens it.
constexpr int kPort = 3;

struct TOutcomeSeen {
  std::int64_t Result;
  std::int64_t Code;
  std::string Text;
  bool operator==(const TOutcomeSeen&) const = default;
};

std::ostream& operator<<(std::ostream& AOut, const TOutcomeSeen& A) {
  return AOut << A.Result << ", " << A.Code << ", \"" << A.Text << "\"";
}

class SignLibTest : public ::testing::Test {
protected:
  SignLibTest() {
    TNorvelOptions Options;
    Options.FLink = FPorts.Path() / ("COM" + std::to_string(kPort));
    FSimulator = std::make_unique<TNorvelSimulator>(Options);
  }

  // The payment service's set-up, with a longer poll so that the tests' timing is not tight.
  void Connect(int AUserTimeOut = 400) {
    FLib.Invoke("setUserTimeOut", {TVariant(AUserTimeOut)});
    FLib.Invoke("setCommNum", {TVariant(kPort), TVariant(115200)});
  }

  void Script(std::string_view AExchange) { FSimulator->Script().Once(ParseExchange(AExchange)); }
  void Script(TlvMessage AAnswer) { FSimulator->Script().Once(Answering(std::move(AAnswer))); }

  // Polls until the operation has ended (at most 20 s).
  TOutcomeSeen Finish() {
    // 2000 polls of 10 ms bound the wait at about 20 s; if the operation is still running then,
    // its result of 2 is returned as seen.
    for (int I = 0; I < 2000 && Result() == 2; ++I) std::this_thread::sleep_for(10ms);
    return Seen();
  }
  TOutcomeSeen Seen() {
    return {Result(), FLib.Invoke("getLastErrorCode").AsInteger(), FLib.Invoke("getLastErrorText").AsString()};
  }
  std::int64_t Result() { return FLib.Invoke("GetLastResult").AsInteger(); }

  testsupport::TTempDir FPorts;
  // Members are built in declaration order: the directory first, then the variable pointing at it,
  // then the simulator that creates the link inside it. FLib comes last, so it is destroyed first.
  testsupport::TScopedVariable FPortDir{"SERIAL_PORT_DIR", FPorts.Path().string()};
  std::unique_ptr<TNorvelSimulator> FSimulator;
  CSignLib FLib;
};

}  // namespace

TEST_F(SignLibTest, IdentifiesAndPaysWithTheRequestsOfTheTerminalsProtocol) {
  Connect();
  FLib.Invoke("PosGetInfo");
  ASSERT_EQ(Finish(), (TOutcomeSeen{0, 0, ""}));
  EXPECT_EQ(FLib.Invoke("getInfoBlock").AsString().substr(20, 8), kSerialNumber);

  // The payment service passes the host text as the integer 0: it goes as the text "0".
  FLib.Invoke("PosPurchase", {TVariant(12345), TVariant(0), TVariant(0)});
  ASSERT_EQ(Finish(), (TOutcomeSeen{0, 0, ""}));
  EXPECT_EQ(FLib.Invoke("GetRRN").AsString(), "123456789012");
  EXPECT_EQ(FLib.Invoke("getAppCode").AsString(), "A1B2C3");

  FLib.Invoke("SetRRN", {TVariant("000000000077")});
  FLib.Invoke("PosRefund", {TVariant(500), TVariant(0), TVariant("Повернення")});
  ASSERT_EQ(Finish(), (TOutcomeSeen{0, 0, ""}));

  const auto Requests = FSimulator->Requests();
  ASSERT_EQ(Requests.size(), 3u);
  // The information request carries only the type and operation fields.
  EXPECT_EQ(testsupport::HexText(Requests[0].FBody), "00 00 00 01 00 00 00 04 00 00 00 08 00 00 00 1C 00 00 00 04 00 00 00 20");
  // Six 4-byte integers with 8-byte headers make 72 bytes; the one-byte host text "0" with its
  // header makes 9 more, 81 in all.
  EXPECT_EQ(Requests[1].FBody.size(), 81u);
  EXPECT_EQ(testsupport::HexText(Requests[1].FBody),
            "00 00 00 01 00 00 00 04 00 00 00 08 "
            "00 00 00 06 00 00 00 04 00 00 30 39 "
            "00 00 00 07 00 00 00 04 00 00 00 00 "
            "00 00 00 1C 00 00 00 04 00 00 00 01 "
            "00 00 00 1D 00 00 00 01 30 "
            "00 00 00 1E 00 00 00 04 00 00 00 00 "
            "00 00 00 1F 00 00 00 04 00 00 00 00");
  // The refund is checked through the parsed message: tag 25 holds the RRN given to SetRRN, and
  // tag 29 holds the host text, converted back from Windows-1251.
  const TlvMessage& Refund = *Requests[2].FMessage;
  EXPECT_EQ(Refund.Integer(28), 2u);
  EXPECT_EQ(Refund.Integer(6), 500u);
  EXPECT_EQ(Refund.Value(25), "000000000077");
  EXPECT_EQ(common::AnsiToUtf8(Refund.Value(29)), "Повернення");
}

TlvMessage Answer(std::uint32_t AType, std::uint32_t ARefusal, std::string_view ARrn) {
  TlvMessage Message(kFromTerminal);
  Message.SetInteger(1, AType);
  Message.SetInteger(11, ARefusal);
  Message.SetText(25, ARrn);
  return Message;
}

TEST_F(SignLibTest, ReportsEachWayAnOperationEnds) {
  struct TCase {
    std::string Name;
    std::function<void()> Arrange;
    TOutcomeSeen Expected;
    // An empty RRN is expected wherever the answer's texts were never stored, because Begin
    // cleared them.
    std::string Rrn = "";
  };
  for (const TCase& C : {
           TCase{"declined", [&] { Script("decline=5:Недостатньо коштів"); }, {1, 4, "Недостатньо коштів"}, "123456789012"},
           TCase{"approved with a text", [&] { Script("decline=0:Схвалено"); }, {0, 0, "Схвалено"}, "123456789012"},
           TCase{"a 12-character RRN", [&] { Script(Answer(9, 0, "123456789012")); }, {0, 0, ""}, "123456789012"},
           TCase{"refused by tag 11", [&] { Script(Answer(9, 5, "123456789012")); }, {1, 4, ""}, "123456789012"},
           TCase{"type 3 to a request of type 8", [&] { Script(Answer(3, 0, "1")); },
                 {1, 1, "Unexpected message type received"}},
           TCase{"a 13-character RRN", [&] { Script(Answer(9, 0, "1234567890123")); },
                 {1, 1, "Error parsing response"}},
           TCase{"a stray byte", [&] { Script("garbage=7F"); }, {1, 1, "Error receiving response"}},
           TCase{"EOT to the request", [&] { Script("eot"); }, {1, 1, "Error sending message"}},
           TCase{"three NAKs", [&] { Script("nak=3"); }, {1, 1, "Error sending message"}},
       }) {
    Connect();
    C.Arrange();
    FLib.Invoke("PosPurchase", {TVariant(100), TVariant(0), TVariant(0)});
    EXPECT_EQ(Finish(), C.Expected) << C.Name;
    EXPECT_EQ(FLib.Invoke("GetRRN").AsString(), C.Rrn) << C.Name;
  }
}

TEST_F(SignLibTest, RefusesToRunWithoutAPortOrOnAPortThatCannotBeOpened) {
  FLib.Invoke("PosGetInfo");
  // With no port set, the failure is recorded before Invoke returns, so Seen is enough and no
  // polling is needed.
  EXPECT_EQ(Seen(), (TOutcomeSeen{1, 1, "Com port error"})) << "before setCommNum nothing may wait";
  // No link is named COM9, so opening the port fails inside the worker.
  FLib.Invoke("setCommNum", {TVariant(9), TVariant(115200)});
  FLib.Invoke("PosGetInfo");
  EXPECT_EQ(Finish(), (TOutcomeSeen{1, 1, "Com port error"}));
  EXPECT_TRUE(FSimulator->Requests().empty());
}

TEST_F(SignLibTest, AnUnpluggedTerminalEndsTheOperationAsDisconnected) {
  Connect();
  // The simulator hangs up 300 ms into the exchange, while the worker is polling.
  Script("delay=300,hangup");
  FLib.Invoke("PosPurchase", {TVariant(100), TVariant(0), TVariant(0)});
  EXPECT_EQ(Finish(), (TOutcomeSeen{1, 1, "Device was disconnected"}));
}

TEST_F(SignLibTest, ASecondOperationWhileOneRunsIsDroppedAndTheFirstOutcomeStands) {
  Connect();
  Script("delay=800,decline=5:Відмова");
  FLib.Invoke("PosPurchase", {TVariant(100), TVariant(0), TVariant(0)});
  FLib.Invoke("PosPurchase", {TVariant(200), TVariant(0), TVariant(0)});
  // The dropped second offer still reset the result to running, as Offer calls Begin first.
  EXPECT_EQ(Result(), 2);
  EXPECT_EQ(Finish(), (TOutcomeSeen{1, 4, "Відмова"}));
  // The extra wait shows that the dropped request is never sent later.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(FSimulator->Requests().size(), 1u);
}

TEST_F(SignLibTest, AnOperationStartedAsSoonAsTheLastOneEndedRunsAndReportsItsOwnOutcome) {
  Connect();
  // Each scripted answer is used once, in order.
  Script("decline=5:Перша");
  Script("decline=7:Друга");
  for (const char* Expected : {"Перша", "Друга"}) {
    FLib.Invoke("PosPurchase", {TVariant(100), TVariant(0), TVariant(0)});
    EXPECT_EQ(Finish().Text, Expected);
  }
  EXPECT_EQ(FSimulator->Requests().size(), 2u);
}

TEST_F(SignLibTest, CancelSendsEotAndDropsAnAnswerOfThatPoll) {
  // With 1000 ms polls, a cancel at 200 ms is taken up only when the first poll times out at about
  // 1000 ms. The EOT then goes out with the second poll, which lasts until about 2000 ms and
  // receives the answer sent at 1500 ms.
  Connect(1000);
  FLib.Invoke("Cancel");
  EXPECT_EQ(Seen(), (TOutcomeSeen{0, 0, ""})) << "cancel without an operation changes nothing";

  // The answer comes within the poll that carried the EOT.
  Script("delay=1500");
  FLib.Invoke("PosPurchase", {TVariant(100), TVariant(0), TVariant(0)});
  std::this_thread::sleep_for(200ms);
  FLib.Invoke("Cancel");
  EXPECT_EQ(Finish(), (TOutcomeSeen{1, 1, "Cancelled receiving response"}));
  EXPECT_TRUE(FSimulator->WaitForEots(1, 5s));
}

TEST_F(SignLibTest, ASilentTerminalKeepsTheOperationRunningEvenAfterCancel) {
  // Polls of 200 ms all time out against the silent terminal, so after 700 ms the operation is
  // still running.
  Connect(200);
  Script("silence");
  FLib.Invoke("PosPurchase", {TVariant(100), TVariant(0), TVariant(0)});
  std::this_thread::sleep_for(700ms);
  EXPECT_EQ(Result(), 2);
  FLib.Invoke("Cancel");
  // The EOT still goes out at the next poll, but that poll only times out like the others.
  EXPECT_TRUE(FSimulator->WaitForEots(1, 5s));
  std::this_thread::sleep_for(700ms);
  EXPECT_EQ(Result(), 2) << "time-outs only start new polls";
  // Releasing the object abandons the running exchange without waiting for it.
}
