/*
 * Exercises TPaymentSession with the real driver table against instance 9's settings and API port.
 * It covers choices refused before any write, a connection that is stored and served, a failed
 * connect that restores the settings, and a taken port that leaves the terminal connected but not
 * serving. Each test gets a fresh context and session from the fixture. The session is declared
 * after the context, so it is destroyed first, while the settings it references still exist.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include "common/service/HttpService.h"
#include "payment/drivers/DriverTable.h"
#include "payment/session/TPaymentSession.h"
#include "payment/tests/support/PaymentTestContext.h"
#include "tests/support/TestSupport.h"

namespace {

using payment::TConnectChoice;
using payment::TConnectOutcome;
using payment::TPaymentSession;

// The last instance: its port (8013) is the one least likely to be taken on a developer's machine.
constexpr int kInstance = 9;

// Only Terminal, Type and Ip are set; every other field keeps TConnectChoice's defaults, such as
// an empty EthPort and ComPort 0.
TConnectChoice Ethernet(int ATerminal, std::string AIp) {
  TConnectChoice Choice;
  Choice.Terminal = ATerminal;
  Choice.Type = payment::kTypeEthernet;
  Choice.Ip = std::move(AIp);
  return Choice;
}

class PaymentSession : public ::testing::Test {
protected:
  paymenttest::TPaymentTestContext FContext{kInstance};
  TPaymentSession FSession{FContext.Settings(), payment::CreateDriver};
};

TEST_F(PaymentSession, ChoicesTheTerminalCannotTakeAreRefusedBeforeAnythingChanges) {
  struct TCase {
    TConnectChoice Choice;
    std::string Message;
  };
  // Terminals 4 and 1 are refused for Ethernet by index, before the address is looked at. The last
  // two fail the length check; the blank-padded one has only eight characters once stripped.
  const TCase Cases[] = {
      {Ethernet(4, "192.168.1.10"), "Kalmex/Pelko/Norvel (JSON) не підтримує підключення Ethernet"},
      {Ethernet(1, "192.168.1.10"), "Norvel NT250 (deprecated) не підтримує підключення Ethernet"},
      {Ethernet(0, "10.0.0.1"), "Невірна IP адреса \"10.0.0.1\""},
      {Ethernet(0, " 10.  0.  0.  1"), "Невірна IP адреса \" 10.  0.  0.  1\""},
  };
  for (const TCase& Case : Cases) {
    const auto Result = FSession.Connect(Case.Choice);
    EXPECT_EQ(Result.Outcome, TConnectOutcome::coRefused);
    EXPECT_EQ(Result.Message, Case.Message);
  }
  // No settings file exists afterwards, which shows that every refusal returned before the first
  // Set call.
  EXPECT_FALSE(std::filesystem::exists(FContext.Settings().FileName()));
  EXPECT_FALSE(FSession.Connected());
}

TEST_F(PaymentSession, AConnectionStoresTheChoiceAndServesTheApiOnTheInstancesPort) {
  FContext.Settings().SetAppId("{A}");
  // Terminal 0 over Ethernet, with blanks in the address and an empty EthPort; the stored values
  // show the blanks removed and the port defaulted to 2000.
  const auto Result = FSession.Connect({.Terminal = 0, .Type = 1, .ComPort = 2, .Speed = 4, .Ip = "192.168.  1. 10", .EthPort = "", .Delay = 2});
  ASSERT_EQ(Result.Outcome, TConnectOutcome::coConnected) << Result.Message;
  auto& Settings = FContext.Settings();
  EXPECT_EQ(Settings.TypeInd(), 1);
  EXPECT_EQ(Settings.Ip(), "192.168.1.10");
  EXPECT_EQ(Settings.ComPortInd(), 2);
  EXPECT_EQ(Settings.SpeedInd(), 4);
  EXPECT_EQ(Settings.EthPort(), 2000);
  EXPECT_EQ(Settings.DelayJson(), 2);
  EXPECT_TRUE(Settings.AutoConnect());
  // 8004 + 9 = 8013, the instance's API port.
  httplib::Client Client("127.0.0.1", 8004 + kInstance);
  auto Answer = Client.Get("/pay/%7BA%7D");
  ASSERT_TRUE(Answer);
  EXPECT_EQ(Answer->body, R"j({"message":"TEST OK (123456789)"})j");
  FSession.Disconnect();
  EXPECT_FALSE(FSession.Connected());
  // After Disconnect the same request gets no answer at all, which shows the listener is closed.
  EXPECT_FALSE(Client.Get("/pay/%7BA%7D"));
  EXPECT_TRUE(FContext.Logged("Термінал відключений"));
}

TEST_F(PaymentSession, AFailedConnectionPutsTheSettingsBackAsTheyWere) {
  auto& Settings = FContext.Settings();
  Settings.SetTerminalInd(0);
  Settings.SetTypeInd(0);
  Settings.SetComPortInd(5);
  Settings.SetEthPort(2100);
  Settings.SetSpeedInd(7);
  Settings.SetAutoConnect(false);
  // The chosen port COM2 does not exist, so the paylink driver cannot connect.
  testsupport::TTempDir NoPorts;
  testsupport::TScopedVariable PortDir{"SERIAL_PORT_DIR", NoPorts.Path().string()};
  // ComPort 1 means COM2, and the port folder is empty. EthPort 3000 and speed 2 differ from the
  // preset values, so their restoration is visible; a serial choice writes Ip empty either way.
  const auto Result = FSession.Connect({.Terminal = 3, .Type = 0, .ComPort = 1, .Speed = 2, .Ip = "192.168.1.10", .EthPort = "3000", .Delay = 0});
  EXPECT_EQ(Result.Outcome, TConnectOutcome::coNotConnected);
  EXPECT_FALSE(FSession.Connected());
  EXPECT_EQ(Settings.TerminalInd(), 0);
  EXPECT_EQ(Settings.TypeInd(), 0);
  EXPECT_EQ(Settings.Ip(), "");
  EXPECT_EQ(Settings.ComPortInd(), 5);
  EXPECT_EQ(Settings.EthPort(), 2100);
  EXPECT_EQ(Settings.SpeedInd(), 7);
  EXPECT_FALSE(Settings.AutoConnect());
  EXPECT_TRUE(FContext.Logged("TTerminalController: Не вдалося підключитись до порту - COM2"));
}

TEST_F(PaymentSession, ATakenApiPortLeavesTheTerminalConnectedAndSaysWhy) {
  // A listener already bound to port 8013 on all interfaces makes the API service fail to start;
  // the message must name the port.
  common::THttpService Squatter([](common::TServiceRequest&) { return common::TServiceAnswer{}; },
                                [](common::THttpRefusal) { return common::TServiceAnswer{}; }, "0.0.0.0",
                                8004 + kInstance);
  // A default choice, which the test expects the controller to connect, so only the API step
  // fails.
  const auto Result = FSession.Connect({});
  EXPECT_EQ(Result.Outcome, TConnectOutcome::coApiFailed);
  EXPECT_NE(Result.Message.find("8013"), std::string::npos) << Result.Message;
  EXPECT_TRUE(FSession.Connected());
  EXPECT_FALSE(FSession.Serving());
}

}  // namespace
