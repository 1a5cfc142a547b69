/*
 * Starts the simulator program as a child process with a one-shot status rule and reads its TCP
 * port from its first line. The test then checks two things about a driver-side channel. It must
 * get the status message (type 13) before the info answer (type 4). The program must print the
 * request's tags, and exit with 0 on SIGTERM.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include "termbridge/link/MessageChannel.h"
#include "termbridge/link/SerialCommTCPIP.h"
#include "tests/support/TestSupport.h"

using namespace termbridge;

TEST(NorvelSimProgram, AnswersADriverAndPrintsItsRequests) {
  testsupport::TChildProcess Sim(NORVEL_SIM_EXE, {"--tcp", "0", "--once", "status=3:Wait"});
  const std::string First = Sim.ReadLine();
  // The first line reads "TCP " followed by the port, so substr(4) is the port text; stderr is
  // shown if the prefix is missing.
  ASSERT_TRUE(First.starts_with("TCP ")) << First << Sim.StdErr();
  MessageChannel Channel(5000);
  Channel.AttachPacketLayer(
      std::make_unique<PacketCommStx>(std::make_unique<SerialCommTCPIP_native>("127.0.0.1", First.substr(4)), 2000, 1500, 5000));
  TlvMessage Info(kToTerminal);
  Info.SetInteger(1, 3);
  Info.SetInteger(27, 8);
  Channel.SendMessage(Info);
  TlvMessage Answer(kFromTerminal);
  Channel.ReceiveMessage(&Answer, 0);
  EXPECT_EQ(Channel.MessageType(&Answer), 13u);
  Channel.ReceiveMessage(&Answer, 0);
  EXPECT_EQ(Channel.MessageType(&Answer), 4u);
  EXPECT_TRUE(Answer.Has(68));
  EXPECT_EQ(Sim.ReadLine(), "REQUEST 1=3 27=8");
  Sim.Signal(SIGTERM);
  EXPECT_EQ(Sim.Wait(), 0);
}
