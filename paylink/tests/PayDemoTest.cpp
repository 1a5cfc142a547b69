// Runs the C example program, built against the public header and the shared library alone,
// against the terminal simulator.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "paylink/tests/TerminalSimulator.h"

using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// The demo's exit code, or -1 when it couldn't be started or didn't exit normally, and its
// combined output.
struct TRun {
  int FStatus = -1;
  std::string FOutput;
};

TRun RunDemo(const std::string& AArguments) {
  TRun Run;
  // 2>&1 routes stderr into the same pipe, so the demo's error text appears in failed assertions.
  const std::string Command = std::string(PAYLINK_PAY_DEMO_PATH) + " " + AArguments + " 2>&1";
  FILE* Pipe = ::popen(Command.c_str(), "r");
  if (Pipe == nullptr) return Run;
  char Chunk[512];
  for (std::size_t Count; (Count = std::fread(Chunk, 1, sizeof(Chunk), Pipe)) > 0;) Run.FOutput.append(Chunk, Count);
  const int Status = ::pclose(Pipe);
  // A signal or abnormal end gives -1, which no test expects.
  Run.FStatus = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  return Run;
}

TEST(PaylinkPayDemo, PaysThroughTheCInterface) {
  TTerminalSimulator Terminal(TTerminalSimulator::TChannel::chTcp);
  Terminal.Expect({TReply::reAck,
                   {TAnswerPart{8, {}}, TAnswerPart{5, {{"msg_body", "Insert card"}}},
                    TAnswerPart{3, {{"receipt", "000042"}, {"approval", "OK1234"}}}}});
  // The simulator answers with keep-alive (8), a message (5), then confirm (3). The demo must
  // print the message and both fields and exit with 0.
  const TRun Run = RunDemo(Terminal.Address() + " 1250");
  EXPECT_EQ(Run.FStatus, 0) << Run.FOutput;
  EXPECT_THAT(Run.FOutput, HasSubstr("message: Insert card\n"));
  EXPECT_THAT(Run.FOutput, HasSubstr("answer: 3\nreceipt=000042\napproval=OK1234\nreceipt: 000042\n"));
  const auto Commands = Terminal.Commands();
  ASSERT_EQ(Commands.size(), 1u);
  // 259 is ACTION_PAYMENT. The demo sends amount 1250 from its argument, and currency 980
  // alongside it.
  EXPECT_EQ(Commands[0].FAction, 259u);
  EXPECT_THAT(Commands[0].FFields, ElementsAre(paylink::TField{"amount", "1250"}, paylink::TField{"currency", "980"}));
}

TEST(PaylinkPayDemo, DeclineIsAFailedPayment) {
  TTerminalSimulator Terminal(TTerminalSimulator::TChannel::chSerial);
  // Answer 4 is RESP_DECLINE, which the demo must report and end with exit status 1.
  Terminal.Expect({TReply::reAck, {TAnswerPart{4, {{"status_code", "51"}}}}});
  const TRun Run = RunDemo(Terminal.Address() + " 99");
  EXPECT_EQ(Run.FStatus, 1) << Run.FOutput;
  EXPECT_THAT(Run.FOutput, HasSubstr("answer: 4\nstatus_code=51\n"));
}

}  // namespace
