// terminal-sim as a program, with the JSON terminal driver on the other end of its line.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>

#include "payment/drivers/TTerminal_KalmexJson.h"
#include "payment/tests/support/PaymentTestContext.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using payment::TTerminal_KalmexJson;

using testsupport::ErrorOf;

class TerminalSimProgram : public testing::Test {
protected:
  // The driver is pointed at port index 2, which these tests pair with the link named COM3 in
  // SERIAL_PORT_DIR.
  TerminalSimProgram() { FContext.Settings().SetComPortInd(2); }

  // Starts the simulator linked as COM3 and checks its first line names the port the link reaches.
  testsupport::TChildProcess& Start(std::vector<std::string> AArgs) {
    AArgs.insert(AArgs.begin(), {"--link", Link().string()});
    FSimulator.emplace(TERMINAL_SIM_EXE, AArgs);
    const std::string First = FSimulator->ReadLine();
    EXPECT_TRUE(First.starts_with("PORT /dev/pts/")) << First;
    // substr(5) drops "PORT ", so the link must reach exactly the path the program printed.
    EXPECT_EQ(fs::read_symlink(Link()).string(), First.substr(5));
    return *FSimulator;
  }
  fs::path Link() const { return FPorts.Path() / "COM3"; }

  paymenttest::TPaymentTestContext FContext;
  testsupport::TTempDir FPorts;
  // Declared after FPorts, because members are built in order and the directory must exist before
  // its path is set.
  testsupport::TScopedVariable FPortDir{"SERIAL_PORT_DIR", FPorts.Path().string()};
  std::optional<testsupport::TChildProcess> FSimulator;
};

TEST_F(TerminalSimProgram, AnswersAsScriptedAndPrintsEveryRequestAsReceived) {
  auto& Simulator = Start({"--vendor", "Pelko", "--model", "P-42", "--first-rrn", "41", "--on", "Refund=decline:Відмова",
                           "--once", "Purchase=busy"});
  TTerminal_KalmexJson Terminal;
  EXPECT_EQ(Terminal.GetSerialNum(), "PelkoP-42");
  // The one-shot busy rule takes only the first Purchase. The retried Sale is approved with the
  // rrn from --first-rrn, 41, padded to twelve digits.
  EXPECT_EQ(ErrorOf([&] { Terminal.Sale(12.5); }), "Error Pay(Purchase): msgType: busy");
  Terminal.Sale(12.5);
  EXPECT_EQ(Terminal.LastRRN(), "000000000041");
  EXPECT_EQ(ErrorOf([&] { Terminal.Refund(3, "42"); }), "Error Pay(Refund): Відмова");

  // The ping's leading NUL byte belongs to the request, and Printable shows it as \0. The amounts
  // arrive with two decimals: 12.5 as "12.50" and 3 as "3.00".
  const std::string Ping = R"(REQUEST \0{"method":"PingDevice","step":0}\0)";
  const std::string Identify = R"(REQUEST {"method":"ServiceMessage","step":0,"params":{"msgType":"identify"}}\0)";
  const std::string Purchase = R"(REQUEST {"method":"Purchase","step":0,"params":{"discount":"","amount":"12.50","merchantId":"0"}}\0)";
  for (const std::string& Expected :
       {Ping, Identify, Ping, Identify, Purchase, Purchase,
        std::string(R"(REQUEST {"method":"Refund","step":0,"params":{"discount":"","amount":"3.00","merchantId":"0","rrn":"42"}}\0)")})
    EXPECT_EQ(Simulator.ReadLine(), Expected);

  // SIGTERM arrives through the signalfd, Run returns 0, and TPortLink's destructor removes the
  // link.
  Simulator.Signal(SIGTERM);
  EXPECT_EQ(Simulator.Wait(), 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status(Link())));
}

TEST_F(TerminalSimProgram, EndsAfterHangingUpMidPayment) {
  auto& Simulator = Start({"--once", "Purchase=hangup"});
  TTerminal_KalmexJson Terminal;
  // The hang-up makes the driver's read fail with EIO. The program then ends by itself with status
  // 0, with no signal sent.
  EXPECT_EQ(ErrorOf([&] { Terminal.Sale(1); }), "ProcessMsgCom: Error read data (Input/output error)");
  for (int Line = 0; Line < 3; ++Line) Simulator.ReadLine();  // ping, identify, purchase
  EXPECT_EQ(Simulator.ReadLine(), "HANGUP");
  EXPECT_EQ(Simulator.Wait(), 0);
}

TEST(TerminalSimCommandLine, ExplainsItselfAndRefusesWhatItCannotTake) {
  testsupport::TChildProcess Help(TERMINAL_SIM_EXE, {"--help"});
  EXPECT_TRUE(Help.ReadLine().starts_with("Usage: terminal-sim [--device PATH [--speed BPS]] [--link DIR/COMn]"));
  EXPECT_EQ(Help.Wait(), 0);

  // Four refusals: an unknown method in a rule, a non-number rrn, an option lacking its value, and
  // a stray argument. Each exits with 2.
  for (const std::vector<std::string>& Args : {std::vector<std::string>{"--on", "Sale=approve"}, {"--first-rrn", "x"},
                                               {"--vendor"}, {"extra"}}) {
    testsupport::TChildProcess Refused(TERMINAL_SIM_EXE, Args);
    EXPECT_EQ(Refused.Wait(), 2) << Args[0];
    EXPECT_TRUE(Refused.StdErr().starts_with("terminal-sim: ")) << Args[0];
  }
}

}  // namespace
